/*
 * Turns comments into the bytes of a block and back. CommentPacker writes slot, length and text
 * for each comment, and unpackComments reads the same three until the data ends, so no count is
 * stored.
 */
#include "host/kernel/comment_blocks.hpp"

#include "host/kernel/packed_numbers.hpp"

namespace host {

namespace {

// Regular before repeatable at the same address: the order of both the packer and the reader.
uint64_t slotOf(uint64_t offset, bool repeatable) {
    // Offset 0x10 gives slot 0x20 for the regular comment and 0x21 for the repeatable one.
    return offset << 1 | uint64_t(repeatable);
}

} // namespace

void CommentPacker::add(uint64_t ea, bool repeatable, const char *text, size_t size) {
    if (data_.empty())
        block_ = commentBlockOf(ea);
    putNumber(data_, slotOf(ea - block_, repeatable));
    putNumber(data_, size);
    data_.insert(data_.end(), text, text + size);
}

bool unpackComments(uint64_t first, const uint8_t *data, size_t size, std::vector<BlockComment> &out) {
    const uint8_t *at = data, *end = data + size;
    bool any = false;
    uint64_t previous = 0;
    while (at < end) {
        uint64_t slot = 0, length = 0;
        if (!getNumber(at, end, slot) || !getNumber(at, end, length))
            return false;
        // Slots must rise strictly, so a repeated one fails too. The length is checked against the
        // bytes left before the text is viewed.
        if ((slot >> 1) > 0xFFF || (any && slot <= previous) || length == 0 || length > uint64_t(end - at))
            return false;
        out.push_back({first + (slot >> 1), (slot & 1) != 0,
                       std::string_view(reinterpret_cast<const char *>(at), size_t(length))});
        at += length;
        previous = slot;
        any = true;
    }
    return true;
}

} // namespace host
