#!/usr/bin/env bash
# Builds the project under AddressSanitizer with UndefinedBehaviorSanitizer and runs the whole
# suite, then under ThreadSanitizer and runs the concurrency tests (the scan, and the kernel's byte reads).
#   scripts/sanitize.sh [asan|tsan|all]      (default all)
# ASAN_BUILD / TSAN_BUILD name the build folders; JOBS the parallelism; SOAK_RUNS the soak length.
set -euo pipefail
cd "$(dirname "$0")/.."

what=${1:-all}
jobs=${JOBS:-$(nproc)}
asan_build=${ASAN_BUILD:-build-rel-asan}
tsan_build=${TSAN_BUILD:-build-rel-tsan}

# The builds are the presets asan and tsan (CMakePresets.json). The plug-in is dlopen()ed by the
# host: every executable gets the same flags, so the runtime is always loaded by the program itself.

run_asan() {
    # The engine's match records come from an allocator that does not align them (libyara 4.2.3):
    # reading them is misaligned by the engine's own design, so the preset leaves that check out.
    cmake --preset asan -B "$asan_build"
    cmake --build "$asan_build" -j "$jobs"
    # Tests ask for impossible sizes on purpose and expect a failed allocation, not an abort.
    # Full allocation stacks: the system libraries have no frame pointers, and the suppressions
    # of their leaks need the frames above them.
    export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:fast_unwind_on_malloc=0"
    export LSAN_OPTIONS="suppressions=$PWD/tests/reliability/lsan.supp:print_suppressions=0"
    # The host's dlclose would take the plug-in (with the engine, and the Qt D-Bus module and
    # libdbus that it brings in) away before the leak check, which then could neither name its
    # frames nor see what libdbus keeps in its globals: keep_plugins leaves Quarry's plug-ins
    # mapped. It is preloaded ahead of the sanitizer runtime, which must not object to that.
    export ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0"
    export LD_PRELOAD="$(cd "$asan_build" && pwd)/tests/keep_plugins.so"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    # The rule library's tests check the machine code of the sample program, which the
    # instrumentation changes (label machine_code): they are left to the regular suite.
    (cd "$asan_build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" --timeout 1800 \
        -LE '^(signals|machine_code|desktop)$')
    # The window tests wait for a person's answers (a dialog, a focus change) within seconds; under
    # the sanitizer every allocation records its whole stack, so they run apart from the rest and
    # only a few at a time, each with its own X server.
    (cd "$asan_build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "${DESKTOP_JOBS:-3}" \
        --timeout 1800 -L '^desktop$')
    # The platform tests also let faults outside every guard end the process (label signals): the
    # sanitizer must leave those signals to the system there.
    (cd "$asan_build" && QT_QPA_PLATFORM=offscreen \
        ASAN_OPTIONS="$ASAN_OPTIONS:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0" \
        ctest --output-on-failure -j "$jobs" --timeout 1800 -L '^signals$')
    # The long session (label slow): leaks that build up only over many runs, and everything left
    # at term.
    (cd "$asan_build" && QT_QPA_PLATFORM=offscreen QUARRY_SOAK_RUNS=${SOAK_RUNS:-1000} \
        ctest --output-on-failure -L '^slow$' --timeout 1800)
}

run_tsan() {
    cmake --preset tsan -B "$tsan_build"
    cmake --build "$tsan_build" -j "$jobs"
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:allocator_may_return_null=1:suppressions=$PWD/tests/reliability/tsan.supp"
    (cd "$tsan_build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" -L '^concurrency$' --timeout 1800)
}

case "$what" in
asan) run_asan ;;
tsan) run_tsan ;;
all) run_asan && run_tsan ;;
*) echo "usage: $0 [asan|tsan|all]" >&2; exit 2 ;;
esac
