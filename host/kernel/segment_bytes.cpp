/*
 * Serves a segment's bytes from memory, from a range of a file or through a chunk reader. The
 * constructor used picks the source and fixes how many bytes are stored; at and read go by that
 * count and give zeros past it.
 */
#include "host/kernel/segment_bytes.hpp"

#include "host/loaders/loaders.hpp"

#include <algorithm>
#include <cstring>

namespace host {

// Members are initialised in the order they are declared, so each source must be declared before
// stored_, which is computed from the source after the move.
SegmentBytes::SegmentBytes(std::vector<uint8_t> bytes) : memory_(std::move(bytes)), stored_(memory_.size()) {}

SegmentBytes::SegmentBytes(FileRange file) : file_(std::move(file)), stored_(file_.size) {}

SegmentBytes::SegmentBytes(std::shared_ptr<ChunkReader> reader, size_t segment)
    : reader_(std::move(reader)), segment_(segment), stored_(reader_->stored(segment)) {}

uint8_t SegmentBytes::at(uint64_t offset) const {
    if (offset >= stored_)
        return 0;
    if (file_.size) {
        uint8_t byte = 0;
        readFileRange(file_, offset, &byte, 1);
        return byte;
    }
    return reader_ ? reader_->byte(segment_, offset) : memory_[size_t(offset)];
}

void SegmentBytes::read(uint64_t offset, void *out, size_t size) const {
    auto *to = static_cast<uint8_t *>(out);
    // With 100 bytes stored, reading 20 at offset 90 takes 10 from the source and zeroes 10. The
    // test comes first because stored_ - offset would wrap for an offset past the end.
    size_t have = offset < stored_ ? size_t(std::min<uint64_t>(size, stored_ - offset)) : 0;
    if (have && reader_)
        reader_->read(segment_, offset, to, have);
    else if (have && file_.size)
        readFileRange(file_, offset, to, have);
    else if (have)
        std::memcpy(to, memory_.data() + offset, have);
    std::memset(to + have, 0, size - have);
}

} // namespace host
