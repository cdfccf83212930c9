#!/usr/bin/env bash
# Renders the pictures of the host's guide (docs/images/) with the demo.
# Run it when a picture is meant to change, and review them before committing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh demo
source scripts/build-config.sh
cmake -S . -B "$BUILD_DIR" "${CONFIG_ARGS[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target display-demo
mkdir -p docs/images
"$BUILD_DIR/display-demo" --pictures docs/images
"$BUILD_DIR/display-demo" --out docs/images/demo.png
