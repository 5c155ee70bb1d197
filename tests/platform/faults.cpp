#include "tests/platform/faults.hpp"

#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

namespace faults {

namespace {

int *volatile nullTarget = nullptr; // volatile, or the compiler turns the write into a trap
volatile int zero = 0;
volatile int one = 1;
volatile unsigned long depthLimit = ~0ul;

// Recursion that keeps its frames: a buffer per call, used after the call returns.
// Faults on purpose: no sanitizer may turn them into its own report.
#define DELIBERATE_FAULT __attribute__((no_sanitize("address", "undefined")))

DELIBERATE_FAULT __attribute__((noinline)) unsigned long recurse(unsigned long depth) {
    volatile char frame[512];
    frame[depth % sizeof frame] = char(depth);
    if (depth == depthLimit)
        return 0;
    return recurse(depth + 1) + frame[0];
}

// A page mapped over an empty file: reading it raises SIGBUS.
const volatile char *const pageBeyondFile = [] {
    std::FILE *file = std::tmpfile();
    void *mapped = mmap(nullptr, size_t(sysconf(_SC_PAGESIZE)), PROT_READ, MAP_SHARED, fileno(file), 0);
    return static_cast<const volatile char *>(mapped);
}();

} // namespace

DELIBERATE_FAULT __attribute__((noinline, noclone)) void writeNull() {
    *nullTarget = 1;
}

DELIBERATE_FAULT __attribute__((noinline, noclone)) void illegalInstruction() {
    __builtin_trap();
}

DELIBERATE_FAULT __attribute__((noinline, noclone)) void divideByZero() {
    one = one / zero;
}

DELIBERATE_FAULT __attribute__((noinline, noclone)) void readBeyondFile() {
    zero = *pageBeyondFile;
}

DELIBERATE_FAULT __attribute__((noinline, noclone)) void overflowStack() {
    recurse(0);
}

bool isInside(void (*fn)(), uint64_t address) {
    uint64_t start = uint64_t(reinterpret_cast<uintptr_t>(fn));
    return address >= start && address < start + 256;
}

} // namespace faults

std::string selfPath() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}
