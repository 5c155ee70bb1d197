// The bytes of one segment copied out of the database for a scan: allocated once at their full
// size and never initialised before the copy fills them.
#pragma once

#include "sdk/types.hpp"

#include <cstddef>
#include <memory>

class SegmentCopy {
public:
    // Throws std::bad_alloc when the memory cannot be had.
    explicit SegmentCopy(size_t size);

    uchar *data() { return bytes_.get(); }
    const uchar *data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    // Frees the bytes at once; the copy is empty afterwards.
    void release();

    // Copies the database's bytes from start on. Ranges the database holds no bytes for get the
    // host's value for them; where that is 0 in fresh memory (already zero) their pages are left
    // untouched, so a large uninitialised segment costs neither time nor memory.
    void fill(ea_t start);
    // Loaded bytes are read this many at a time; a block may end with a few unloaded ones.
    static constexpr ea_t LOADED_BLOCK = ea_t(1) << 20;

private:
    struct Release {
        size_t size = 0;
        bool mapped = false;
        void operator()(uchar *bytes) const;
    };
    std::unique_ptr<uchar[], Release> bytes_;
    size_t size_;
};
