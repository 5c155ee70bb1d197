// Linux counterparts of the system services: clock, debug output, module path,
// processors, error texts, aligned memory and file opening.
#include "platform/system.hpp"

#include "platform/paths.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The upper 16 bits tell a wrapped error code from a plain one; the lower 16 hold the error
// number.
constexpr uint32_t WIN32_FACILITY_MASK = 0xFFFF0000u;
constexpr uint32_t WIN32_FACILITY = 0x80070000u;

// One row of the table that systemErrorText searches before it asks the C library.
struct OwnResultText {
    uint32_t code;
    const char *text;
};

// Result codes the plug-in produces itself, which the C library has no text for.
constexpr OwnResultText ownResultTexts[] = {
    {0x80004005u, "Unspecified error"},                                                  // E_FAIL
    {0x8000000Au, "The data necessary to complete this operation is not yet available"}, // E_PENDING
    {uint32_t(NOT_REGULAR_FILE), "Not a regular file"},
};

// write may take only part of the text, so the loop moves on by what was taken and retries after a
// signal. Any other error drops the rest silently, since there is no place to report it.
void writeAll(int fd, const char *text, size_t size) {
    while (size > 0) {
        ssize_t written = write(fd, text, size);
        if (written < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too; retrying it could loop forever.
        if (written <= 0)
            return;
        text += written;
        size -= size_t(written);
    }
}

void copyText(const char *text, char *out, size_t size) {
    // size must be at least 1, or size - 1 wraps around; systemErrorText checks this first. Longer
    // text is cut to leave room for the terminator.
    size_t length = std::min(std::strlen(text), size - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// UTF-16 to UTF-8; false on an unpaired surrogate.
bool toUtf8(const char16_t *text, std::string &out) {
    for (; *text; ++text) {
        uint32_t unit = *text;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // Reading one unit ahead stays inside the string: at worst it is the terminator, which
            // is no low surrogate and ends in false.
            uint32_t low = text[1];
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            // Skips the low half; the loop's own increment then passes the high one.
            ++text;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
        // The value picks the shortest encoding, one to four bytes, with six bits in each
        // continuation byte.
        if (unit < 0x80) {
            out += char(unit);
        } else if (unit < 0x800) {
            out += char(0xC0 | (unit >> 6));
            out += char(0x80 | (unit & 0x3F));
        } else if (unit < 0x10000) {
            out += char(0xE0 | (unit >> 12));
            out += char(0x80 | ((unit >> 6) & 0x3F));
            out += char(0x80 | (unit & 0x3F));
        } else {
            out += char(0xF0 | (unit >> 18));
            out += char(0x80 | ((unit >> 12) & 0x3F));
            out += char(0x80 | ((unit >> 6) & 0x3F));
            out += char(0x80 | (unit & 0x3F));
        }
    }
    return true;
}

} // namespace

// Nanoseconds, so counterFrequency must stay at 1,000,000,000. The monotonic clock does not jump
// when the system time is set, which keeps differences usable as durations.
int64_t counterTicks() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t counterFrequency() {
    return 1000000000;
}

void debugOutput(const char *text) {
    writeAll(STDERR_FILENO, text, std::strlen(text));
}

std::string modulePathOf(const void *addressInModule) {
    Dl_info info{};
    link_map *module = nullptr;
    // dladdr1 returns 0 on failure, unlike most calls here. The link map is asked for because its
    // name is the one the empty-name test below relies on.
    if (!dladdr1(addressInModule, &info, reinterpret_cast<void **>(&module), RTLD_DL_LINKMAP) || !module)
        return {};
    std::string path = module->l_name;
    if (path.empty()) { // the main program, whose name the linker keeps only as typed
        char self[PATH_MAX];
        // readlink writes no terminator, so the returned length alone marks the end of the path.
        ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0)
            return {};
        path.assign(self, size_t(length));
    }
    // A relative name is joined to the working directory as it is at this call.
    if (isRelativePath(path.c_str())) {
        char absolute[PATH_MAX];
        if (!fullPath(absolute, sizeof absolute, path.c_str()))
            return {};
        path = absolute;
    }
    return path;
}

// The affinity call fails when the kernel's mask is larger than cpu_set_t; the count of online
// processors then stands in, and 1 if that is unknown as well.
unsigned logicalProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0)
            return unsigned(count);
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? unsigned(online) : 1;
}

