/*
 * Numbers the rows of a listing across segments and converts between row numbers and addresses
 * without storing every row. Construction records for each segment its first row, the extra row
 * starts and labels, and a running row count per chunk. A lookup finds the segment and chunk by
 * binary search, then expands that one chunk into row starts, which a small cache keeps. Rows are
 * counted by table in countStarts() but listed byte by byte through isStart(), so both must apply
 * the same rule or later row numbers shift.
 */
#include "host/ui/listing_index.hpp"

#include <algorithm>

namespace host {

namespace {

bool isItemHead(ItemClass c) {
    return c == ItemClass::Code || c == ItemClass::Data;
}

// A row starts at every item head and at unexplored bytes that begin a group or follow an item.
bool startsByFlags(const ItemFlags &flags, uint64_t offset) {
    ItemClass c = flags.at(offset);
    if (c != ItemClass::Unknown)
        return isItemHead(c);
    // Groups are counted from the segment's start. Offset 0 meets the first test, so offset - 1
    // can't wrap below zero.
    return offset % ListingIndex::kGroupSize == 0 || flags.at(offset - 1) != ItemClass::Unknown;
}

// Row starts among the four bytes of one packed flags byte, by the class of the byte before them
// (unexplored or not) and whether the first of them begins a group of 16.
struct StartCounts {
    // Indexed by the packed byte, then whether the byte before is unexplored, then whether a group
    // begins here. Four unexplored bytes after an unexplored one count 1 at a group start and 0
    // elsewhere; after an item they count 1 either way.
    uint8_t counts[256][2][2];

