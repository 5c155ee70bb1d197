#!/usr/bin/env bash
# Runs every benchmark and prints one table of all their rows: the others save theirs in a file
# that bench-perf, run last, takes in before it prints.
set -euo pipefail
build=${1:-build}
status=0
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
export BENCH_ROWS=$rows
for b in "$build"/bench/bench-*; do
    [ -x "$b" ] || continue
    [ "$(basename "$b")" = bench-perf ] && continue
    echo "bench: $(basename "$b")" >&2
    "$b" || status=1
done
"$build"/bench/bench-perf "${@:2}" || status=1
exit $status
