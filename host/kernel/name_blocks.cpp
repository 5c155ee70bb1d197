/*
 * Packs names into address-ordered blocks and reads them back, with unpackNames taking the numbers
 * in the order NamePacker::add wrote them.
 */
#include "host/kernel/name_blocks.hpp"

namespace host {

// After 0x1000, "main" at 0x1010 is stored as step 0x10, length 4 and four letters.
void NamePacker::add(uint64_t ea, const std::string &name) {
    std::vector<uint8_t> &data = packer_.entry(ea);
    putNumber(data, name.size());
    data.insert(data.end(), name.begin(), name.end());
}

std::optional<std::string> unpackNames(uint64_t first, const uint8_t *data, size_t size,
                                       std::vector<LoadedName> &out) {
    size_t before = out.size();
    BlockReader block(first, data, size);
    if (size == 0)
        block.fail("it holds nothing");
    while (!block.done()) {
        uint64_t ea = 0, length = 0;
        const uint8_t *text = nullptr;
        if (!block.entry(ea) || !block.number(length) || !block.bytes(length, text))
            break;
        if (length == 0) {
            block.fail("a name is empty");
            break;
        }
        out.push_back({ea, std::string(reinterpret_cast<const char *>(text), size_t(length))});
    }
    if (!block.problem())
        return std::nullopt;
    // Names read before the fault are dropped too, leaving what out held on entry.
    out.resize(before);
    return std::string(block.problem());
}

} // namespace host
