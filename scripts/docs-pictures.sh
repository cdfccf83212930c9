#!/usr/bin/env bash
# Renders the pictures of the host's guide (docs/images/) with the demo.
# Run it when a picture is meant to change, and review them before committing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target display-demo display display_fonts
mkdir -p docs/images
"$BUILD_DIR/display-demo" --pictures docs/images
"$BUILD_DIR/display-demo" --out docs/images/demo.png
