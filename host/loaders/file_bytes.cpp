/*
 * Reads input files for the loaders, whole or as ranges fetched later. Every path goes through one
 * opening step that admits regular files alone and reports their size. A range is first checked
 * against the file's size and then only described; its bytes are fetched later by opening the path
 * again, so a file that has become too short in between is detected at that point. Failures
 * surface as LoadError with the path in the text.
 */
#include "host/loaders/loaders.hpp"
#include "host/loaders/printable_text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

struct FdCloser {
    void operator()(int *fd) const {
        ::close(*fd);
        delete fd;
    }
};
using Fd = std::unique_ptr<int, FdCloser>;

[[noreturn]] void failWithErrno(const std::string &what, const std::string &path) {
    throw LoadError(what + " " + path + ": " + std::strerror(errno));
}

// Opens a regular file; its size goes to size.
Fd openRegularFile(const std::string &path, uint64_t &size) {
    // Non-blocking: a FIFO without a writer would hold the open for ever; refused below.
    int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (raw < 0)
        failWithErrno("cannot open", path);
    // From here the descriptor has an owner, so the throws below close it.
    Fd fd(new int(raw));
    struct stat info {};
    // Asks the open descriptor rather than the path, so the answer describes the file actually
    // opened even if the path is replaced meanwhile.
    if (::fstat(raw, &info) != 0)
        failWithErrno("cannot read", path);
    if (S_ISDIR(info.st_mode))
        throw LoadError(path + " is a directory");
    if (!S_ISREG(info.st_mode))
        throw LoadError(path + " is not a regular file");
    ::fcntl(raw, F_SETFL, ::fcntl(raw, F_GETFL) & ~O_NONBLOCK);
    size = static_cast<uint64_t>(info.st_size);
    return fd;
}

// Reads up to count bytes from offset into out; returns how many, fewer when the file ends first.
size_t readInto(int fd, const std::string &path, uint64_t offset, uint8_t *out, size_t count) {
    // pread may deliver less than asked: for a count of 10 it can return 6, and the next round
    // asks for 4 at offset + 6.
    size_t done = 0;
    while (done < count) {
        ssize_t got = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failWithErrno("cannot read", path);
        if (got == 0)
            break; // shrank while we read it
        done += static_cast<size_t>(got);
    }
    return done;
}

FileBytes readAt(int fd, const std::string &path, uint64_t offset, uint64_t count) {
    FileBytes bytes(static_cast<size_t>(count));
    bytes.resize(readInto(fd, path, offset, bytes.data(), bytes.size()));
    return bytes;
}

} // namespace

FileBytes readWholeFile(const std::string &path) {
    uint64_t size = 0;
    Fd fd = openRegularFile(path, size);
    FileBytes bytes = size ? readAt(*fd, path, 0, size) : FileBytes();
    // Also catches a file that had a size when opened but was cut to nothing before the read.
    if (bytes.empty())
        throw LoadError(path + " is empty");
    return bytes;
}

FileRange checkFileRange(const std::string &path, uint64_t offset, std::optional<uint64_t> size,
                         uint64_t maxSize) {
    uint64_t fileSize = 0;
    Fd fd = openRegularFile(path, fileSize);
    if (offset > fileSize)
        throw LoadError("offset " + std::to_string(offset) + " is beyond the end of " + path + " (" +
                        std::to_string(fileSize) + " bytes)");
    uint64_t available = fileSize - offset;
    if (size && *size > available)
        throw LoadError(std::to_string(*size) + " bytes from offset " + std::to_string(offset) +
                        " run past the end of " + path + " (" + std::to_string(fileSize) + " bytes)");
    // With 100 bytes in the file, offset 40 and no size given, a maxSize of 32 yields 32 bytes and
    // a maxSize of 80 yields the 60 available. An explicit size is not held to maxSize; the caller
    // compares the two.
    return {path, offset, size ? *size : std::min(available, maxSize)};
}

void readFileRange(const FileRange &range, uint64_t at, uint8_t *out, size_t size) {
    uint64_t fileSize = 0;
    Fd fd = openRegularFile(range.path, fileSize);
    if (at + size > range.size || readInto(*fd, range.path, range.offset + at, out, size) != size)
        throw LoadError(range.path + " changed while it was read");
    // Read once: its pages need not take the machine's memory.
    if (range.readOnce)
        posix_fadvise(*fd, off_t(range.offset + at), off_t(size), POSIX_FADV_DONTNEED);
}

void loadWarning(const std::string &path, const std::string &text) {
    std::fprintf(stderr, "%s: warning: %s\n", printable(path).c_str(), printable(text).c_str());
}

} // namespace host
