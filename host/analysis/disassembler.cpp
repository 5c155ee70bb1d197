#include "host/analysis/disassembler.hpp"
#include "host/analysis/decoder.hpp"

#include "host/analysis/capstone_operands.hpp"

#include <capstone/capstone.h>

#include <algorithm>
#include <memory>

namespace host {

namespace {

constexpr size_t kProgressStep = size_t(1) << 20;
constexpr unsigned kCancelCheckEvery = 4096; // instructions

struct InsnFree {
    void operator()(cs_insn *insn) const { cs_free(insn, 1); }
};

} // namespace

void decodeInstructions(Arch arch, uint64_t start, const uint8_t *bytes, size_t size, bool operands,
                        const std::function<void(const DecodedInstruction &)> &onInstruction,
                        const std::atomic<bool> &cancel,
                        const std::function<void(size_t done, size_t total)> &progress) {
    Decoder decoder(arch, operands);
    if (!decoder.valid() || size == 0)
        return;
    csh raw = decoder.handle();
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
                onInstruction(describeInstruction(decoder.arch(), *insn));
            } else {
                DecodedInstruction plain;
                plain.ea = insn->address;
                plain.size = insn->size;
                onInstruction(plain);
            }
        } else {
            size_t step = std::min(decoder.skip(), left);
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
