#!/usr/bin/env bash
# Runs the demo's window path for real under Xvfb: the demo presents a fixed
# number of frames into an SDL window, a screenshot of the window is taken,
# and it must equal the headless frame of the same scene.
#   window_test.sh DEMO XSHOT WORKDIR
set -euo pipefail
demo=$1; xshot=$2; work=$3
frames=12
rm -rf "$work"; mkdir -p "$work"
"$demo" --frames "$frames" --out "$work/headless.png" >/dev/null

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
demo_pid=""
cleanup() {
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
export SDL_VIDEODRIVER=x11

"$demo" --window --frames "$frames" --ready "$work/ready" &
demo_pid=$!
for _ in $(seq 300); do [ -f "$work/ready" ] && break; sleep 0.1; done
if [ ! -f "$work/ready" ]; then
  echo "window_test: the demo never finished its frames"; exit 1
fi
sleep 0.5
"$xshot" 0 0 800 600 "$work/headless.png" "$work/window.png"
