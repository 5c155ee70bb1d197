// An advisory lock on a database file that keeps a second host away while one has it open.
#pragma once

#include <string>

namespace host {

class DatabaseLock {
public:
    DatabaseLock() = default;
    // Locks the file at path when it exists (a missing file needs no lock). Throws StoreError at
    // once when another host holds it.
    explicit DatabaseLock(const std::string &path);
    // Opens or creates the file at path, empty, and locks it: the file a new database is built
    // in before it is published. Throws StoreError naming published at once when another host
    // holds it (that host is building the same database).
    static DatabaseLock newFile(const std::string &path, const std::string &published);
    ~DatabaseLock();
    DatabaseLock(DatabaseLock &&other) noexcept;
    DatabaseLock &operator=(DatabaseLock &&other) noexcept;
    DatabaseLock(const DatabaseLock &) = delete;
    DatabaseLock &operator=(const DatabaseLock &) = delete;

    bool held() const { return fd_ >= 0; }

private:
    explicit DatabaseLock(int fd) : fd_(fd) {}

    int fd_ = -1;
};

// "the database PATH is open in another host"
std::string openInAnotherHost(const std::string &path);

} // namespace host
