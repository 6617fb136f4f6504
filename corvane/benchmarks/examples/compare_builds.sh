#!/bin/bash
# Compares builds of the corvane program on the example scripts: the fixed
# costs of small runs (start-up, explorer and store set-up, thread start-up),
# which dominate scripts of many small checks.
#
# Each build is named by a folder holding its `corvane` program and the
# libraries it loads (copy build/corvane/corvane and build/lib/*.so into it;
# the program's run path gives way to LD_LIBRARY_PATH). The builds run back to
# back in turn, ROUNDS times, so that a change in the machine's load touches
# each alike; the table gives each build's median wall time, task clock, user
# and system time (milliseconds) and page faults. Task clock and page faults
# move least on a loaded machine; give wall times from a quiet one.
#
#     compare_builds.sh 7 before/ after/
#     compare_builds.sh 7 before/ after/ -- examples/compression_renaming.csp
#
# Needs perf. Scripts default to every examples/*.csp of this tree.
set -euo pipefail

if [ $# -lt 3 ]; then
    echo "usage: $0 ROUNDS BUILD_FOLDER... [-- SCRIPT...]" >&2
    exit 2
fi
rounds=$1
shift
builds=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    builds+=("$(cd "$1" && pwd)")
    shift
done
[ $# -gt 0 ] && shift
scripts=("$@")
if [ ${#scripts[@]} -eq 0 ]; then
    scripts=("$(cd "$(dirname "$0")/../../../examples" && pwd)"/*.csp)
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2) }'; }
figure() { grep ",$2" "$1" | cut -d, -f1 | median; }

for script in "${scripts[@]}"; do
    echo "== $(basename "$script")"
    for ((round = 0; round < rounds; round++)); do
        for index in "${!builds[@]}"; do
            build=${builds[$index]}
            LD_LIBRARY_PATH=$build perf stat -x, -e page-faults,task-clock,user_time,system_time,duration_time \
                "$build/corvane" -f plain "$script" >/dev/null 2>>"$out/$index.csv" || true
        done
    done
    printf '%-24s %9s %9s %9s %9s %9s\n' build wall_ms task_ms user_ms sys_ms faults
    for index in "${!builds[@]}"; do
        f=$out/$index.csv
        awk -v n="$(basename "${builds[$index]}")" -v w="$(figure "$f" duration_time)" -v t="$(figure "$f" task-clock)" \
            -v u="$(figure "$f" user_time)" -v s="$(figure "$f" system_time)" -v p="$(figure "$f" page-faults)" \
            'BEGIN { printf "%-24s %9.0f %9.0f %9.0f %9.0f %9.0f\n", n, w / 1e6, t, u / 1e6, s / 1e6, p }'
        rm -f "$f"
    done
done
