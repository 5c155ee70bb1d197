#include "host/kernel/function_blocks.hpp"

namespace host {

// Each function is the step from the previous start, then its size with a bit that says whether
// an import slot follows, as its signed distance from the start.
std::vector<PackedBlock> packFunctions(const FunctionMap &functions) {
    BlockPacker packer;
    for (const auto &[start, f] : functions) {
        std::vector<uint8_t> &data = packer.entry(start);
        bool thunk = f.importSlot != BADADDR;
        putNumber(data, (uint64_t(f.end - start) << 1) | uint64_t(thunk));
        if (thunk)
            putNumber(data, zigzag(int64_t(uint64_t(f.importSlot) - uint64_t(start))));
    }
    return packer.take();
}

std::optional<std::string> unpackFunctions(uint64_t first, const uint8_t *data, size_t size,
                                           FunctionMap &out) {
    std::vector<Function> found;
    BlockReader block(first, data, size);
    if (size == 0)
        block.fail("it holds nothing");
    while (!block.done()) {
        uint64_t start = 0, code = 0, slot = 0;
        if (!block.entry(start) || !block.number(code))
            break;
        if ((code & 1) && !block.number(slot))
            break;
        uint64_t length = code >> 1, end = start + length;
        if (length == 0 || end < start || end > uint64_t(ea_t(-1))) {
            block.fail("a function is empty or ends past the address space");
            break;
        }
        found.push_back(
            {ea_t(start), ea_t(end), (code & 1) ? ea_t(start + uint64_t(unzigzag(slot))) : BADADDR});
    }
    if (block.problem())
        return std::string(block.problem());
    for (const Function &f : found)
        out.emplace(f.start, f);
    return std::nullopt;
}

} // namespace host
