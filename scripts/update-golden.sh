#!/usr/bin/env bash
# Renders the demo scene's golden frames anew into tests/data/golden/, and
# the frames the kept trace replays to into tests/data/trace/.
# Run it only when a change to the picture is intended, and review the new
# frames before committing them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh demo
source scripts/build-config.sh
cmake -S . -B "$BUILD_DIR" "${CONFIG_ARGS[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target display-demo display-replay
mkdir -p tests/data/golden
for frames in 1 30; do
  "$BUILD_DIR/display-demo" --frames "$frames" --out "tests/data/golden/demo_frame${frames}.png"
done
frames=$(mktemp -d)
"$BUILD_DIR/display-replay" --quiet tests/data/trace/minimal_host.trace --png "$frames" >/dev/null
for frame in "$frames"/frame-*.png; do
  cp "$frame" "tests/data/trace/minimal_host_$(basename "$frame")"
done
rm -rf "$frames"
