#!/usr/bin/env bash
# Builds the device's own tests (test_platform) with ThreadSanitizer and runs
# them: the band renderer shares every frame with a worker thread.
#   BUILD_DIR  build folder (default: build-tsan)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh demo test
BUILD_DIR=${BUILD_DIR:-build-tsan}
cmake -S . -B "$BUILD_DIR" -G Ninja -DDISPLAY_WERROR=ON -DDISPLAY_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDISPLAY_BENCH=OFF -DDISPLAY_FONTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target test_platform
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} "$BUILD_DIR/tests/test_platform" --gtest_brief=1
