#!/usr/bin/env bash
# Installs what the tests need, builds the module and runs the whole test
# suite. After scripts/demo.sh it reuses the same build folder.
#   BUILD_DIR, SANITIZE=1, DISPLAY_WERROR: see scripts/build-config.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh demo test fuzz
source scripts/build-config.sh
args=("${CONFIG_ARGS[@]}" -DDISPLAY_TESTS=ON)
if [ "$SANITIZE" = "1" ]; then
  args+=(-DDISPLAY_BENCH=OFF)
else
  args+=(-DDISPLAY_BENCH=ON)
fi
cmake -S . -B "$BUILD_DIR" "${args[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# A test that hangs fails after a quarter of an hour instead of stalling the run.
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 900
