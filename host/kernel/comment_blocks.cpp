#include "host/kernel/comment_blocks.hpp"

namespace host {

namespace {

void putNumber(std::vector<uint8_t> &out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(uint8_t(value | 0x80));
        value >>= 7;
    }
    out.push_back(uint8_t(value));
}

bool getNumber(const uint8_t *&at, const uint8_t *end, uint64_t &value) {
    value = 0;
    for (unsigned shift = 0; at < end && shift < 64; shift += 7) {
        uint8_t byte = *at++;
        value |= uint64_t(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

// Regular before repeatable at the same address: the order of both the packer and the reader.
uint64_t slotOf(uint64_t offset, bool repeatable) {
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
        if ((slot >> 1) > 0xFFF || (any && slot <= previous) || length == 0 || length > uint64_t(end - at))
            return false;
        out.push_back({first + (slot >> 1), (slot & 1) != 0,
                       std::string(reinterpret_cast<const char *>(at), size_t(length))});
        at += length;
        previous = slot;
        any = true;
    }
    return true;
}

} // namespace host
