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

private:
    struct Release {
        void operator()(uchar *bytes) const;
    };
    std::unique_ptr<uchar[], Release> bytes_;
    size_t size_;
};
