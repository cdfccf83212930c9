#!/usr/bin/env bash
# Builds the module with warnings as errors and runs the whole test suite.
#   BUILD_DIR  build folder (default: build)
#   SANITIZE=1 build with AddressSanitizer + UndefinedBehaviorSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

BUILD_DIR=${BUILD_DIR:-build}
SANITIZE=${SANITIZE:-0}
args=(-G Ninja -DDISPLAY_WERROR=ON)
if [ "$SANITIZE" = "1" ]; then
  args+=(-DDISPLAY_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DDISPLAY_BENCH=OFF)
else
  args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
cmake -S . -B "$BUILD_DIR" "${args[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
