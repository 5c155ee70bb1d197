#include "host/analysis/disassembler.hpp"

#include "host/analysis/capstone_operands.hpp"

#include <capstone/capstone.h>

#include <algorithm>
#include <memory>

namespace host {

namespace {

constexpr size_t kProgressStep = size_t(1) << 20;
constexpr unsigned kCancelCheckEvery = 4096; // instructions

struct Target {
    cs_arch arch;
    cs_mode mode;
    size_t skip; // how far to step over a byte sequence that decodes to nothing
};

bool targetFor(Arch arch, Target &target) {
    switch (arch) {
    case Arch::X86:
        target = {CS_ARCH_X86, CS_MODE_32, 1};
        return true;
    case Arch::X86_64:
        target = {CS_ARCH_X86, CS_MODE_64, 1};
        return true;
    case Arch::Arm:
        target = {CS_ARCH_ARM, CS_MODE_ARM, 4};
        return true;
    case Arch::Thumb:
        target = {CS_ARCH_ARM, CS_MODE_THUMB, 2};
        return true;
    case Arch::Arm64:
        target = {CS_ARCH_ARM64, CS_MODE_ARM, 4};
        return true;
    case Arch::Unknown:
        break;
    }
    return false;
}

struct HandleCloser {
    void operator()(csh *handle) const {
        cs_close(handle);
        delete handle;
    }
};
using Handle = std::unique_ptr<csh, HandleCloser>;

struct InsnFree {
    void operator()(cs_insn *insn) const { cs_free(insn, 1); }
};

} // namespace

void decodeInstructions(Arch arch, uint64_t start, const uint8_t *bytes, size_t size, bool operands,
                        const std::function<void(const DecodedInstruction &)> &onInstruction,
                        const std::atomic<bool> &cancel,
                        const std::function<void(size_t done, size_t total)> &progress) {
    Target target{};
    if (!targetFor(arch, target) || size == 0)
        return;
    csh raw = 0;
    if (cs_open(target.arch, target.mode, &raw) != CS_ERR_OK)
        return;
    Handle handle(new csh(raw));
    cs_option(raw, CS_OPT_DETAIL, operands ? CS_OPT_ON : CS_OPT_OFF);
    std::unique_ptr<cs_insn, InsnFree> insn(cs_malloc(raw));
    if (!insn)
        return;

    const uint8_t *code = bytes;
    size_t left = size;
    uint64_t address = start;
    size_t nextProgress = kProgressStep;
    unsigned sinceCheck = 0;
    while (left > 0) {
        if (++sinceCheck == kCancelCheckEvery) {
            sinceCheck = 0;
            if (cancel.load(std::memory_order_relaxed))
                return;
        }
        if (cs_disasm_iter(raw, &code, &left, &address, insn.get())) {
            if (operands) {
                onInstruction(describeInstruction(target.arch, *insn));
            } else {
                DecodedInstruction plain;
                plain.ea = insn->address;
                plain.size = insn->size;
                onInstruction(plain);
            }
        } else {
            size_t step = std::min(target.skip, left);
            code += step;
            left -= step;
            address += step;
        }
        size_t done = size - left;
        if (progress && done >= nextProgress) {
            progress(done, size);
            nextProgress = done + kProgressStep;
        }
    }
    if (progress)
        progress(size, size);
}

void findInstructions(Arch arch, uint64_t start, const uint8_t *bytes, size_t size,
                      const std::function<void(const LoadedItem &)> &onItem, const std::atomic<bool> &cancel,
                      const std::function<void(size_t done, size_t total)> &progress) {
    decodeInstructions(
        arch, start, bytes, size, false,
        [&](const DecodedInstruction &insn) {
            onItem(LoadedItem{insn.ea, insn.size, ItemKind::Code});
        },
        cancel, progress);
}

} // namespace host
