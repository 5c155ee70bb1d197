#include "host/ui/instruction_text.hpp"

#include <algorithm>

namespace host {

namespace {

constexpr size_t kCacheRows = 512;
constexpr size_t kMnemonicWidth = 8;

} // namespace

// Operands and groups only when there are names to show for the targets.
InstructionText::InstructionText(Arch arch, const NameMap *names)
    : decoder_(arch, names && !names->empty()), names_(names) {}

std::optional<uint64_t> InstructionText::directTarget(const cs_insn &insn) const {
    const cs_detail *d = insn.detail;
    if (!d || !std::any_of(d->groups, d->groups + d->groups_count,
                           [](uint8_t g) { return g == CS_GRP_CALL || g == CS_GRP_JUMP; }))
        return std::nullopt;
    switch (decoder_.arch()) {
    case CS_ARCH_X86:
        if (d->x86.op_count == 1 && d->x86.operands[0].type == X86_OP_IMM)
            return uint64_t(d->x86.operands[0].imm);
        break;
    case CS_ARCH_ARM64:
        if (d->arm64.op_count == 1 && d->arm64.operands[0].type == ARM64_OP_IMM)
            return uint64_t(d->arm64.operands[0].imm);
        break;
    case CS_ARCH_ARM:
        if (d->arm.op_count == 1 && d->arm.operands[0].type == ARM_OP_IMM)
            return uint64_t(uint32_t(d->arm.operands[0].imm));
        break;
    default:
        break;
    }
    return std::nullopt;
}

const std::string &InstructionText::at(uint64_t ea, const uint8_t *bytes, size_t size) {
    auto found = cache_.find(ea);
    if (found != cache_.end())
        return found->second;
    if (cache_.size() >= kCacheRows)
        cache_.clear();
    std::string text;
    cs_insn *insn = nullptr;
    if (decoder_.valid() && cs_disasm(decoder_.handle(), bytes, size, ea, 1, &insn) == 1) {
        text = insn->mnemonic;
        std::string operands = insn->op_str;
        if (std::optional<uint64_t> target = directTarget(*insn)) {
            auto name = names_->find(ea_t(*target));
            if (name != names_->end())
                operands = name->second;
        }
        if (!operands.empty()) {
            text.resize(std::max<size_t>(text.size() + 1, kMnemonicWidth), ' '); // operands line up
            text += operands;
        }
    }
    if (insn)
        cs_free(insn, 1);
    return cache_.emplace(ea, std::move(text)).first->second;
}

} // namespace host
