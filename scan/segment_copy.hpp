// The bytes of one segment copied out of the database for a scan, and the memory that holds them:
// never initialised before the copy fills it, and reused from copy to copy within one scan.
#pragma once

#include "sdk/types.hpp"

#include <cstddef>

// Memory for copies: large blocks are mappings of their own (zero until written, given back
// whole), small ones come from the heap.
class CopyBuffer {
public:
    // Memory for at least this many bytes is a mapping of its own.
    static constexpr size_t MAPPED = size_t(2) << 20;

    CopyBuffer() = default;
    // Throws std::bad_alloc when the memory cannot be had.
    explicit CopyBuffer(size_t capacity);
    ~CopyBuffer();
    CopyBuffer(CopyBuffer &&other) noexcept;
    CopyBuffer &operator=(CopyBuffer &&other) noexcept;
    CopyBuffer(const CopyBuffer &) = delete;
    CopyBuffer &operator=(const CopyBuffer &) = delete;

    uchar *data() const { return bytes_; }
    size_t capacity() const { return capacity_; }
    explicit operator bool() const { return bytes_ != nullptr; }

    // Makes room for at least capacity bytes, keeping the pages already touched where it can.
    void grow(size_t capacity);
    // Records that [0, end) may hold bytes of an earlier copy.
    void markWritten(size_t end);
    // Makes [from, to) read as 0. Pages never written are left untouched; large runs written
    // before are handed back to the system rather than filled, so they cost no memory either.
    void zero(size_t from, size_t to);

private:
    void free();

    uchar *bytes_ = nullptr;
    size_t capacity_ = 0;
    bool mapped_ = false;
    size_t written_ = 0; // bytes past this were never written: a mapping's fresh pages read as 0
};

class SegmentCopy {
public:
    SegmentCopy() = default;
    // A copy of size bytes in new memory. Throws std::bad_alloc when it cannot be had.
    explicit SegmentCopy(size_t size);
    // A copy of size bytes in buffer, which is grown when it is smaller.
    SegmentCopy(CopyBuffer buffer, size_t size);

    uchar *data() { return buffer_.data(); }
    const uchar *data() const { return buffer_.data(); }
    size_t size() const { return size_; }
    // Frees the bytes at once; the copy is empty afterwards.
    void release();
    // Hands the memory on for another copy; the copy is empty afterwards.
    CopyBuffer takeBuffer();

    // Copies the database's bytes from start on. Ranges the database holds no bytes for get the
    // host's value for them; where that is 0 in memory never written, their pages are left
    // untouched, so a large uninitialised segment costs neither time nor memory.
    void fill(ea_t start);
    // Loaded bytes are read this many at a time; a block may end with a few unloaded ones.
    static constexpr ea_t LOADED_BLOCK = ea_t(1) << 20;

private:
    CopyBuffer buffer_;
    size_t size_ = 0;
};
