#include "host/kernel/item_flags.hpp"

#include <algorithm>
#include <cstring>

namespace host {

namespace {
constexpr uint8_t kAllTails = 0x55; // four tail bytes in one packed byte
}

ItemClass ItemFlags::at(uint64_t offset) const {
    if ((offset >> 2) >= bits_.size())
        return ItemClass::Unknown;
    return ItemClass((bits_[offset >> 2] >> ((offset & 3) * 2)) & 3);
}

void ItemFlags::set(uint64_t offset, ItemClass c) {
    uint8_t &b = bits_[offset >> 2];
    unsigned shift = (offset & 3) * 2;
    b = uint8_t((b & ~(3u << shift)) | (unsigned(c) << shift));
}

// Calls visit(byte, mask) for every packed byte that holds a part of [from, to), mask selecting
// the bits of that part: an instruction is one or two packed bytes, not a loop over its bytes.
template <typename Visit> bool ItemFlags::eachPackedByte(uint64_t from, uint64_t to, Visit visit) {
    for (uint64_t i = from; i < to;) {
        unsigned low = unsigned(i & 3), high = unsigned(std::min<uint64_t>(4, low + (to - i)));
        uint8_t mask = uint8_t(((1u << (2 * high)) - 1) & ~((1u << (2 * low)) - 1));
        if (!visit(size_t(i >> 2), mask))
            return false;
        i += high - low;
    }
    return true;
}

bool ItemFlags::allUnknown(uint64_t offset, uint64_t length) const {
    uint64_t end = std::min<uint64_t>(offset + length, uint64_t(bits_.size()) * 4); // past it: unknown
    return eachPackedByte(offset, end, [&](size_t byte, uint8_t mask) { return (bits_[byte] & mask) == 0; });
}

bool ItemFlags::defineItem(uint64_t offset, uint64_t length, ItemClass head) {
    if (length == 0 || offset >= size_ || length > size_ - offset || !allUnknown(offset, length))
        return false;
    markUnexplored(offset, length, head);
    return true;
}

void ItemFlags::markUnexplored(uint64_t offset, uint64_t length, ItemClass head) {
    // Only as far as the last item: the bytes past it (a large uninitialised tail) cost nothing.
    uint64_t needed = (offset + length + 3) / 4;
    while (bits_.size() < needed) // a byte or two past the last item, mostly
        bits_.push_back(0);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // An instruction with room behind it: its packed bytes changed as one word.
    size_t first = size_t(offset >> 2);
    if (length <= 28 && first + 8 <= bits_.size()) {
        unsigned shift = unsigned(offset & 3) * 2;
        uint64_t mask = ((uint64_t(1) << (2 * length)) - 1) << shift;
        uint64_t value = ((0x5555555555555555u & mask) & ~(uint64_t(3) << shift)) | (uint64_t(head) << shift);
        uint64_t word;
        std::memcpy(&word, &bits_[first], sizeof word);
        word = (word & ~mask) | value;
        std::memcpy(&bits_[first], &word, sizeof word);
        return;
    }
#endif
    eachPackedByte(offset, offset + length, [&](size_t byte, uint8_t mask) {
        bits_[byte] = uint8_t((bits_[byte] & ~mask) | (kAllTails & mask));
        return true;
    });
    set(offset, head);
}

void ItemFlags::growTo(uint64_t end) {
    size_t needed = size_t((std::min(end, size_) + 3) / 4);
    if (bits_.size() < needed)
        bits_.resize(needed, 0);
}

void ItemFlags::reserveAll() {
    bits_.reserve(size_t((size_ + 3) / 4));
}

uint64_t ItemFlags::headOf(uint64_t offset) const {
    while (offset > 0 && at(offset) == ItemClass::Tail) {
        // Whole packed bytes of tails are skipped four at a time: data items can be long.
        if ((offset & 3) == 0 && bits_[(offset >> 2) - 1] == kAllTails)
            offset -= 4;
        else
            --offset;
    }
    return offset;
}

uint64_t ItemFlags::endOf(uint64_t offset) const {
    uint64_t end = offset + 1;
    while (end < size_ && at(end) == ItemClass::Tail) {
        if ((end & 3) == 0 && end + 4 <= size_ && (end >> 2) < bits_.size() && bits_[end >> 2] == kAllTails)
            end += 4;
        else
            ++end;
    }
    return end;
}

void ItemFlags::setPacked(std::vector<uint8_t> bits) {
    if (bits.size() > (size_ + 3) / 4)
        bits.clear(); // a damaged record reads as unexplored rather than out of bounds
    bits_ = std::move(bits);
}

} // namespace host
