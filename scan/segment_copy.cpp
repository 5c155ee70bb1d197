#include "scan/segment_copy.hpp"

#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace {

// Large copies sit on 2 MB boundaries and ask for huge pages: filling them then costs one page
// fault per 2 MB instead of one per 4 KB.
constexpr size_t HUGE_PAGE = size_t(2) << 20;

uchar *allocate(size_t size) {
    if (size < HUGE_PAGE)
        return static_cast<uchar *>(std::malloc(size ? size : 1));
    void *bytes = nullptr;
    if (posix_memalign(&bytes, HUGE_PAGE, size) != 0)
        return nullptr;
    // Whole huge pages only: the tail keeps small pages, so no memory is held past the end.
    madvise(bytes, size & ~(HUGE_PAGE - 1), MADV_HUGEPAGE); // only advice: small pages serve too
    return static_cast<uchar *>(bytes);
}

} // namespace

SegmentCopy::SegmentCopy(size_t size) : bytes_(allocate(size)), size_(size) {
    if (!bytes_)
        throw std::bad_alloc();
}

void SegmentCopy::release() {
    bytes_.reset();
    size_ = 0;
}

void SegmentCopy::Release::operator()(uchar *bytes) const {
    std::free(bytes);
}
