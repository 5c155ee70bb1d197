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
    ~DatabaseLock();
    DatabaseLock(DatabaseLock &&other) noexcept;
    DatabaseLock &operator=(DatabaseLock &&other) noexcept;
    DatabaseLock(const DatabaseLock &) = delete;
    DatabaseLock &operator=(const DatabaseLock &) = delete;

private:
    int fd_ = -1;
};

} // namespace host
