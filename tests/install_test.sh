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

# Components: a host that asks only for what it links needs nothing else.
# With SDL2 out of pkg-config's sight, display and image are found, and a
# request for sdl fails naming SDL2.
mkdir -p "$work/nosdl_pc"
component_project() {  # folder, components
  mkdir -p "$work/$1"
  cp "$source/examples/image_host.cpp" "$work/$1/"
  cat >"$work/$1/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(component_host CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(display 1 REQUIRED $2)
add_executable(image_host image_host.cpp)
target_link_libraries(image_host PRIVATE display::display_image)
CMAKE
}
component_project image_only "COMPONENTS image"
if ! PKG_CONFIG_LIBDIR="$work/nosdl_pc" cmake -S "$work/image_only" -B "$work/image_only/build" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="$extra" -DCMAKE_EXE_LINKER_FLAGS="$extra" \
    >"$work/image_only.log" 2>&1; then
  echo "install_test: find_package(display COMPONENTS image) fails without SDL2:"; cat "$work/image_only.log"; exit 1
fi
cmake --build "$work/image_only/build" >/dev/null
(cd "$work/image_only" && "$work/image_only/build/image_host")
component_project no_components ""
if ! PKG_CONFIG_LIBDIR="$work/nosdl_pc" cmake -S "$work/no_components" -B "$work/no_components/build" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" >"$work/no_components.log" 2>&1; then
  echo "install_test: find_package(display) fails without SDL2:"; cat "$work/no_components.log"; exit 1
fi
component_project wants_sdl "COMPONENTS sdl image"
if PKG_CONFIG_LIBDIR="$work/nosdl_pc" cmake -S "$work/wants_sdl" -B "$work/wants_sdl/build" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" >"$work/wants_sdl.log" 2>&1; then
  echo "install_test: find_package(display COMPONENTS sdl) succeeds without SDL2"; exit 1
fi
if ! grep -q "SDL2" "$work/wants_sdl.log"; then
  echo "install_test: find_package(display COMPONENTS sdl) without SDL2 does not name it:"; cat "$work/wants_sdl.log"; exit 1
fi
component_project unknown "COMPONENTS nosuch"
if cmake -S "$work/unknown" -B "$work/unknown/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    >"$work/unknown.log" 2>&1 || ! grep -q "nosuch" "$work/unknown.log"; then
  echo "install_test: an unknown component is not refused by name:"; cat "$work/unknown.log"; exit 1
fi
echo "install_test: all hosts built and ran"
