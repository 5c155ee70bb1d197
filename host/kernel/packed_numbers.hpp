// The database's packed blocks: runs of entries by rising address, each a few variable-length
// numbers (seven bits a byte, low bits first), so that most steps between neighbouring addresses
// take one byte and a million entries a few hundred rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// Writes value at out, which has room for its numberLength bytes; returns the end of the number.
inline uint8_t *writeNumber(uint8_t *out, uint64_t value) {
    for (; value >= 0x80; value >>= 7)
        *out++ = uint8_t(value | 0x80);
    *out++ = uint8_t(value);
    return out;
}

inline unsigned numberLength(uint64_t value) {
    unsigned length = 1;
    for (; value >= 0x80; value >>= 7)
        ++length;
    return length;
}

inline void putNumber(std::vector<uint8_t> &out, uint64_t value) {
    uint8_t bytes[10]; // a 64-bit number takes at most ten
    out.insert(out.end(), bytes, writeNumber(bytes, value));
}

// False when the data ends inside the number or it runs past 64 bits.
inline bool getNumber(const uint8_t *&at, const uint8_t *end, uint64_t &value) {
    value = 0;
    for (unsigned shift = 0; at < end && shift < 64; shift += 7) {
        uint8_t byte = *at++;
        value |= uint64_t(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

inline uint64_t zigzag(int64_t value) {
    return (uint64_t(value) << 1) ^ uint64_t(value >> 63);
}

inline int64_t unzigzag(uint64_t value) {
    return int64_t(value >> 1) ^ -int64_t(value & 1);
}

// A run of entries by rising address, as one row of the database keeps it.
struct PackedBlock {
    uint64_t first = 0; // the address of its first entry
    std::vector<uint8_t> data;
};

// Entries go in by rising address; each starts with its step from the one before (0 for the
// first of a block), and a block ends at the first entry past a few pages' worth.
class BlockPacker {
public:
    // The block to append the entry's further numbers to.
    std::vector<uint8_t> &entry(uint64_t ea) {
        if (blocks_.empty() || blocks_.back().data.size() >= kBlockBytes) {
            blocks_.push_back({ea, {}});
            last_ = ea;
        }
        putNumber(blocks_.back().data, ea - last_);
        last_ = ea;
        return blocks_.back().data;
    }
    std::vector<PackedBlock> take() { return std::move(blocks_); }

private:
    static constexpr size_t kBlockBytes = 16384;
    std::vector<PackedBlock> blocks_;
    uint64_t last_ = 0;
};

// Reads a block's entries back; the first fault found ends it and says what it was.
class BlockReader {
public:
    BlockReader(uint64_t first, const uint8_t *data, size_t size)
        : at_(data), end_(data + size), ea_(first) {}

    bool done() const { return at_ == end_ || problem_; }
    // The next entry's address; false at a fault.
    bool entry(uint64_t &ea) {
        uint64_t step = 0;
        if (!number(step))
            return false;
        if (started_ && step == 0)
            return fail("two entries at one address");
        if (!started_ && step != 0)
            return fail("its first entry is not at the block's address");
        if (ea_ + step < ea_)
            return fail("an address past the end of the address space");
        started_ = true;
        ea = ea_ += step;
        return true;
    }
    bool number(uint64_t &value) { return getNumber(at_, end_, value) || fail("it ends inside a number"); }
    // The next n bytes; false when fewer are left.
    bool bytes(uint64_t n, const uint8_t *&out) {
        if (n > uint64_t(end_ - at_))
            return fail("a text runs past its end");
        out = at_;
        at_ += n;
        return true;
    }
    bool fail(const char *why) {
        if (!problem_)
            problem_ = why;
        at_ = end_;
        return false;
    }
    // What was wrong, or null.
    const char *problem() const { return problem_; }

private:
    const uint8_t *at_, *end_;
    uint64_t ea_;
    bool started_ = false;
    const char *problem_ = nullptr;
};

} // namespace host
