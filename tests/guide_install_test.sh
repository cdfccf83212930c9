#!/usr/bin/env bash
# Runs the guide's own install-and-build commands, as a reader would type
# them: the blocks of docs/guide.md marked `<!-- guide-test: run -->` are
# run in order by bash (stopping at the first failure), and a block marked
# `<!-- guide-test: file PATH -->` is written to PATH first. They run in a
# scratch folder where `build` is this build folder and $HOME a scratch home;
# game/game.cpp, the reader's own host, is examples/image_host.cpp.
#   guide_install_test.sh BUILD_DIR SOURCE_DIR WORKDIR [EXTRA_FLAGS]
# EXTRA_FLAGS (the sanitizer flags the module was built with) reach every
# compiler the commands run, through a g++ placed first on PATH.
set -euo pipefail
build=$1; source=$2; work=$3; extra=${4:-}
rm -rf "$work"; mkdir -p "$work/home" "$work/game" "$work/bin"
ln -s "$(cd "$build" && pwd)" "$work/build"
cp "$source/examples/image_host.cpp" "$work/game/game.cpp"
cat >"$work/bin/g++" <<WRAP
#!/bin/sh
exec /usr/bin/g++ $extra "\$@"
WRAP
chmod +x "$work/bin/g++"

# The marked blocks: files written now, commands gathered into one script.
awk -v work="$work" '
  /^<!-- guide-test: run -->/ { mode = "run"; next }
  /^<!-- guide-test: file / { mode = "file"; path = work "/" $4; printf "" > path; next }
  /^```/ && mode != "" && !inside { inside = 1; next }
  /^```/ && inside { inside = 0; mode = ""; print "" >> (work "/commands.sh"); next }
  inside && mode == "run" { print >> (work "/commands.sh") }
  inside && mode == "file" { print >> path }
' "$source/docs/guide.md"
[ -s "$work/commands.sh" ] || { echo "guide_install_test: no marked commands in the guide"; exit 1; }
grep -q 'cmake --install' "$work/commands.sh" || { echo "guide_install_test: the guide's commands do not install"; exit 1; }

cd "$work"
if ! env -u PKG_CONFIG_PATH -u LD_LIBRARY_PATH HOME="$work/home" PATH="$work/bin:$PATH" CXX=g++ \
    bash -e -x "$work/commands.sh" >"$work/commands.log" 2>&1; then
  echo "guide_install_test: the guide's commands failed:"
  cat "$work/commands.log"
  exit 1
fi
# The host ran: both builds of it wrote their frame.
[ -s "$work/image_host_out.png" ] || { echo "guide_install_test: the host wrote no frame"; cat "$work/commands.log"; exit 1; }
echo "guide_install_test: $(grep -c . "$work/commands.sh") command lines of the guide ran"
