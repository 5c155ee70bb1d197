#!/usr/bin/env bash
# Runs every benchmark and prints their tables.
set -euo pipefail
build=${1:-build}
status=0
for b in "$build"/bench/bench-*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" || status=1
done
exit $status
