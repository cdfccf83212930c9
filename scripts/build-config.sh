# Sourced by the scripts: the one set of CMake flags that scripts/demo.sh and
# scripts/test.sh share, so the test run reuses the demo's build folder.
#   BUILD_DIR       build folder (default: build)
#   SANITIZE=1      AddressSanitizer + UndefinedBehaviorSanitizer (Debug)
#   DISPLAY_WERROR  ON/OFF: warnings as errors (default ON in CI, where CI=true;
#                   otherwise whatever the build folder has, OFF at first)
BUILD_DIR=${BUILD_DIR:-build}
SANITIZE=${SANITIZE:-0}
CONFIG_ARGS=(-G Ninja)
if [ "$SANITIZE" = "1" ]; then
  CONFIG_ARGS+=(-DDISPLAY_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
else
  CONFIG_ARGS+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
if [ -z "${DISPLAY_WERROR:-}" ] && [ "${CI:-}" = "true" ]; then
  DISPLAY_WERROR=ON
fi
if [ -n "${DISPLAY_WERROR:-}" ]; then
  CONFIG_ARGS+=("-DDISPLAY_WERROR=$DISPLAY_WERROR")
fi
