#!/usr/bin/env bash
# Installs the Debian packages of the named groups (default: all of them).
# Idempotent: says nothing when every package is present; otherwise one line
# per step. Needs root or sudo when something is missing.
#   setup.sh [demo] [test] [fuzz] [windows]
#     demo     building the module, its fonts, the demo and the SDL2 window
#     test     the test suite: googletest, benchmark, Xvfb, the X11 screenshot tool
#     fuzz     clang with libFuzzer and its sanitizer runtimes (scripts/fuzz.sh)
#     windows  the Windows DLLs (scripts/windows.sh): mingw-w64 for i686 and
#              x86_64, Wine 32- and 64-bit with the i386 architecture added,
#              Mesa's OpenGL for both (named: --no-install-recommends would
#              skip the 32-bit ones), clang, lld and llvm-dlltool for the
#              MSVC-side checks and display.lib, Xvfb
set -euo pipefail

DEMO=(cmake ninja-build g++ pkg-config libpng-dev libsdl2-dev libfreetype-dev
      xfonts-wqy xfonts-base fonts-unifont fonts-noto-cjk fonts-dejavu-core)
TEST=(binutils libgtest-dev libgmock-dev libbenchmark-dev libx11-dev zlib1g-dev xvfb xauth)
FUZZ=(clang libclang-rt-14-dev)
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
    windows) wanted+=("${WINDOWS[@]}") ;;
    *) echo "setup: unknown package group '$group' (demo, test, fuzz, windows)" >&2; exit 2 ;;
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
for package in "${missing[@]}"; do
  case "$package" in
    *:i386)
      if ! dpkg --print-foreign-architectures | grep -qx i386; then
        echo "setup: adding the i386 architecture (32-bit Wine)"
        $SUDO dpkg --add-architecture i386
      fi
      break ;;
  esac
done
echo "setup: updating the package lists"
$SUDO apt-get update -qq
echo "setup: installing ${#missing[@]} packages: ${missing[*]}"
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "setup: done"
