/*
 * Turns one decoded instruction into references, keeping only the targets that lie inside the
 * sorted address ranges.
 */
#include "host/analysis/references.hpp"

#include <algorithm>

namespace host {

AddressRanges::AddressRanges(std::vector<std::pair<uint64_t, uint64_t>> ranges) : ranges_(std::move(ranges)) {
    std::sort(ranges_.begin(), ranges_.end());
}

bool AddressRanges::contains(uint64_t ea) const {
    // Finds the first range starting after ea, so only the one before it can hold ea. With
    // [0x1000, 0x2000) and [0x3000, 0x4000), 0x2000 selects the first range and fails on its
    // exclusive end.
    auto after = std::upper_bound(ranges_.begin(), ranges_.end(), ea,
                                  [](uint64_t value, const auto &range) { return value < range.first; });
    return after != ranges_.begin() && ea < std::prev(after)->second;
}

void collectReferences(const DecodedInstruction &insn, const AddressRanges &space,
                       std::vector<Reference> &out) {
    auto add = [&](uint64_t to, RefKind kind) {
        if (space.contains(to))
            out.push_back({insn.ea, to, kind});
    };
    if (insn.branchTarget)
        add(*insn.branchTarget, insn.flow == Flow::Call ? RefKind::Call : RefKind::Jump);
    // `call [slot]` reads the slot: a data reference to it, like any other memory operand.
    if (insn.memoryTarget)
        add(*insn.memoryTarget, RefKind::Data);
    // An immediate equal to the memory target would only repeat that data reference.
    if (insn.immediate && mayBeAddress(*insn.immediate) &&
        *insn.immediate != insn.memoryTarget.value_or(~uint64_t(0)))
        add(*insn.immediate, RefKind::Data);
}

} // namespace host