    StartCounts() {
        for (unsigned b = 0; b < 256; ++b)
            for (int prevUnknown = 0; prevUnknown < 2; ++prevUnknown)
                for (int aligned = 0; aligned < 2; ++aligned) {
                    uint8_t n = 0;
                    bool before = prevUnknown;
                    for (unsigned i = 0; i < 4; ++i) {
                        // The lowest two bits belong to the first of the four bytes.
                        auto c = ItemClass((b >> (2 * i)) & 3);
                        bool unknown = c == ItemClass::Unknown;
                        // Only the first byte can begin a group, because blocks start at multiples
                        // of 4 and so do groups. An unexplored byte meeting both conditions still
                        // counts once.
                        if (isItemHead(c) || (unknown && ((i == 0 && aligned) || !before)))
                            ++n;
                        before = unknown;
                    }
                    counts[b][prevUnknown][aligned] = n;
                }
    }
};

// Row starts in [from, to) of a segment, without the breaks; from is a multiple of the chunk size.
uint64_t countStarts(const ItemFlags &flags, uint64_t from, uint64_t to) {
    const std::vector<uint8_t> &bits = flags.packed();
    // Without flags everything is unexplored and only group starts count, the last group possibly
    // partial: 40 bytes give (40 + 15) / 16 = 3 rows.
    if (bits.empty())
        return (to - from + ListingIndex::kGroupSize - 1) / ListingIndex::kGroupSize;
    static const StartCounts table;
    uint64_t n = 0;
    // The flags end after the last item: past it every byte is unknown.
    uint64_t known = std::max(from, std::min<uint64_t>(to, uint64_t(bits.size()) * 4));
    // The table takes whole packed bytes; the remaining offsets go one at a time. From 0 with
    // known at 10, whole is 8, and offsets 8 and 9 are tested singly.
    uint64_t whole = from + (known - from) / 4 * 4;
    for (uint64_t o = from; o < whole; o += 4) {
        bool prevUnknown = o == 0 || flags.at(o - 1) == ItemClass::Unknown;
        n += table.counts[bits[o >> 2]][prevUnknown][o % ListingIndex::kGroupSize == 0];
    }
    for (uint64_t o = whole; o < known; ++o)
        n += startsByFlags(flags, o);
    // Past the flags, rows begin at group starts, plus one at known itself when an item ends there
    // off a group boundary. With known 20 and to 50 the groups give 4 - 2 = 2 (offsets 32 and 48),
    // and an item ending at 20 adds a third.
    if (known < to) {
        constexpr uint64_t kGroup = ListingIndex::kGroupSize;
        n += (to + kGroup - 1) / kGroup - (known + kGroup - 1) / kGroup; // the group starts
        n += known % kGroup != 0 && startsByFlags(flags, known);         // the end of the last item
    }
    return n;
}

} // namespace

ListingIndex::ListingIndex(const Database &db) : db_(&db) {
    segments_.resize(db.segmentCount());
    // Segments must be indexed in order, because each takes its first row from the running total
    // in rows_.
    for (size_t n = 0; n < db.segmentCount(); ++n)
        indexSegment(n);
}

void ListingIndex::indexSegment(size_t n) {
    const Segment &s = db_->segment(n);
    SegmentRows &rows = segments_[n];
    rows.firstRow = rows_;
    uint64_t size = s.flags.size();

    // A comment or name on an unexplored byte in the middle of a row splits the row there. Offsets
    // that already start a row by their flags are left out, as countStarts() counts those.
    for (bool repeatable : {false, true}) {
        const CommentMap &comments = db_->comments(repeatable);
        for (auto it = comments.lower_bound(s.seg.start_ea); it != comments.end() && s.seg.contains(it->ea);
             ++it) {
            uint64_t o = it->ea - s.seg.start_ea;
            if (o < size && s.flags.at(o) == ItemClass::Unknown && !startsByFlags(s.flags, o))
                rows.breaks.push_back(o);
        }
    }
    const NameMap &names = db_->names();
    auto firstName = names.lower_bound(s.seg.start_ea);
    for (auto it = firstName; it != names.end() && s.seg.contains(it->first); ++it) {
        uint64_t o = it->first - s.seg.start_ea;
        if (o < size && s.flags.at(o) == ItemClass::Unknown && !startsByFlags(s.flags, o))
            rows.breaks.push_back(o);
    }
    std::sort(rows.breaks.begin(), rows.breaks.end());
    // One offset can carry both kinds of comment and a name, yet it adds a single row. The sorted
    // order is also what the binary searches below rely on.
    rows.breaks.erase(std::unique(rows.breaks.begin(), rows.breaks.end()), rows.breaks.end());
    // A name inside an item has no label of its own.
    for (auto it = firstName; it != names.end() && s.seg.contains(it->first); ++it) {
        uint64_t o = it->first - s.seg.start_ea;
        if (o < size && isStart(rows, s.flags, o))
            rows.labels.push_back(o);
    }
    // Every function starts with a label, named or not.
    const FunctionMap &functions = db_->functions();
    // Names come in address order, so the labels need sorting only if nameless functions are
    // appended behind them. Taking just the nameless ones keeps an offset from being listed twice.
    size_t named = rows.labels.size();
    for (auto it = functions.lower_bound(s.seg.start_ea); it != functions.end() && s.seg.contains(it->first);
         ++it) {
        uint64_t o = it->first - s.seg.start_ea;
        if (o < size && startsByFlags(s.flags, o) && !db_->nameAt(it->first))
            rows.labels.push_back(o);
    }
    if (rows.labels.size() != named)
        std::sort(rows.labels.begin(), rows.labels.end());

    uint64_t inSegment = 0;
    auto nextBreak = rows.breaks.begin();
    auto nextLabel = rows.labels.begin();
    for (uint64_t from = 0; from < size; from += kChunkSize) {
        uint64_t to = std::min(size, from + kChunkSize);
        // Stored before the chunk's own rows are added, so it holds the rows ahead of the chunk. A
        // chunk with 100 starts, 2 breaks and 3 labels puts the next entry 105 higher.
        rows.chunkFirst.push_back(inSegment);
        inSegment += countStarts(s.flags, from, to);
        auto past = std::lower_bound(nextBreak, rows.breaks.end(), to);
        inSegment += uint64_t(past - nextBreak);
        nextBreak = past;
        auto pastLabel = std::lower_bound(nextLabel, rows.labels.end(), to);
        inSegment += uint64_t(pastLabel - nextLabel);
        nextLabel = pastLabel;
    }
    rows_ += inSegment;
}

bool ListingIndex::isStart(const SegmentRows &rows, const ItemFlags &flags, uint64_t offset) const {
    // The class is tested again for breaks because flags may have changed since the index was
    // built; a break now inside an item starts no row.
    return startsByFlags(flags, offset) ||
           (flags.at(offset) == ItemClass::Unknown &&
            std::binary_search(rows.breaks.begin(), rows.breaks.end(), offset));
}

uint64_t ListingIndex::rowEnd(const SegmentRows &rows, size_t segment, uint64_t offset) const {
    const ItemFlags &flags = db_->segment(segment).flags;
    if (flags.at(offset) != ItemClass::Unknown)
        return flags.endOf(offset);
    // An unexplored row ends at the nearest of the group's end, the segment's end, the next break
    // and the next item. From offset 18 that is 32, or 25 with a break there, or 21 if an item
    // begins there.
    uint64_t end = std::min(flags.size(), (offset / kGroupSize + 1) * kGroupSize);
    // A break at offset itself is the start of this row, so the search looks strictly past it.
    auto brk = std::upper_bound(rows.breaks.begin(), rows.breaks.end(), offset);
    if (brk != rows.breaks.end())
        end = std::min(end, *brk);
    for (uint64_t o = offset + 1; o < end; ++o)
        if (flags.at(o) != ItemClass::Unknown)
            return o;
    return end;
}

const ListingIndex::Chunk &ListingIndex::chunk(size_t segment, uint64_t n) const {
    for (const Chunk &c : cache_)
        if (c.segment == segment && c.chunk == n)
            return c;
    // Slots are reused in turn, so a returned reference holds only until later misses come round
    // to its slot.
    Chunk &c = cache_[nextSlot_];
    nextSlot_ = (nextSlot_ + 1) % cache_.size();
    c.segment = segment;
    c.chunk = n;
    c.starts.clear();
    const ItemFlags &flags = db_->segment(segment).flags;
    uint64_t from = n * kChunkSize;
    uint64_t to = std::min(flags.size(), from + kChunkSize);
    const SegmentRows &rows = segments_[segment];
    for (uint64_t o = from; o < to; ++o)
        if (isStart(rows, flags, o)) {
            // An entry is twice the offset within the chunk, plus 1 for the row of the bytes
            // themselves; the even value is the label row above it. Offset 10 gives 20 and 21 with
            // a label, and 21 alone without.
            uint32_t at = uint32_t(o - from) * 2;
            if (std::binary_search(rows.labels.begin(), rows.labels.end(), o))
                c.starts.push_back(at);
            c.starts.push_back(at + 1);
        }
    return c;
}

std::optional<ListingRow> ListingIndex::row(uint64_t n) const {
    if (n >= rows_)
        return std::nullopt;
    // Picks the last segment whose first row is not past n. An empty segment shares its first row
    // with the next one, and so is passed over.
    auto seg = std::upper_bound(segments_.begin(), segments_.end(), n,
                                [](uint64_t row, const SegmentRows &s) { return row < s.firstRow; });
    size_t segment = size_t(seg - segments_.begin()) - 1;
    const SegmentRows &rows = segments_[segment];
    uint64_t rel = n - rows.firstRow;
    auto first = std::upper_bound(rows.chunkFirst.begin(), rows.chunkFirst.end(), rel);
    if (first == rows.chunkFirst.begin())
        return std::nullopt;
    // With chunkFirst {0, 105, 180}, rel 120 falls in chunk 1 at position 15.
    uint64_t c = uint64_t(first - rows.chunkFirst.begin()) - 1;
    const Chunk &starts = chunk(segment, c);
    uint64_t at = rel - rows.chunkFirst[c];
    if (at >= starts.starts.size())
        return std::nullopt; // the flags changed since the index was built
    uint32_t entry = starts.starts[at];
    uint64_t offset = c * kChunkSize + entry / 2;
    ItemClass kind = db_->segment(segment).flags.at(offset);
    // A label row has length 0 and takes the class of the byte it stands above.
    if (entry % 2 == 0)
        return ListingRow{segment, offset, 0, kind, true};
    return ListingRow{segment, offset, rowEnd(rows, segment, offset) - offset, kind};
}

std::optional<uint64_t> ListingIndex::rowOf(ea_t ea) const {
    long n = db_ ? db_->find(ea) : -1;
    if (n < 0 || size_t(n) >= segments_.size())
        return std::nullopt;
    size_t segment = size_t(n);
    const Segment &s = db_->segment(segment);
    const SegmentRows &rows = segments_[segment];
    uint64_t offset = ea - s.seg.start_ea;
    if (offset >= s.flags.size())
        return std::nullopt;
    if (s.flags.at(offset) == ItemClass::Tail)
        offset = s.flags.headOf(offset);
    // An address inside an unexplored row goes back to where the row begins: offset 37 becomes 32,
    // or 35 if a break is there. The chunk is worked out afterwards, since the start may lie in an
    // earlier one.
    while (offset > 0 && !isStart(rows, s.flags, offset))
        --offset;
    uint64_t c = offset / kChunkSize;
    if (c >= rows.chunkFirst.size())
        return std::nullopt;
    const std::vector<uint32_t> &starts = chunk(segment, c).starts;
    // The added 1 seeks the row of the bytes, not its label: for offset 10 it looks for 21, and in
    // {20, 21} finds position 1.
    auto at = std::lower_bound(starts.begin(), starts.end(), uint32_t(offset - c * kChunkSize) * 2 + 1);
    return rows.firstRow + rows.chunkFirst[c] + uint64_t(at - starts.begin());
}

} // namespace host
