/*
 * Estimates how many bytes the process can still allocate: the machine's available memory from
 * /proc, lowered to what the address-space limit leaves when one is set. A source that cannot be
 * read is left out, and 0 comes back when none gave a figure.
 */
#include "platform/memory.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace platform {

namespace {

// The value of a "Name:   1234 kB" line of a /proc file, in bytes.
bool readKilobytes(const char *path, const char *name, uint64_t &bytes) {
    FILE *file = std::fopen(path, "re");
    if (!file)
        return false;
    char line[256];
    size_t length = std::strlen(name);
    bool found = false;
    unsigned long long kilobytes = 0;
    while (!found && std::fgets(line, sizeof line, file))
        found = std::strncmp(line, name, length) == 0 && std::sscanf(line + length, " %llu", &kilobytes) == 1;
    std::fclose(file);
    bytes = uint64_t(kilobytes) * 1024;
    return found;
}

} // namespace

uint64_t availableMemoryBytes() {
    uint64_t available = UINT64_MAX, machine = 0, used = 0;
    if (readKilobytes("/proc/meminfo", "MemAvailable:", machine))
        available = machine;
    struct rlimit limit {};
    // With a limit of 4 GiB and 1 GiB mapped, at most 3 GiB is left; usage at or above the limit
    // gives 0 instead of wrapping around.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        readKilobytes("/proc/self/status", "VmSize:", used))
        available =
            std::min<uint64_t>(available, uint64_t(limit.rlim_cur) > used ? limit.rlim_cur - used : 0);
    return available == UINT64_MAX ? 0 : available;
}

} // namespace platform
