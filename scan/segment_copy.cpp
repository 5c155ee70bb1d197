#include "scan/segment_copy.hpp"

#include "sdk/bytes.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace {

size_t pageSize() {
    static const size_t size = size_t(sysconf(_SC_PAGESIZE));
    return size;
}

size_t pagesUp(size_t size) {
    return (size + pageSize() - 1) / pageSize() * pageSize();
}

// Small pages on purpose: where a virtual machine hands idle memory back to its host, a fresh
// huge page costs about ten times what as many small ones do, and a copy's pages are fresh at
// every scan's start.
uchar *mapFresh(size_t size) {
    // No reservation: only the pages written cost memory, and those are checked before the copy.
    void *mapped = mmap(nullptr, pagesUp(size), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return mapped == MAP_FAILED ? nullptr : static_cast<uchar *>(mapped);
}

} // namespace

// A mapping is zero until written, and handed back to the system whole.
CopyBuffer::CopyBuffer(size_t capacity)
    : bytes_(capacity >= MAPPED ? mapFresh(capacity)
                                : static_cast<uchar *>(std::malloc(capacity ? capacity : 1))),
      capacity_(capacity), mapped_(capacity >= MAPPED), written_(mapped_ ? 0 : capacity) {
    if (!bytes_)
        throw std::bad_alloc();
}

CopyBuffer::~CopyBuffer() {
    free();
}

CopyBuffer::CopyBuffer(CopyBuffer &&other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, false)), written_(std::exchange(other.written_, 0)) {}

CopyBuffer &CopyBuffer::operator=(CopyBuffer &&other) noexcept {
    if (this != &other) {
        free();
        bytes_ = std::exchange(other.bytes_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
        mapped_ = std::exchange(other.mapped_, false);
        written_ = std::exchange(other.written_, 0);
    }
    return *this;
}

void CopyBuffer::free() {
    if (!bytes_)
        return;
    if (mapped_)
        munmap(bytes_, pagesUp(capacity_));
    else
        std::free(bytes_);
    bytes_ = nullptr;
    capacity_ = written_ = 0;
}

void CopyBuffer::grow(size_t capacity) {
    if (capacity <= capacity_)
        return;
    if (mapped_) {
        // The pages already touched move along; only the new ones are fresh.
        void *moved = mremap(bytes_, pagesUp(capacity_), pagesUp(capacity), MREMAP_MAYMOVE);
        if (moved == MAP_FAILED)
            throw std::bad_alloc();
        bytes_ = static_cast<uchar *>(moved);
        capacity_ = capacity;
        return;
    }
    *this = CopyBuffer(capacity); // heap blocks are small: a new one costs little
}

void CopyBuffer::markWritten(size_t end) {
    written_ = std::max(written_, std::min(end, capacity_));
}

void CopyBuffer::zero(size_t from, size_t to) {
    to = std::min(to, written_); // the rest was never written
    if (from >= to)
        return;
    size_t start = pagesUp(from), end = to / pageSize() * pageSize();
    if (mapped_ && end > start && end - start >= MAPPED) {
        std::memset(bytes_ + from, 0, start - from);
        madvise(bytes_ + start, end - start, MADV_DONTNEED); // anonymous memory: reads as 0 again
        std::memset(bytes_ + end, 0, to - end);
        return;
    }
    std::memset(bytes_ + from, 0, to - from);
}

SegmentCopy::SegmentCopy(size_t size) : buffer_(size), size_(size) {}

SegmentCopy::SegmentCopy(CopyBuffer buffer, size_t size) : buffer_(std::move(buffer)), size_(size) {
    if (!buffer_)
        buffer_ = CopyBuffer(size);
    buffer_.grow(size);
}

void SegmentCopy::fill(ea_t start) {
    ea_t end = start + ea_t(size_);
    for (ea_t ea = start; ea < end;) {
        size_t at = size_t(ea - start);
        ea_t runEnd;
        if (is_loaded(ea)) {
            runEnd = ea + std::min<ea_t>(end - ea, LOADED_BLOCK);
            // The blocks that follow loaded in one read, which the host may share among threads.
            while (runEnd < end && is_loaded(runEnd))
                runEnd += std::min<ea_t>(end - runEnd, LOADED_BLOCK);
            get_bytes(buffer_.data() + at, ssize_t(runEnd - ea), ea, GMB_READALL);
            buffer_.markWritten(size_t(runEnd - start));
        } else {
            runEnd = std::min(find_byte(ea, end - ea, 0, BIN_SEARCH_INITED), end);
            uchar value = get_db_byte(ea);
            if (value == 0) {
                buffer_.zero(at, size_t(runEnd - start));
            } else {
                std::memset(buffer_.data() + at, value, size_t(runEnd - ea));
                buffer_.markWritten(size_t(runEnd - start));
            }
        }
        ea = runEnd;
    }
}

void SegmentCopy::release() {
    buffer_ = CopyBuffer();
    size_ = 0;
}

CopyBuffer SegmentCopy::takeBuffer() {
    size_ = 0;
    return std::move(buffer_);
}
