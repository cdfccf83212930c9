#!/usr/bin/env bash
# Runs the demo's window path for real under Xvfb (SDL's software renderer):
# the demo presents a fixed number of frames into an SDL window, a screenshot
# of the window is taken and compared with the headless frame of the same
# scene, shown as each window should show it:
#   800 x 600, the frame's own size: the frame itself;
#   1600 x 1200 with whole-multiple scaling: each pixel as a 2 x 2 block;
#   1000 x 600, letterboxed: the frame at its own size, centred, black bars.
#   window_test.sh DEMO XSHOT WORKDIR
set -euo pipefail
demo=$1; xshot=$2; work=$3
frames=12
rm -rf "$work"; mkdir -p "$work"
"$demo" --frames "$frames" --out "$work/headless.png" >/dev/null

Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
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

status=0
# name, the demo's window flags, then the shot: width height [--scale N --at X Y]
run_case() {
  local name=$1 flags=$2; shift 2
  rm -f "$work/ready"
  # shellcheck disable=SC2086
  "$demo" --window --frames "$frames" --ready "$work/ready" $flags &
  demo_pid=$!
  for _ in $(seq 300); do [ -f "$work/ready" ] && break; sleep 0.1; done
  if [ ! -f "$work/ready" ]; then
    echo "window_test: $name: the demo never finished its frames"; status=1
  else
    sleep 0.5
    local width=$1 height=$2; shift 2
    if ! "$xshot" 0 0 "$width" "$height" "$work/headless.png" "$work/$name.png" "$@"; then
      echo "window_test: $name: the window differs (shot: $work/$name.png)"; status=1
    fi
  fi
  kill "$demo_pid" 2>/dev/null || true
  wait "$demo_pid" 2>/dev/null || true
  demo_pid=""
}
run_case natural "" 800 600
run_case integer2x "--scale 2 --integer" 1600 1200 --scale 2 --at 0 0
run_case letterbox "--window-size 1000x600" 1000 600 --scale 1 --at 100 0
exit $status
