#include "host/kernel/database_lock.hpp"

#include "host/kernel/sqlite_handle.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace host {

DatabaseLock::DatabaseLock(const std::string &path) {
    // Non-blocking: whatever sits at path, opening it never waits.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        return; // no file yet, or none we can read: opening the database says why
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
        return;
    if (errno != EWOULDBLOCK)
        return; // a file system without such locks: SQLite's own locking still keeps the file sound
    ::close(fd_);
    fd_ = -1;
    throw StoreError("the database " + path + " is open in another host");
}

DatabaseLock::~DatabaseLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

DatabaseLock::DatabaseLock(DatabaseLock &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DatabaseLock &DatabaseLock::operator=(DatabaseLock &&other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

} // namespace host
