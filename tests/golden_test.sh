#!/usr/bin/env bash
# The demo scene's frames must equal the checked-in golden frames exactly.
# Updating them is deliberate: scripts/update-golden.sh.
#   golden_test.sh DEMO PNGDIFF GOLDEN_DIR WORKDIR
set -euo pipefail
demo=$1; pngdiff=$2; golden=$3; work=$4
rm -rf "$work"; mkdir -p "$work"
status=0
for frames in 1 30; do
  "$demo" --frames "$frames" --out "$work/demo_frame${frames}.png" >/dev/null
  if ! "$pngdiff" "$work/demo_frame${frames}.png" "$golden/demo_frame${frames}.png"; then
    echo "golden_test: frame ${frames} differs from $golden/demo_frame${frames}.png (actual: $work/demo_frame${frames}.png)"
    status=1
  fi
done
exit $status
