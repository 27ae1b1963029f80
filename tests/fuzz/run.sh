#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer in build/fuzz and runs
# each on its seed corpus (tests/fuzz/corpus/<target>) for a short time.
#   tests/fuzz/run.sh            every target, 6 seconds each
#   tests/fuzz/run.sh 600        every target, 600 seconds each
#   tests/fuzz/run.sh 600 png    only these targets
# New inputs go to a scratch folder, never into the committed corpus; a
# failing input is kept in build/fuzz/failures/ for a regression case.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

seconds="${1:-6}"
shift || true
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    targets=(database map_tree map save save_record xyz png bmp sheet wave midi ini script battle)
fi

build=build/fuzz
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
    -DKIVO_FUZZ=ON -DKIVO_BUILD_TESTS=OFF -DKIVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"${KIVO_FUZZ_JOBS:-6}" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$build/failures"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
status=0
for target in "${targets[@]}"; do
    mkdir -p "$scratch/$target"
    echo "fuzz_$target: ${seconds} s"
    # Ten seconds for one input, or more than 2 GB, is a failure.
    if ! SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TMPDIR="$scratch" \
        "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -seed=1 \
        -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
        -artifact_prefix="$build/failures/$target-" \
        "$scratch/$target" "tests/fuzz/corpus/$target" 2>"$scratch/$target.log"; then
        tail -n 60 "$scratch/$target.log"
        status=1
    fi
    grep -E "stat::number_of_executed_units" "$scratch/$target.log" || true
done
exit $status
