/*
 * Each call to grown() compares the file's size with the range already handed to the disk, and
 * acts only once a further 64 MiB has appeared. It then starts writeback of the new range without
 * waiting for it, and finishes and evicts the range before it.
 */
#include "host/kernel/write_behind.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

constexpr uint64_t kStep = uint64_t(64) << 20;

} // namespace

WriteBehind::WriteBehind(const std::string &path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

WriteBehind::~WriteBehind() {
    if (fd_ >= 0)
        ::close(fd_);
}

void WriteBehind::grown() {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0 || uint64_t(info.st_size) < started_ + kStep)
        return;
    uint64_t size = uint64_t(info.st_size);
    // Only hints: a failure leaves the pages to the system, as without this.
    sync_file_range(fd_, off_t(started_), off_t(size - started_), SYNC_FILE_RANGE_WRITE);
    // The wait must come before the eviction, because POSIX_FADV_DONTNEED leaves dirty pages in
    // the cache. With calls at 70 and 140 MiB, the second starts 70 to 140 and drops 0 to 70.
    if (started_ > dropped_) {
        sync_file_range(fd_, off_t(dropped_), off_t(started_ - dropped_),
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        posix_fadvise(fd_, off_t(dropped_), off_t(started_ - dropped_), POSIX_FADV_DONTNEED);
        dropped_ = started_;
    }
    started_ = size;
}

} // namespace host
