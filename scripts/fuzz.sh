#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time.
#   FUZZ_SECONDS  seconds per target (default 30)
# fuzz_host starts from its seed corpus (fuzz/corpus/fuzz_host) and runs in
# the main build's folder when it holds the built fonts (res/), so that its
# text is drawn.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh demo fuzz
ROOT=$(pwd)
BUILD_DIR=${BUILD_DIR:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-30}
FONTS_DIR=${FONTS_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDISPLAY_FUZZ=ON -DDISPLAY_TESTS=OFF -DDISPLAY_BENCH=OFF \
  -DDISPLAY_FONTS=OFF >/dev/null
targets=(fuzz_font_reader fuzz_text_layout fuzz_image_reader fuzz_host fuzz_trace_reader)
cmake --build "$BUILD_DIR" -j "$(nproc)" --target "${targets[@]}"
for target in "${targets[@]}"; do
  corpus="$ROOT/$BUILD_DIR/corpus/$target"
  mkdir -p "$corpus"
  seeds=()
  if [ -d "fuzz/corpus/$target" ]; then
    seeds=("$ROOT/fuzz/corpus/$target")
  fi
  workdir=$ROOT
  if [ "$target" = fuzz_host ] && [ -d "$FONTS_DIR/res" ]; then
    workdir=$ROOT/$FONTS_DIR
  fi
  # The host fuzzer's inputs are long host sequences (up to 16 KiB).
  limits=()
  if [ "$target" = fuzz_host ]; then
    limits=(-max_len=16384)
  fi
  log="$ROOT/$BUILD_DIR/$target.log"
  if (cd "$workdir" && "$ROOT/$BUILD_DIR/fuzz/$target" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
      "${limits[@]}" -artifact_prefix="$ROOT/$BUILD_DIR/" "$corpus" "${seeds[@]}" >"$log" 2>&1); then
    tail -n 3 "$log"
  else
    # A finding: show its report (sanitizer or invariant), not just the end.
    echo "$target failed; its report (whole log: $log):"
    report=$(grep -n -m1 -E 'runtime error|ERROR: |invariant broken|deadly signal|Timeout|out-of-memory' "$log" | cut -d: -f1)
    sed -n "${report:-1},\$p" "$log" | head -n 120
    exit 1
  fi
done
