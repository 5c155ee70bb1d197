// Which listing rows the database has: one per item, unexplored bytes grouped up to 16 a row, and
// a label row above each item (or unexplored row) that has a name.
// Only counts per chunk of addresses are kept; a chunk's row starts are found when it is shown,
// so a 100 MB segment costs a few thousand numbers.
#pragma once

#include "host/kernel/database.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace host {

struct ListingRow {
    size_t segment;
    uint64_t offset; // from the segment's start
    uint64_t size;
    ItemClass kind;     // Code, Data or Unknown
    bool label = false; // the name of the row that follows it; size 0
};

class ListingIndex {
public:
    ListingIndex() = default;
    explicit ListingIndex(const Database &db);

    uint64_t rowCount() const { return rows_; }
    std::optional<ListingRow> row(uint64_t n) const;
    // The row that holds ea (below its label); nothing when ea lies in no segment.
    std::optional<uint64_t> rowOf(ea_t ea) const;

    static constexpr uint64_t kChunkSize = 4096; // addresses; a multiple of the group size
    static constexpr uint64_t kGroupSize = 16;   // unexplored bytes per row at most

private:
    struct SegmentRows {
        uint64_t firstRow = 0;
        std::vector<uint64_t> chunkFirst; // first row of each chunk, from the segment's first
        // Commented or named unexplored bytes that start a row of their own, so that their
        // comment or name shows.
        std::vector<uint64_t> breaks;
        std::vector<uint64_t> labels; // row starts with a name
    };
    struct Chunk {
        size_t segment = SIZE_MAX;
        uint64_t chunk = 0;
        // Twice the offset from the chunk's start, plus 1 for the row itself (0: its label).
        std::vector<uint32_t> starts;
    };

    void indexSegment(size_t n);
    bool isStart(const SegmentRows &rows, const ItemFlags &flags, uint64_t offset) const;
    uint64_t rowEnd(const SegmentRows &rows, size_t segment, uint64_t offset) const;
    const Chunk &chunk(size_t segment, uint64_t chunk) const;

    const Database *db_ = nullptr;
    std::vector<SegmentRows> segments_;
    uint64_t rows_ = 0;
    mutable std::array<Chunk, 4> cache_;
    mutable size_t nextSlot_ = 0;
};

} // namespace host
