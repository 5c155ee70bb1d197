// Comments as the database file keeps them: one block for each 4 KiB of addresses that has any,
// each entry a variable-length number (the address' offset in the block and whether the comment
// is repeatable) and the text with its length. A run that marks a hundred thousand items then
// writes a few hundred rows, and a single edit rewrites the one block it falls in.
#pragma once

#include "host/kernel/comment_map.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace host {

// The first address of the block that holds the comments at ea.
constexpr uint64_t commentBlockOf(uint64_t ea) {
    return ea & ~uint64_t(0xFFF);
}

struct BlockComment {
    uint64_t ea = 0;
    bool repeatable = false;
    std::string_view text; // never empty; in the block's data
};

// Hands take(ea, repeatable, text) the comments of both maps in block order: by address, the
// regular comment before the repeatable one.
template <typename Take>
void forEachInBlockOrder(const CommentMap &regular, const CommentMap &repeatable, Take take) {
    auto r = regular.begin(), p = repeatable.begin();
    while (r != regular.end() || p != repeatable.end()) {
        if (p == repeatable.end() || (r != regular.end() && r->ea <= p->ea)) {
            take(r->ea, false, r->text);
            ++r;
        } else {
            take(p->ea, true, p->text);
            ++p;
        }
    }
}

// Packs comments given in block order, and within a block by address with the regular comment
// before the repeatable one; hands each block to the caller as soon as it is whole.
class CommentPacker {
public:
    // True when a comment at ea belongs to the block being built (or none is begun); otherwise
    // that block is whole and must be taken (block(), data()) and cleared (next()) first.
    bool fits(uint64_t ea) const { return data_.empty() || commentBlockOf(ea) == block_; }
    // A comment that fits; size is never 0.
    void add(uint64_t ea, bool repeatable, const char *text, size_t size);
    bool empty() const { return data_.empty(); }
    uint64_t block() const { return block_; }
    const std::vector<uint8_t> &data() const { return data_; }
    void next() { data_.clear(); }

private:
    uint64_t block_ = 0;
    std::vector<uint8_t> data_;
};

// Appends the comments of the block at first to out, in the order they were packed, their texts
// in data; false when the block is cut short, out of order or holds an empty text (out then holds
// what came before).
bool unpackComments(uint64_t first, const uint8_t *data, size_t size, std::vector<BlockComment> &out);

} // namespace host
