#!/usr/bin/env bash
# scripts/setup.sh against a package system it cannot harm: apt-get,
# apt-cache, dpkg-query and sudo are stand-ins placed first on PATH, each
# scene telling them what to answer. The script must wait for a lock that
# another program holds, and tell such a lock apart from a package that the
# package sources do not have.
#   setup_test.sh SOURCE_DIR WORKDIR
set -uo pipefail
source=$1; work=$2
rm -rf "$work"; mkdir -p "$work/bin"
status=0
fail() { echo "setup_test: $*"; status=1; }

# The stand-ins log their arguments to $work/calls.
cat >"$work/bin/sudo" <<'EOF2'
#!/bin/sh
exec "$@"
EOF2
cat >"$work/bin/dpkg-query" <<'EOF2'
#!/bin/sh
# Every package is missing unless the scene says all are installed.
[ "$SCENE" = installed ] && { printf 'install ok installed'; exit 0; }
exit 1
EOF2
cat >"$work/bin/apt-cache" <<'EOF2'
#!/bin/sh
echo "apt-cache $*" >>"$CALLS"
# policy PACKAGE...: the sources lack libsdl2-dev in the scene "missing".
shift
for p in "$@"; do
  echo "$p:"
  echo "  Installed: (none)"
  if [ "$SCENE" = missing ] && [ "$p" = libsdl2-dev ]; then
    echo "  Candidate: (none)"
  else
    echo "  Candidate: 1.0-1"
  fi
  # A real version table goes on long after the candidate (several
  # architectures, many versions): a reader that stops at the candidate
  # must not make the package look unavailable.
  if [ "$SCENE" = long ]; then
    i=0
    while [ $i -lt 3000 ]; do echo "     1.0-$i 500 http://deb.example/debian bookworm/main amd64 Packages"; i=$((i+1)); done
  fi
done
EOF2
cat >"$work/bin/apt-get" <<'EOF2'
#!/bin/sh
echo "apt-get $*" >>"$CALLS"
if [ "$SCENE" = locked ]; then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)" >&2
  echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
  exit 100
fi
if [ "$SCENE" = missing ]; then
  case " $* " in *" install "*) echo "E: Package 'libsdl2-dev' has no installation candidate" >&2; exit 100 ;; esac
fi
exit 0
EOF2
chmod +x "$work/bin/"*

# scene, wanted exit status, text wanted in the output, text that must not be there
run_scene() {
  local scene=$1 want=$2 says=$3 never=$4
  : >"$work/calls"
  env PATH="$work/bin:$PATH" SCENE="$scene" CALLS="$work/calls" SETUP_LOCK_TIMEOUT=2 \
    bash "$source/scripts/setup.sh" demo >"$work/$scene.out" 2>&1
  local code=$?
  [ "$code" -eq "$want" ] || fail "$scene: exit status $code (wanted $want): $(cat "$work/$scene.out")"
  if [ -n "$says" ] && ! grep -q -- "$says" "$work/$scene.out"; then
    fail "$scene: the output does not say '$says': $(cat "$work/$scene.out")"
  fi
  if [ -n "$never" ] && grep -q -- "$never" "$work/$scene.out"; then
    fail "$scene: the output says '$never': $(cat "$work/$scene.out")"
  fi
}

run_scene installed 0 "" "setup:"
[ -s "$work/calls" ] && fail "installed: the package system was called: $(cat "$work/calls")"

run_scene fine 0 "setup: done" ""
grep -q 'apt-get .*install' "$work/calls" || fail "fine: nothing was installed"

run_scene locked 1 "held by another program" "not available"
grep -q "process 4242 (unattended-upgr)" "$work/locked.out" || fail "locked: the holder is not named"
# Every apt-get call waits for the lock, as long as asked.
grep -v -q 'DPkg::Lock::Timeout=2' "$work/calls" && fail "locked: an apt-get call does not wait for the lock: $(cat "$work/calls")"

run_scene long 0 "setup: done" "not available"

run_scene missing 1 "libsdl2-dev" "held by another program"
grep -q "not available" "$work/missing.out" || fail "missing: the package is not said to be unavailable"
grep -q 'apt-get .* install' "$work/calls" && fail "missing: apt-get install ran with a package the sources lack"
exit $status
