#!/usr/bin/env bash
# Builds the module and runs the demo host: it draws the demo scene headless
# and writes the frame as a PNG (default demo.png). Extra arguments go to the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target display-demo display
"$BUILD_DIR/display-demo" "$@"
