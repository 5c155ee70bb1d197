// The item class of every byte of a segment, two bits a byte: a 100 MB segment costs 25 MB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

enum class ItemClass : uint8_t { Unknown = 0, Tail = 1, Data = 2, Code = 3 };

class ItemFlags {
public:
    explicit ItemFlags(uint64_t size = 0) : size_(size) {}

    uint64_t size() const { return size_; }
    ItemClass at(uint64_t offset) const;
    // Marks [offset, offset + length) as one item; false when it would cover a byte of another item.
    bool defineItem(uint64_t offset, uint64_t length, ItemClass head);
    // The same for bytes inside the segment that allUnknown found unexplored, without asking again.
    void markUnexplored(uint64_t offset, uint64_t length, ItemClass head);
    // Offset of the first byte of the item holding offset.
    uint64_t headOf(uint64_t offset) const;
    // Offset just past the item that holds offset.
    uint64_t endOf(uint64_t offset) const;
    bool allUnknown(uint64_t offset, uint64_t length) const;
    // Room for an item on every byte, taken at once rather than as items come.
    void reserveAll();
    // The packed form made to reach end, where an item is about to be marked.
    void growTo(uint64_t end);

    // The packed form kept in the database, up to the last item (empty when every byte is
    // unexplored).
    const std::vector<uint8_t> &packed() const { return bits_; }
    void setPacked(std::vector<uint8_t> bits);

private:
    void set(uint64_t offset, ItemClass c);
    template <typename Visit> static bool eachPackedByte(uint64_t from, uint64_t to, Visit visit);

    uint64_t size_;
    std::vector<uint8_t> bits_; // up to the last item only: most data segments have none
};

} // namespace host
