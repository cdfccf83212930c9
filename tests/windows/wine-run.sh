#!/usr/bin/env bash
# Runs one Windows program under Wine: the emulator the Windows tests run
# through (CMAKE_CROSSCOMPILING_EMULATOR).
#   wine-run.sh <prefix folder> <win32|win64> program.exe [arguments...]
# The prefix is made on first use (wineboot, once). Needs an X display
# (scripts/windows.sh starts one Xvfb for the whole run); without one it
# starts its own with xvfb-run.
set -euo pipefail
prefix=$1 arch=$2
shift 2
export WINEPREFIX=$prefix WINEARCH=$arch WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialogs while a prefix is made.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ "$arch" = win64 ]; then
  loader=/usr/lib/wine/wine64
else
  loader=/usr/lib/wine/wine
fi
export WINELOADER=$loader
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a "$0" "$prefix" "$arch" "$@"
fi
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  "$loader" wineboot -i >/dev/null 2>&1 || true
fi
exec "$loader" "$@"
