#!/usr/bin/env bash
# Installs the Debian packages of the named groups (default: all of them).
# Idempotent: says nothing when every package is present; otherwise one line
# per step. Needs root or sudo when something is missing. Waits for a package
# lock that another program holds (SETUP_LOCK_TIMEOUT seconds, default 600),
# and says so when it is still held, apart from packages the sources lack.
#   setup.sh [demo] [test] [fuzz] [windows]
#     demo     building the module, its fonts, the demo and the SDL2 window
#     test     the test suite: googletest, benchmark, Xvfb, the X11 screenshot tool
#     fuzz     clang with libFuzzer and its sanitizer runtimes (scripts/fuzz.sh)
#     bench    the peer renderers bench/sitting.sh measures against (pixman)
#     windows  the Windows DLLs (scripts/windows.sh): mingw-w64 for i686 and
#              x86_64, Wine 32- and 64-bit with the i386 architecture added,
#              Mesa's OpenGL for both (named: --no-install-recommends would
#              skip the 32-bit ones), clang, lld and llvm-dlltool for the
#              MSVC-side checks and display.lib, Xvfb
set -euo pipefail

DEMO=(cmake ninja-build g++ pkg-config libpng-dev libsdl2-dev libfreetype-dev libzstd-dev
      xfonts-wqy xfonts-base fonts-unifont fonts-noto-cjk fonts-dejavu-core)
TEST=(binutils libgtest-dev libgmock-dev libbenchmark-dev libx11-dev zlib1g-dev xvfb xauth)
FUZZ=(clang libclang-rt-14-dev)
BENCH=(libpixman-1-dev)
WINDOWS=(g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
         wine wine64 wine32:i386 libgl1 libglx-mesa0 libgl1-mesa-dri libgl1:i386 libglx-mesa0:i386
         libgl1-mesa-dri:i386 clang lld-14 llvm-14 xvfb xauth)

groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(demo test fuzz)
wanted=()
for group in "${groups[@]}"; do
  case "$group" in
    demo) wanted+=("${DEMO[@]}") ;;
    test) wanted+=("${TEST[@]}") ;;
    fuzz) wanted+=("${FUZZ[@]}") ;;
    bench) wanted+=("${BENCH[@]}") ;;
    windows) wanted+=("${WINDOWS[@]}") ;;
    *) echo "setup: unknown package group '$group' (demo, test, fuzz, bench, windows)" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${wanted[@]}"; do
  # grep reads to the end (no -q): under pipefail, a reader that stops early
  # can kill the writer with SIGPIPE and fail the whole pipeline.
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep "install ok installed" >/dev/null; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
# Another program may hold the package system (an update running in the
# background, another install): apt-get waits this long for it, in seconds.
LOCK_TIMEOUT=${SETUP_LOCK_TIMEOUT:-600}

# Runs apt-get with its messages kept aside; when it fails, says whether
# another program held the package system, else shows what apt-get said.
apt_get() {  # step, apt-get arguments...
  local step=$1; shift
  local log
  log=$(mktemp)
  if DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o "DPkg::Lock::Timeout=$LOCK_TIMEOUT" "$@" >"$log" 2>&1; then
    rm -f "$log"
    return 0
  fi
  if grep -q -i -e 'could not get lock' -e 'unable to acquire' -e 'unable to lock' "$log"; then
    local holder
    holder=$(grep -o 'process [0-9]* ([^)]*)' "$log" | head -n1 || true)
    echo "setup: $step failed: the package system is held by another program${holder:+: $holder}." >&2
    echo "setup: waited ${LOCK_TIMEOUT} s for it; let it finish, then run this again" \
         "(SETUP_LOCK_TIMEOUT=seconds waits longer)." >&2
  else
    echo "setup: $step failed; apt-get said:" >&2
    cat "$log" >&2
  fi
  rm -f "$log"
  exit 1
}

for package in "${missing[@]}"; do
  case "$package" in
    *:i386)
      if ! dpkg --print-foreign-architectures | grep -x i386 >/dev/null; then
        echo "setup: adding the i386 architecture (32-bit Wine)"
        $SUDO dpkg --add-architecture i386
      fi
      break ;;
  esac
done
echo "setup: updating the package lists"
apt_get "updating the package lists" update -qq
# A package the sources do not offer is named here, not left to apt-get.
unavailable=()
for package in "${missing[@]}"; do
  if ! apt-cache policy "$package" 2>/dev/null | grep 'Candidate: [^(]' >/dev/null; then
    unavailable+=("$package")
  fi
done
if [ ${#unavailable[@]} -ne 0 ]; then
  echo "setup: not available from this system's package sources: ${unavailable[*]}." >&2
  echo "setup: the scripts expect Debian 12 (bookworm) with its main component in /etc/apt/sources.list." >&2
  exit 1
fi
echo "setup: installing ${#missing[@]} packages: ${missing[*]}"
apt_get "installing" install -y -qq --no-install-recommends "${missing[@]}"
echo "setup: done"
