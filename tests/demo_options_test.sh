#!/usr/bin/env bash
# What a newcomer meets first in the demo: --help, and --window where there
# is no display to show a window on.
#   demo_options_test.sh DEMO WORKDIR
set -uo pipefail
demo=$1; work=$2
rm -rf "$work"; mkdir -p "$work"
status=0
fail() { echo "demo_options_test: $*"; status=1; }

# --help: the usage on standard output, success.
"$demo" --help >"$work/help.out" 2>"$work/help.err"
code=$?
[ "$code" -eq 0 ] || fail "--help exits with $code (wanted 0)"
grep -q '^usage: display-demo' "$work/help.out" || fail "--help prints no usage on standard output"
grep -q -- '--window' "$work/help.out" || fail "--help does not tell of --window"
# A wrong option still fails, with the usage on standard error.
if "$demo" --no-such-option >/dev/null 2>"$work/bad.err"; then fail "an unknown option succeeds"; fi
grep -q '^usage: display-demo' "$work/bad.err" || fail "an unknown option prints no usage"

# No display at all: SDL would fall back to a driver that shows nothing.
# The demo refuses at once and says why, instead of running unseen.
headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER)
started=$(date +%s)
"${headless[@]}" timeout 60 "$demo" --window --frames 3 >"$work/refused.out" 2>"$work/refused.err"
code=$?
[ "$code" -eq 1 ] || fail "--window with no display exits with $code (wanted 1)"
[ $(( $(date +%s) - started )) -lt 30 ] || fail "--window with no display took too long to refuse"
grep -q 'no real video driver' "$work/refused.err" || fail "--window with no display does not say why: $(cat "$work/refused.err")"
grep -q -- '--any-video-driver' "$work/refused.err" || fail "the refusal does not name the option that overrides it"

# Asked for: it runs on whatever driver SDL has, and tells its keys. (SDL's
# offscreen driver leaves allocations behind in graphics libraries it unloads
# again, which a leak checker cannot name: leaks are left to the headless runs.)
if ! "${headless[@]}" SDL_VIDEODRIVER=offscreen ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    timeout 60 "$demo" --window --any-video-driver --frames 3 \
    >"$work/asked.out" 2>"$work/asked.err"; then
  fail "--window --any-video-driver fails: $(cat "$work/asked.err")"
fi
grep -q 'Escape quits, F11 toggles fullscreen' "$work/asked.out" || fail "window mode does not print its keys"
exit $status
