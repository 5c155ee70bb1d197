// The bytes of one segment as the file gave them: in memory or in a range of the input file while
// a database is being built, read from the database file once it is open from there. Bytes past
// the stored ones read as 0.
#pragma once

#include "host/kernel/chunk_reader.hpp"
#include "host/loaders/image.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace host {

class SegmentBytes {
public:
    SegmentBytes() = default;
    explicit SegmentBytes(std::vector<uint8_t> bytes);
    explicit SegmentBytes(FileRange file);
    SegmentBytes(std::shared_ptr<ChunkReader> reader, size_t segment);

    uint64_t stored() const { return stored_; }
    bool empty() const { return stored_ == 0; }
    uint8_t at(uint64_t offset) const;
    // Copies [offset, offset + size) to out.
    void read(uint64_t offset, void *out, size_t size) const;

private:
    std::vector<uint8_t> memory_;
    FileRange file_;
    std::shared_ptr<ChunkReader> reader_;
    size_t segment_ = 0;
    uint64_t stored_ = 0;
};

} // namespace host
