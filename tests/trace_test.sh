#!/usr/bin/env bash
# The demo recorded and replayed gives the frames of its direct run: recorded
# with the recording library preloaded and installed in the module's place,
# replayed with --check. A trace kept in the tests replays to golden frames.
# A host linked against the module records preloaded too.
#   trace_test.sh DEMO TRACE_LIBRARY REPLAY PNGDIFF DATA_DIR WORKDIR LINKED_HOST
set -euo pipefail
demo=$1; tracelib=$2; replay=$3; pngdiff=$4; data=$5; work=$6; linked=$7
frames=${TRACE_TEST_FRAMES:-40}
rm -rf "$work"; mkdir -p "$work"
fail() { echo "trace_test: $*"; exit 1; }
last=$(printf 'frame-%05d.png' "$frames")

# In the sanitizer build the sanitizer's runtime has to be loaded first.
preload=$tracelib
asan=$(ldd "$demo" | awk '/libasan/ && !found {print $3; found = 1}')
[ -n "$asan" ] && preload="$asan:$tracelib"

"$demo" --frames "$frames" --out "$work/direct.png" >/dev/null

# Preloaded: any host, unchanged (the demo loads the module with dlopen).
LD_PRELOAD=$preload DISPLAY_TRACE_FILE="$work/preloaded.trace" \
  "$demo" --frames "$frames" --out "$work/recorded.png" >/dev/null
"$pngdiff" "$work/recorded.png" "$work/direct.png" || fail "recording changed the demo's frame"
"$replay" --quiet "$work/preloaded.trace" --check --png "$work/preloaded" --frames "$frames" >"$work/preloaded.txt" ||
  { cat "$work/preloaded.txt"; fail "replay of the preloaded recording differs"; }
"$pngdiff" "$work/preloaded/$last" "$work/direct.png" || fail "replayed frame $frames differs from the direct run"

# The replay's options: chosen frames, statistics, two builds compared (the
# same build twice: no differences), a trace cut short, a corrupt trace.
"$replay" --quiet "$work/preloaded.trace" --png "$work/every" --every 20 --stats >"$work/every.txt"
[ "$(ls "$work/every" | wc -l)" = $((frames / 20)) ] || fail "--every 20 wrote $(ls "$work/every" | wc -l) files"
[ "$(grep -cE '^ +[0-9]+ +[0-9]+ +[0-9.]+$' "$work/every.txt")" = "$frames" ] || fail "--stats did not give every frame"
"$replay" --quiet "$work/preloaded.trace" --png "$work/range" --frames 3-5 >/dev/null
[ "$(ls "$work/range")" = "$(printf 'frame-%05d.png\n' 3 4 5)" ] || fail "--frames 3-5 wrote $(ls "$work/range")"
"$replay" --quiet "$work/preloaded.trace" --diff "$(readlink -f "$(dirname "$demo")/libdisplay.so")" >"$work/diff.txt" ||
  { cat "$work/diff.txt"; fail "the same build differs from itself"; }
grep -q "draw every frame alike" "$work/diff.txt" || fail "--diff did not compare"
size=$(stat -c %s "$work/preloaded.trace")
head -c $((size * 9 / 10)) "$work/preloaded.trace" >"$work/cut.trace"
"$replay" --quiet "$work/cut.trace" --check >"$work/cut.txt" 2>&1 || { cat "$work/cut.txt"; fail "a cut trace did not replay"; }
grep -q "cut off inside chunk" "$work/cut.txt" && grep -qE "^display-replay: [1-9][0-9]* frames" "$work/cut.txt" ||
  { cat "$work/cut.txt"; fail "a cut trace was not told apart, or did not replay up to its cut"; }
cp "$work/preloaded.trace" "$work/corrupt.trace"
printf '\xff\xff\xff\xff' | dd of="$work/corrupt.trace" bs=1 seek=$((size * 9 / 10)) conv=notrunc status=none
status=0; "$replay" --quiet "$work/corrupt.trace" >"$work/corrupt.txt" 2>&1 || status=$?
[ "$status" = 2 ] && grep -q "chunk [0-9]* at byte [0-9]*" "$work/corrupt.txt" ||
  { cat "$work/corrupt.txt"; fail "a corrupt trace gave status $status"; }

# Installed in the module's place, the real module beside it under its documented name.
folder=$(dirname "$demo")
mkdir -p "$work/installed"
ln -s "$(readlink -f "$tracelib")" "$work/installed/libdisplay.so"
ln -s "$(readlink -f "$folder/libdisplay.so")" "$work/installed/libdisplay_real.so"
ln -s "$(readlink -f "$folder/libdisplay_image.so.1")" "$work/installed/libdisplay_image.so.1"
DISPLAY_TRACE_FILE="$work/installed.trace" "$demo" --library "$work/installed/libdisplay.so" --frames "$frames" \
  --out "$work/installed.png" >/dev/null
"$pngdiff" "$work/installed.png" "$work/direct.png" || fail "the installed recorder changed the demo's frame"
"$replay" --quiet "$work/installed.trace" --check >"$work/installed.txt" ||
  { cat "$work/installed.txt"; fail "replay of the installed recording differs"; }

# A host linked against the module (the recorder forwards to the next
# definition of the module's exports).
LD_PRELOAD=$preload DISPLAY_TRACE_FILE="$work/linked.trace" "$linked" >/dev/null
"$replay" --quiet "$work/linked.trace" --check >"$work/linked.txt" ||
  { cat "$work/linked.txt"; fail "replay of the linked host's recording differs"; }
grep -q "check: 1 presented frames" "$work/linked.txt" || { cat "$work/linked.txt"; fail "the linked host was not recorded"; }

# The kept trace: frames equal to its golden frames.
"$replay" --quiet "$data/minimal_host.trace" --check --png "$work/kept" >"$work/kept.txt" ||
  { cat "$work/kept.txt"; fail "the kept trace no longer replays as recorded"; }
for golden in "$data"/minimal_host_frame-*.png; do
  name=$(basename "$golden"); name=frame-${name#minimal_host_frame-}
  "$pngdiff" "$work/kept/$name" "$golden" || fail "kept trace: $name differs from $golden"
done
echo "trace_test: $frames demo frames recorded two ways and replayed alike; kept trace as golden"
