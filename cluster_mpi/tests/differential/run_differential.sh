#!/bin/sh
# Compares the cluster with one process on a set of scripts: the examples, the
# end-to-end scripts, the plug-in's fixtures with their options, or random
# scripts. Usage: run_differential.sh SET CORVANE RANKS [RANDOM_WRITER COUNT]
# (CTest runs it; see CMakeLists.txt.)
set -e
set_name=$1 corvane=$2 ranks=$3
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../../.." && pwd)
compare="python3 $here/compare_cluster_runs.py --corvane $corvane --mpiexec /usr/bin/mpiexec.mpich --ranks $ranks"
# Each rank takes one worker, so that three ranks stay cheap on a small machine.
one_worker="--environment CORVANE_CLUSTER_TEST_NODE=workers=1"
case $set_name in
examples)
    exec $compare $one_worker --unsupported "lazyenumerate(" "$source"/examples/*.csp ;;
scripts)
    # A chase is as lazy as a prioritise: inside a composition it is numbered as
    # it is explored, in its own process, and the cluster refuses the check.
    exec $compare $one_worker --unsupported ":[tau priority" --unsupported "lazyenumerate(" \
        --unsupported "prioritise(" --unsupported "chase(" "$source"/corvane/tests/e2e/scripts/*.csp ;;
fixtures)
    fixtures=$source/cluster_mpi/tests/launcher/fixtures
    $compare $one_worker --option=--refinement-desired-counterexample-count=199 "$fixtures/many.csp"
    $compare $one_worker --option=--refinement-desired-counterexample-count=50 "$fixtures/wide.csp" \
        "$fixtures/found_then_next.csp" "$fixtures/sequential.csp" "$fixtures/stop.csp"
    exec $compare $one_worker --option=--refinement-track-history=off "$source"/examples/dining_philosophers.csp ;;
random)
    folder=$(mktemp -d)
    trap 'rm -rf "$folder"' EXIT
    "$4" "$folder" "$5" > /dev/null
    $compare $one_worker --unsupported ":[tau priority" --unsupported "lazyenumerate(" \
        --unsupported "prioritise(" "$folder"/*.csp ;;
*)
    echo "unknown set $set_name" >&2
    exit 2 ;;
esac
