#!/usr/bin/env bash
# Runs every benchmark program of a build once, briefly, to see that each
# still runs to its end: every benchmark for a minimal time, the programs side
# by side. The figures mean nothing in this mode. Prints a line per program
# and a summary, and fails when a program is missing, exits with an error or
# a signal, or reports a benchmark that stopped with an error.
#   bench/run-all.sh [BUILD]   BUILD defaults to build/release
# KIVO_JOBS=N runs at most N programs at a time (default: one per core).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${1:-build/release}
list=$build/bench/benchmarks.txt
if [[ ! -f $list ]]; then
    echo "run-all.sh: $list is missing; configure $build with -DKIVO_BUILD_BENCH=ON" >&2
    exit 2
fi
mapfile -t programs <"$list"
jobs=${KIVO_JOBS:-$(nproc)}
(( jobs >= 1 )) || jobs=1
# Long enough for a few iterations of the quick ones; one of the slow ones.
min_time=0.01
# A program that hangs still ends.
limit=300

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Writes the program's output to $out/N.log, its results to $out/N.json and
# "STATUS SECONDS" to $out/N.status.
run_one() {
    local n=$1 program=$2 start status=0
    start=$(date +%s%N)
    if [[ ! -x $program ]]; then
        echo "not built" >"$out/$n.log"
        status=missing
    else
        timeout -k 10 "$limit" "$program" --benchmark_min_time="$min_time" \
            --benchmark_out="$out/$n.json" --benchmark_out_format=json \
            >"$out/$n.log" 2>&1 || status=$?
    fi
    echo "$status $(( ($(date +%s%N) - start) / 1000000 ))" >"$out/$n.status"
}

started=$(date +%s%N)
for n in "${!programs[@]}"; do
    while (( $(jobs -rp | wc -l) >= jobs )); do wait -n || true; done
    run_one "$n" "${programs[$n]}" 2>/dev/null &
done
wait

failed=()
for n in "${!programs[@]}"; do
    name=$(basename "${programs[$n]}")
    read -r status ms <"$out/$n.status"
    why=""
    if [[ $status == missing ]]; then
        why="not built"
    elif [[ $status == 124 ]]; then
        why="still running after ${limit} s"
    elif (( status > 128 )); then
        why="killed by signal $((status - 128))"
    elif (( status != 0 )); then
        why="exit status $status"
    elif grep -qs '"error_occurred": true' "$out/$n.json"; then
        why="a benchmark stopped with an error"
    elif ! grep -qs '"run_name"' "$out/$n.json"; then
        why="ran no benchmark"
    fi
    printf '%-4s %-28s %6d.%02d s%s\n' "$([[ -z $why ]] && echo ok || echo FAIL)" "$name" \
        $((ms / 1000)) $((ms % 1000 / 10)) "${why:+  ($why)}"
    if [[ -n $why ]]; then
        failed+=("$name")
        tail -n 20 "$out/$n.log" | sed 's/^/    | /'
    fi
done
ms=$(( ($(date +%s%N) - started) / 1000000 ))
total=${#programs[@]}
if (( ${#failed[@]} > 0 )); then
    echo "Benchmark programs: ${#failed[@]} of $total failed (${failed[*]}), in $((ms / 1000)).$((ms % 1000 / 100)) s"
    exit 1
fi
echo "Benchmark programs: all $total ran to their end, in $((ms / 1000)).$((ms % 1000 / 100)) s"
