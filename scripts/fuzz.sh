#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time.
#   FUZZ_SECONDS  seconds per target (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh demo fuzz
BUILD_DIR=${BUILD_DIR:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-30}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDISPLAY_FUZZ=ON -DDISPLAY_TESTS=OFF -DDISPLAY_BENCH=OFF \
  -DDISPLAY_FONTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target fuzz_font_reader fuzz_text_layout fuzz_image_reader
for target in fuzz_font_reader fuzz_text_layout fuzz_image_reader; do
  corpus="$BUILD_DIR/corpus/$target"
  mkdir -p "$corpus"
  "$BUILD_DIR/fuzz/$target" -max_total_time="$SECONDS_EACH" -print_final_stats=1 "$corpus" 2>&1 | tail -n 3
done