uint64_t availableMemory() {
    FILE *info = std::fopen("/proc/meminfo", "re");
    if (!info)
        return UINT64_MAX; // nothing known: nothing refused
    uint64_t available = 0, swapFree = 0;
    char line[128];
    unsigned long long kb = 0;
    while (std::fgets(line, sizeof line, info)) {
        // A line with another label matches no number and leaves kb alone. The file counts in
        // units of 1024 bytes.
        if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1)
            available = kb * 1024;
        else if (std::sscanf(line, "SwapFree: %llu kB", &kb) == 1)
            swapFree = kb * 1024;
    }
    std::fclose(info);
    // Without a MemAvailable value the swap figure alone would mislead, so the answer is again
    // "unknown".
    return available ? available + swapFree : UINT64_MAX;
}

uint64_t addressSpaceLeft() {
    rlimit limit{};
    // A failed query is treated like no limit.
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return UINT64_MAX;
    unsigned long long pages = 0;
    FILE *statm = std::fopen("/proc/self/statm", "re");
    if (statm) {
        // The first field is the total mapped size in pages. If it cannot be read, usage counts as
        // 0 and the whole limit is returned.
        if (std::fscanf(statm, "%llu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    uint64_t used = pages * uint64_t(sysconf(_SC_PAGESIZE));
    // Compared before subtracting, since the unsigned difference would wrap to a huge value once
    // usage exceeds the limit.
    return limit.rlim_cur > used ? uint64_t(limit.rlim_cur) - used : 0;
}

bool systemErrorText(uint32_t code, char *out, size_t size) {
    if (size == 0)
        return false;
    // The own codes come first: NOT_REGULAR_FILE is below 0x10000 and would otherwise be looked up
    // as an errno.
    for (const OwnResultText &own : ownResultTexts) {
        if (own.code == code) {
            copyText(own.text, out, size);
            return true;
        }
    }
    uint32_t error = code;
    // 0x80070002 becomes errno 2, a missing file. A plain code up to 0xFFFF is used as it is;
    // larger ones have no text.
    if ((code & WIN32_FACILITY_MASK) == WIN32_FACILITY)
        error = code & 0xFFFFu;
    else if (code > 0xFFFFu)
        return false;
    char buffer[256];
    // This is the GNU form, which may return a static string and leave buffer unused, so only the
    // returned pointer counts.
    const char *text = strerror_r(int(error), buffer, sizeof buffer);
    // The library makes up a text for numbers it does not know; that is reported as no text,
    // leaving the wording to the caller.
    if (!text || std::strncmp(text, "Unknown error", 13) == 0)
        return false;
    copyText(text, out, size);
    return true;
}

void *alignedAlloc(size_t size, size_t alignment) {
    // posix_memalign rejects alignments smaller than a pointer.
    if (alignment < sizeof(void *))
        alignment = sizeof(void *);
    void *memory = nullptr;
    // Zero bytes are requested as one, so that null can only mean failure.
    if (posix_memalign(&memory, alignment, size ? size : 1) != 0)
        return nullptr;
    return memory;
}

void alignedFree(void *ptr) {
    std::free(ptr);
}

FILE *openForSequentialRead(const char16_t *path) {
    std::string utf8;
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
    if (!toUtf8(path, utf8)) {
        errno = EILSEQ;
        return nullptr;
    }
    // Non-blocking, so that a FIFO without a writer cannot hold the open; checked before reading.
    int fd = ::open(utf8.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat status {};
    // fstat comes first because the type tests need a filled status. The first reason found
    // becomes errno; 0 lets the open go on.
    int refused = fstat(fd, &status) != 0    ? errno
                  : S_ISDIR(status.st_mode)  ? EISDIR // a folder cannot be read: refused as elsewhere
                  : !S_ISREG(status.st_mode) ? NOT_REGULAR_FILE
                                             : 0;
    FILE *file = refused ? nullptr : fdopen(fd, "rb");
    if (!file) {
        // Saved before close, which may change errno. The descriptor is closed by hand because no
        // FILE has taken it over.
        int error = refused ? refused : errno;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    // Non-blocking mode served the open alone; reads through the returned FILE use the normal
    // mode.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Offset 0 and length 0 cover the whole file. The result is ignored because this is merely a
    // hint.
    posix_fadvise(fileno(file), 0, 0, POSIX_FADV_SEQUENTIAL);
    return file;
}

} // namespace platform
