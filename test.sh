#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer (Debug) build, compiles the
# Release build, runs each of its benchmark programs briefly, and runs every
# test (of the Debug build).
#   ./test.sh            everything, the benchmark and fuzz runs included
#   ./test.sh -R ChunkCodes  only the tests whose names match (arguments go to
#                            ctest); a selection that matches no test fails
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

./tools/install-deps.sh

build=build/debug
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j"$(nproc)"

# The Release build compiles every target too (tests and benchmarks); its
# tests are not run here.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVO_BUILD_TESTS=ON -DKIVO_BUILD_BENCH=ON >/dev/null
cmake --build build/release -j"$(nproc)"

# Only for the whole run, not for a subset: every benchmark program once, for
# a minimal time (the programs side by side: about 4 seconds when a few cores
# are free, the time of the longest, bench_field_frame, and up to a few times
# that on a busy machine; a program that fails stops the run), and the fuzz
# targets, each a few seconds on its seed corpus (a clang build of its own in
# build/fuzz).
if [[ $# -eq 0 ]]; then
    ./bench/run-all.sh build/release
    ./tests/fuzz/run.sh 6
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
# A selection that matches no test fails with a line that says so, rather
# than passing with nothing run.
if [[ $# -gt 0 ]] && ctest -N "$@" | grep -qx "Total Tests: 0"; then
    echo "test.sh: no test matches the selection: $*" >&2
    exit 1
fi
# Tests that open a real window need a display: give them a virtual one,
# which does not reset when its last client leaves (a reset drops the
# connections that come in meanwhile, and the tests come and go all along).
if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure --no-tests=error --timeout 300 -j"$(nproc)" "$@"
fi
exec ctest --output-on-failure --no-tests=error --timeout 300 -j"$(nproc)" "$@"
