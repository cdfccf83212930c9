#!/usr/bin/env bash
# Installs the Debian packages of the named groups (default: all of them).
# Idempotent: says nothing when every package is present; otherwise one line
# per step. Needs root or sudo when something is missing.
#   setup.sh [demo] [test] [fuzz]
#     demo  building the module, its fonts, the demo and the SDL2 window
#     test  the test suite: googletest, benchmark, Xvfb, the X11 screenshot tool
#     fuzz  clang with libFuzzer and its sanitizer runtimes (scripts/fuzz.sh)
set -euo pipefail

DEMO=(cmake ninja-build g++ pkg-config libpng-dev libsdl2-dev libfreetype-dev libzstd-dev
      xfonts-wqy xfonts-base fonts-unifont fonts-noto-cjk fonts-dejavu-core)
TEST=(binutils libgtest-dev libgmock-dev libbenchmark-dev libx11-dev zlib1g-dev xvfb xauth)
FUZZ=(clang libclang-rt-14-dev)

groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(demo test fuzz)
wanted=()
for group in "${groups[@]}"; do
  case "$group" in
    demo) wanted+=("${DEMO[@]}") ;;
    test) wanted+=("${TEST[@]}") ;;
    fuzz) wanted+=("${FUZZ[@]}") ;;
    *) echo "setup: unknown package group '$group' (demo, test, fuzz)" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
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
echo "setup: updating the package lists"
$SUDO apt-get update -qq
echo "setup: installing ${#missing[@]} packages: ${missing[*]}"
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "setup: done"
