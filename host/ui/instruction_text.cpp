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

InstructionText::InstructionText(Arch arch) {
    cs_arch csArch;
    cs_mode mode;
    auto handle = std::make_unique<csh>();
    if (targetFor(arch, csArch, mode) && cs_open(csArch, mode, handle.get()) == CS_ERR_OK)
        handle_.reset(handle.release());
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
        if (insn->op_str[0]) {
            text.resize(std::max<size_t>(text.size() + 1, kMnemonicWidth), ' '); // operands line up
            text += insn->op_str;
        }
    }
    if (insn)
        cs_free(insn, 1);
    return cache_.emplace(ea, std::move(text)).first->second;
}

} // namespace host
