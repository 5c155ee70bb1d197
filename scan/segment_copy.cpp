#include "scan/segment_copy.hpp"

#include "sdk/bytes.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Large copies are mapped afresh, which makes them zero until written, sit on 2 MB boundaries and
// ask for huge pages: filling them then costs one page fault per 2 MB instead of one per 4 KB.
constexpr size_t HUGE_PAGE = size_t(2) << 20;

// A mapping of size bytes that starts on a huge-page boundary; what lies around it is given back.
uchar *mapAligned(size_t size) {
    if (size > SIZE_MAX - HUGE_PAGE)
        return nullptr;
    size_t span = size + HUGE_PAGE;
    // No reservation: only the pages written cost memory, and those are checked before the copy.
    void *mapped =
        mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto *base = static_cast<uchar *>(mapped);
    size_t lead = (HUGE_PAGE - reinterpret_cast<uintptr_t>(base) % HUGE_PAGE) % HUGE_PAGE;
    if (lead)
        munmap(base, lead);
    size_t pageSize = size_t(sysconf(_SC_PAGESIZE));
    size_t used = (size + pageSize - 1) / pageSize * pageSize;
    if (span - lead > used)
        munmap(base + lead + used, span - lead - used);
    // Whole huge pages only: the tail keeps small pages, so no memory is held past the end.
    madvise(base + lead, size & ~(HUGE_PAGE - 1), MADV_HUGEPAGE); // only advice: small pages serve too
    return base + lead;
}

} // namespace

SegmentCopy::SegmentCopy(size_t size)
    : bytes_(size >= HUGE_PAGE ? mapAligned(size) : static_cast<uchar *>(std::malloc(size ? size : 1)),
             Release{size, size >= HUGE_PAGE}),
      size_(size) {
    if (!bytes_)
        throw std::bad_alloc();
}

void SegmentCopy::fill(ea_t start) {
    bool fresh = bytes_.get_deleter().mapped;
    ea_t end = start + ea_t(size_);
    for (ea_t ea = start; ea < end;) {
        uchar *to = bytes_.get() + (ea - start);
        ea_t runEnd;
        if (is_loaded(ea)) {
            runEnd = ea + std::min<ea_t>(end - ea, LOADED_BLOCK);
            get_bytes(to, ssize_t(runEnd - ea), ea, GMB_READALL);
        } else {
            runEnd = std::min(find_byte(ea, end - ea, 0, BIN_SEARCH_INITED), end);
            uchar value = get_db_byte(ea);
            if (value != 0 || !fresh)
                std::memset(to, value, size_t(runEnd - ea));
        }
        ea = runEnd;
    }
}

void SegmentCopy::release() {
    bytes_.reset();
    size_ = 0;
}

void SegmentCopy::Release::operator()(uchar *bytes) const {
    if (mapped)
        munmap(bytes, size);
    else
        std::free(bytes);
}
