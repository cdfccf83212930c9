#!/usr/bin/env bash
# Installs what the demo needs, builds the module and runs the demo host: it
# draws the demo scene headless and writes the frame as a PNG (default
# demo.png in the folder you run it from). Extra arguments go to the demo;
# its file arguments are taken relative to the folder you run it from.
set -euo pipefail
here=$(pwd)
args=()
take_path=0
for arg in "$@"; do
  if [ $take_path = 1 ] && [ "${arg:0:1}" != "/" ]; then
    arg="$here/$arg"
  fi
  take_path=0
  case "$arg" in --out|--pictures|--ready|--library) take_path=1 ;; esac
  args+=("$arg")
done
has_out=0
for arg in "$@"; do case "$arg" in --out|--pictures|--window) has_out=1 ;; esac; done
[ $has_out = 0 ] && args+=(--out "$here/demo.png")

cd "$(dirname "$0")/.."
bash scripts/setup.sh demo
source scripts/build-config.sh
# Tests and benchmarks come with scripts/test.sh (and their packages).
cmake -S . -B "$BUILD_DIR" "${CONFIG_ARGS[@]}" -DDISPLAY_TESTS=OFF -DDISPLAY_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target display-demo
"$BUILD_DIR/display-demo" "${args[@]}"
