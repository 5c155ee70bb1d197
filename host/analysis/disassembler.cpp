#include "host/analysis/disassembler.hpp"

#include "host/analysis/capstone_operands.hpp"
#include "host/analysis/zydis_operands.hpp"

#include <capstone/capstone.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace host {

namespace {

constexpr size_t kProgressStep = size_t(1) << 20;
constexpr unsigned kCancelCheckEvery = 4096; // instructions

// The decoder each architecture is analysed with. Zydis formats no text: with it the first load
// of a large x86-64 library takes about half the processor time it took with Capstone alone.
enum class Decoder { Capstone, Zydis };

struct Target {
    Decoder decoder;
    cs_arch arch;
    cs_mode mode;
    ZydisMachineMode machine;
    ZydisStackWidth stack;
    size_t skip; // how far to step over a byte sequence that decodes to nothing
};

bool targetFor(Arch arch, Target &target) {
    switch (arch) {
    case Arch::X86:
        target = {
            Decoder::Zydis, CS_ARCH_X86, CS_MODE_32, ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32, 1};
        return true;
    case Arch::X86_64:
        target = {
            Decoder::Zydis, CS_ARCH_X86, CS_MODE_64, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64, 1};
        return true;
    case Arch::Arm:
        target = {Decoder::Capstone, CS_ARCH_ARM, CS_MODE_ARM, {}, {}, 4};
        return true;
    case Arch::Thumb:
        target = {Decoder::Capstone, CS_ARCH_ARM, CS_MODE_THUMB, {}, {}, 2};
        return true;
    case Arch::Arm64:
        target = {Decoder::Capstone, CS_ARCH_ARM64, CS_MODE_ARM, {}, {}, 4};
        return true;
    case Arch::Unknown:
        break;
    }
    return false;
}

// A Capstone handle that decodes one instruction at a time.
class CapstoneDecoder {
public:
    CapstoneDecoder(const Target &target, bool operands) : arch_(target.arch), operands_(operands) {
        csh raw = 0;
        if (cs_open(target.arch, target.mode, &raw) != CS_ERR_OK)
            return;
        handle_ = raw;
        cs_option(raw, CS_OPT_DETAIL, operands ? CS_OPT_ON : CS_OPT_OFF);
        insn_ = cs_malloc(raw);
    }
    ~CapstoneDecoder() {
        if (insn_)
            cs_free(insn_, 1);
        if (handle_)
            cs_close(&*handle_);
    }
    CapstoneDecoder(const CapstoneDecoder &) = delete;
    CapstoneDecoder &operator=(const CapstoneDecoder &) = delete;

    bool usable() const { return insn_ != nullptr; }

    // The size of the instruction at code, 0 when there is none; out describes it.
    size_t decode(const uint8_t *code, size_t left, uint64_t address, DecodedInstruction &out) {
        if (!cs_disasm_iter(*handle_, &code, &left, &address, insn_))
            return 0;
        if (operands_) {
            out = describeInstruction(arch_, *insn_);
        } else {
            out = {};
            out.ea = insn_->address;
            out.size = insn_->size;
        }
        return insn_->size;
    }

private:
    cs_arch arch_;
    bool operands_;
    std::optional<csh> handle_;
    cs_insn *insn_ = nullptr;
};

// Walks the bytes in order: decodeOne(code, left, address) reports the instruction there and
// returns its size, or 0 for bytes that decode to nothing, which are stepped over.
template <typename DecodeOne>
void sweep(const Target &target, const uint8_t *bytes, size_t size, uint64_t start,
           const std::atomic<bool> &cancel, const std::function<void(size_t done, size_t total)> &progress,
           DecodeOne decodeOne) {
    size_t done = 0;
    size_t nextProgress = kProgressStep;
    unsigned sinceCheck = 0;
    while (done < size) {
        if (++sinceCheck == kCancelCheckEvery) {
            sinceCheck = 0;
            if (cancel.load(std::memory_order_relaxed))
                return;
        }
        size_t step = decodeOne(bytes + done, size - done, start + done);
        done += step ? step : std::min(target.skip, size - done);
        if (progress && done >= nextProgress) {
            progress(done, size);
            nextProgress = done + kProgressStep;
        }
    }
    if (progress)
        progress(size, size);
}

void decodeWithCapstone(const Target &target, uint64_t start, const uint8_t *bytes, size_t size,
                        bool operands, const std::function<void(const DecodedInstruction &)> &onInstruction,
                        const std::atomic<bool> &cancel,
                        const std::function<void(size_t done, size_t total)> &progress) {
    CapstoneDecoder capstone(target, operands);
    if (!capstone.usable())
        return;
    DecodedInstruction insn;
    sweep(target, bytes, size, start, cancel, progress,
          [&](const uint8_t *code, size_t left, uint64_t address) {
              size_t step = capstone.decode(code, left, address, insn);
              if (step)
                  onInstruction(insn);
              return step;
          });
}

// Zydis decodes; Capstone, whose text the listing shows, has the last word on what Zydis cannot
// decode or may describe differently, so both always agree on the instructions.
void decodeWithZydis(const Target &target, uint64_t start, const uint8_t *bytes, size_t size, bool operands,
                     const std::function<void(const DecodedInstruction &)> &onInstruction,
                     const std::atomic<bool> &cancel,
                     const std::function<void(size_t done, size_t total)> &progress) {
    ZydisDecoder decoder;
    if (!ZYAN_SUCCESS(ZydisDecoderInit(&decoder, target.machine, target.stack)))
        return;
    CapstoneDecoder capstone(target, operands);
    if (!capstone.usable())
        return;
    ZydisDecoderContext context;
    ZydisDecodedInstruction insn;
    ZydisDecodedOperand ops[ZYDIS_MAX_OPERAND_COUNT_VISIBLE];
    DecodedInstruction fallback;
    sweep(target, bytes, size, start, cancel, progress,
          [&](const uint8_t *code, size_t left, uint64_t address) {
              if (ZYAN_SUCCESS(ZydisDecoderDecodeInstruction(&decoder, &context, code, left, &insn))) {
                  const ZydisDecodedOperand *decoded = nullptr;
                  if (needsOperands(insn) &&
                      ZYAN_SUCCESS(ZydisDecoderDecodeOperands(&decoder, &context, &insn, ops,
                                                              ZYDIS_MAX_OPERAND_COUNT_VISIBLE)))
                      decoded = ops;
                  if (describedAlike(insn, decoded) && (decoded || !needsOperands(insn))) {
                      if (operands) {
                          onInstruction(describeInstruction(address, insn, decoded));
                      } else {
                          DecodedInstruction plain;
                          plain.ea = address;
                          plain.size = insn.length;
                          onInstruction(plain);
                      }
                      return size_t(insn.length);
                  }
              }
              size_t step = capstone.decode(code, left, address, fallback);
              if (step)
                  onInstruction(fallback);
              return step;
          });
}

} // namespace

void decodeInstructions(Arch arch, uint64_t start, const uint8_t *bytes, size_t size, bool operands,
                        const std::function<void(const DecodedInstruction &)> &onInstruction,
                        const std::atomic<bool> &cancel,
                        const std::function<void(size_t done, size_t total)> &progress) {
    Target target{};
    if (!targetFor(arch, target) || size == 0)
        return;
    if (target.decoder == Decoder::Zydis)
        decodeWithZydis(target, start, bytes, size, operands, onInstruction, cancel, progress);
    else
        decodeWithCapstone(target, start, bytes, size, operands, onInstruction, cancel, progress);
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
