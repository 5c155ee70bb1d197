#!/usr/bin/env bash
# Builds the libFuzzer programs with clang (AddressSanitizer + the fuzzer) and runs each for a
# bounded time over a working copy of its corpus.
#   scripts/fuzz.sh [TARGET...]    (default: all)
# FUZZ_SECONDS: seconds per target (default 60). FUZZ_BUILD: build folder. JOBS: parallelism.
# New inputs stay in FUZZ_BUILD/corpus/TARGET; crashes, leaks and hangs go to
# FUZZ_BUILD/findings/TARGET, to be fixed and then copied into tests/fuzz/corpus/TARGET.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-$(nproc)}
build=${FUZZ_BUILD:-build-rel-fuzz}
all=(area rules elf pe macho json raw detect store names)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

cmake --preset fuzz -B "$build"
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/reliability/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen
failed=0
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    findings="$build/findings/$target"
    mkdir -p "$corpus" "$findings"
    cp -n tests/fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true
    echo "== fuzz_$target for ${seconds}s"
    # Full allocation stacks where a suppressed system-library leak can only be told by them.
    options=$ASAN_OPTIONS
    case $target in json | detect) options="$options:fast_unwind_on_malloc=0" ;; esac
    # Loader warnings would flood the log: the target's stderr is closed (reports still appear).
    if ! ASAN_OPTIONS=$options "$build/fuzz/fuzz_$target" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -max_len=65536 -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$findings/" \
        >"$build/fuzz_$target.log" 2>&1; then
        echo "   finding in $findings (log: $build/fuzz_$target.log)"
        failed=1
    fi
    grep -E '^stat::number_of_executed_units|^#[0-9]+ *DONE' "$build/fuzz_$target.log" | tail -n 2 || true
done
exit $failed
