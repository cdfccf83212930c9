#!/usr/bin/env bash
# Builds the module as display.dll for 32- and 64-bit Windows (mingw-w64) and
# runs the Windows tests: the DLL's exports and imports, the MSVC-side names,
# and, under Wine on one Xvfb, the C slot test, the host-level tests and the
# frames compared with the Linux build's. Installs what it needs first
# (scripts/setup.sh windows says what).
#   BUILD_DIR  the Linux build folder whose fonts the DLLs ship (default: build)
# The Windows builds are build-win32 and build-win64, each with its own Wine
# prefix inside.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/setup.sh demo test windows
# One X server for every Windows program of the run: the rest of this script
# runs again inside xvfb-run, which picks a free display.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$root/scripts/windows.sh" "$@"
fi
source scripts/build-config.sh

# The fonts come from the Linux build (the font compiler runs here), and so do
# the reference frames: the same host sequences through libdisplay.so.
echo "windows: building the fonts and the Linux reference host ($BUILD_DIR)"
cmake -S . -B "$BUILD_DIR" "${CONFIG_ARGS[@]}" -DDISPLAY_TESTS=ON >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target display_fonts frame-host-linux frame-compare display-replay >/dev/null

# Whether this machine runs 32-bit programs (a kernel without 32-bit support
# cannot, whatever is installed).
runs32=1
if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  runs32=0
fi

export WINEDEBUG=-all

status=0
for arch in i686 x86_64; do
  if [ $arch = i686 ]; then dir=build-win32 prefix=win32; else dir=build-win64 prefix=win64; fi
  echo "windows: building $dir ($arch)"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-$arch.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDISPLAY_TESTS=ON -DDISPLAY_WERROR=${DISPLAY_WERROR:-ON} \
    -DDISPLAY_FONT_DIR="$root/$BUILD_DIR/res" -DDISPLAY_LINUX_BUILD_DIR="$root/$BUILD_DIR" \
    "-DCMAKE_CROSSCOMPILING_EMULATOR=$root/tests/windows/wine-run.sh;$root/$dir/wineprefix;$prefix" >/dev/null
  cmake --build "$dir" -j "$(nproc)" >/dev/null
  if [ $arch = i686 ] && [ $runs32 = 0 ]; then
    echo "windows: this machine cannot run 32-bit programs (its kernel has no 32-bit support):" \
         "$dir's programs are built and checked, not run"
    ctest --test-dir "$dir" --output-on-failure -LE wine || status=1
  else
    ctest --test-dir "$dir" --output-on-failure || status=1
  fi
done
# Leave no Wine server behind.
for dir in build-win32 build-win64; do
  if [ -d "$dir/wineprefix" ]; then
    WINEPREFIX=$root/$dir/wineprefix /usr/lib/wine/wineserver -k 2>/dev/null || true
  fi
done
exit $status
