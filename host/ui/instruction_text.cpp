#include "host/ui/instruction_text.hpp"

#include <algorithm>

namespace host {

namespace {

constexpr size_t kCacheRows = 512;
constexpr size_t kMnemonicWidth = 8;

bool targetFor(Arch arch, cs_arch &csArch, cs_mode &mode) {
    switch (arch) {
    case Arch::X86:
        csArch = CS_ARCH_X86, mode = CS_MODE_32;
        return true;
    case Arch::X86_64:
        csArch = CS_ARCH_X86, mode = CS_MODE_64;
        return true;
    case Arch::Arm:
        csArch = CS_ARCH_ARM, mode = CS_MODE_ARM;
        return true;
    case Arch::Thumb:
        csArch = CS_ARCH_ARM, mode = CS_MODE_THUMB;
        return true;
    case Arch::Arm64:
        csArch = CS_ARCH_ARM64, mode = CS_MODE_ARM;
        return true;
    case Arch::Unknown:
        break;
    }
    return false;
}

} // namespace

void InstructionText::Closer::operator()(csh *handle) const {
    cs_close(handle);
    delete handle;
}

InstructionText::InstructionText(Arch arch, const NameMap *names) : names_(names) {
    cs_mode mode;
    auto handle = std::make_unique<csh>();
    if (targetFor(arch, arch_, mode) && cs_open(arch_, mode, handle.get()) == CS_ERR_OK) {
        if (names_ && !names_->empty())
            cs_option(*handle, CS_OPT_DETAIL, CS_OPT_ON); // operands and groups, for the targets
        handle_.reset(handle.release());
    }
}

std::optional<uint64_t> InstructionText::directTarget(const cs_insn &insn) const {
    const cs_detail *d = insn.detail;
    if (!d || !std::any_of(d->groups, d->groups + d->groups_count,
                           [](uint8_t g) { return g == CS_GRP_CALL || g == CS_GRP_JUMP; }))
        return std::nullopt;
    switch (arch_) {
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
    if (handle_ && cs_disasm(*handle_, bytes, size, ea, 1, &insn) == 1) {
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
