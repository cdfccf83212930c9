#!/usr/bin/env bash
# Installs the module into a scratch prefix and builds the example hosts
# against it as an outside project would: through nothing but
# find_package(display), a host for each target (display::display,
# display::display_image, display::display_sdl), and through pkg-config. The
# hosts must run and see their image and text.
#   install_test.sh BUILD_DIR SOURCE_DIR WORKDIR [EXTRA_FLAGS]
# EXTRA_FLAGS (for example the sanitizer flags the module was built with) go
# to both host builds.
set -euo pipefail
build=$1; source=$2; work=$3; extra=${4:-}
rm -rf "$work"; mkdir -p "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

# A host that is not in the build tree: run from an empty folder.
cd "$work"

cmake -S "$source/examples" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$extra" -DCMAKE_EXE_LINKER_FLAGS="$extra" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/minimal_host"
"$work/consumer/image_host"
if [ -x "$work/consumer/sdl_host" ]; then
  # Links and runs a few frames without a screen (SDL's dummy video driver).
  SDL_VIDEODRIVER=dummy "$work/consumer/sdl_host" 3
else
  echo "install_test: the SDL host was not built from the installed package"; exit 1
fi

pcdir=$(dirname "$(find "$prefix" -name display.pc | head -n1)")
flags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs display)
# shellcheck disable=SC2086
g++ -std=c++20 $extra "$source/examples/minimal_host.cpp" $flags -o "$work/pc_host"
libdir=$(PKG_CONFIG_PATH="$pcdir" pkg-config --variable=libdir display)
LD_LIBRARY_PATH="$libdir" "$work/pc_host"

# The image library through its own pkg-config file.
flags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs display_image)
# shellcheck disable=SC2086
g++ -std=c++20 $extra "$source/examples/image_host.cpp" $flags -o "$work/pc_image_host"
LD_LIBRARY_PATH="$libdir" "$work/pc_image_host"
