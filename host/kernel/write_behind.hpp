// Keeps the page cache that writing a new database fills small. The system would hold every
// written page in memory until it needs the room, so a load of 4 GB would take 4 GB of fresh
// memory beside the loaded bytes; a virtual machine backs fresh memory slowly, and the load
// then grows far faster than its bytes. Here what was written is pushed to the disk in the
// background and dropped from memory once it is there.
#pragma once

#include <cstdint>
#include <string>

namespace host {

class WriteBehind {
public:
    // Watches the file at path through a descriptor of its own; does nothing when it cannot.
    explicit WriteBehind(const std::string &path);
    ~WriteBehind();
    WriteBehind(const WriteBehind &) = delete;
    WriteBehind &operator=(const WriteBehind &) = delete;

    // Called as the file grows: each further step of bytes starts on its way to the disk, and
    // the step before it, on the disk by then, leaves the cache.
    void grown();

private:
    int fd_ = -1;
    uint64_t started_ = 0; // bytes below this are on their way to the disk
    uint64_t dropped_ = 0; // bytes below this have left the cache
};

} // namespace host
