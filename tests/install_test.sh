#!/usr/bin/env bash
# Installs the module into a scratch prefix and builds the minimal host
# against it as an outside project would: once through find_package(display),
# once through pkg-config. Both hosts must run and see their image and text.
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

pcdir=$(dirname "$(find "$prefix" -name display.pc | head -n1)")
flags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs display)
# shellcheck disable=SC2086
g++ -std=c++20 $extra "$source/examples/minimal_host.cpp" $flags -o "$work/pc_host"
libdir=$(PKG_CONFIG_PATH="$pcdir" pkg-config --variable=libdir display)
LD_LIBRARY_PATH="$libdir" "$work/pc_host"
