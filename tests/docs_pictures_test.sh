#!/usr/bin/env bash
# The guide's pictures are the demo's own renderings: render them again and
# compare each with the one in docs/images (scripts/docs-pictures.sh renews them).
#   docs_pictures_test.sh DEMO PNGDIFF DOCS_IMAGES WORKDIR
set -euo pipefail
demo=$1; pngdiff=$2; images=$3; work=$4
rm -rf "$work"; mkdir -p "$work"
"$demo" --pictures "$work"
"$demo" --out "$work/demo.png" >/dev/null
status=0
for picture in "$work"/*.png; do
  name=$(basename "$picture")
  if ! "$pngdiff" "$picture" "$images/$name" >/dev/null; then
    echo "docs_pictures_test: $name differs from $images/$name"
    status=1
  fi
done
exit $status
