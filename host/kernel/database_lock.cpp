#include "host/kernel/database_lock.hpp"

#include "host/kernel/sqlite_handle.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace host {

namespace {

enum class Claim { Locked, Busy, Moved, Unlockable };

// Locks the open file, and checks that it is still the one at path: a file replaced or removed
// between the open and the lock is not the database any more.
Claim claim(int fd, const std::string &path) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? Claim::Busy : Claim::Unlockable;
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino)
        return Claim::Moved;
    return Claim::Locked;
}

constexpr int kAttempts = 8; // a file renamed over that often meanwhile is another host's doing

} // namespace

std::string openInAnotherHost(const std::string &path) {
    return "the database " + path + " is open in another host";
}

DatabaseLock::DatabaseLock(const std::string &path) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Non-blocking: whatever sits at path, opening it never waits.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0)
            return; // no file yet, or none we can read: opening the database says why
        switch (claim(fd_, path)) {
        case Claim::Locked:
            return;
        case Claim::Unlockable:
            return; // a file system without such locks: SQLite's own locking still keeps the file sound
        case Claim::Busy:
            ::close(fd_);
            fd_ = -1;
            throw StoreError(openInAnotherHost(path));
        case Claim::Moved:
            ::close(fd_);
            fd_ = -1;
            break;
        }
    }
    throw StoreError(openInAnotherHost(path));
}

DatabaseLock DatabaseLock::newFile(const std::string &path, const std::string &published) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
        if (fd < 0)
            throw StoreError("cannot write the database " + published + ": " + std::strerror(errno));
        DatabaseLock lock(fd);
        switch (claim(fd, path)) {
        case Claim::Locked:
        case Claim::Unlockable:
            // Ours alone now: what a host killed while building left in it goes.
            if (::ftruncate(fd, 0) != 0)
                throw StoreError("cannot write the database " + published + ": " + std::strerror(errno));
            ::unlink((path + "-journal").c_str());
            return lock;
        case Claim::Busy:
            throw StoreError(openInAnotherHost(published));
        case Claim::Moved:
            break; // published by its builder meanwhile, or removed: try the name again
        }
    }
    throw StoreError(openInAnotherHost(published));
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
