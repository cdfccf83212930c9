#!/usr/bin/env bash
# Measures the figures the README gives for its two commands, from scratch in
# a build folder of its own (build-timing, removed first) and without a
# compiler cache: building the demo, then the tests and benchmarks, then
# running the suite. Prints each with the machine and its load, which the
# figures depend on. Packages must be installed already (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-timing
rm -rf "$dir"
export CCACHE_DISABLE=1
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER
load() { cut -d' ' -f1-3 /proc/loadavg; }
cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
family=$(grep -m1 'cpu family' /proc/cpuinfo | cut -d: -f2- | tr -d ' ')
model=$(grep -m1 '^model\s' /proc/cpuinfo | cut -d: -f2- | tr -d ' ')
mhz=$(grep -m1 'cpu MHz' /proc/cpuinfo | cut -d: -f2- | tr -d ' ')
echo "timings: $(nproc) cores of $cpu (family $family, model $model, $mhz MHz), load $(load)"
start=$(date +%s)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDISPLAY_TESTS=OFF -DDISPLAY_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target display-demo >/dev/null
now=$(date +%s); echo "timings: building the demo: $((now - start)) s (load $(load))"; start=$now
cmake -S . -B "$dir" -DDISPLAY_TESTS=ON -DDISPLAY_BENCH=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" >/dev/null
now=$(date +%s); echo "timings: building the tests after it: $((now - start)) s (load $(load))"; start=$now
(cd "$dir" && ctest -j "$(nproc)" >ctest.log 2>&1) || echo "timings: some tests failed (see $dir/ctest.log)"
now=$(date +%s); echo "timings: the suite: $((now - start)) s (load $(load))"
