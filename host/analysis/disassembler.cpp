#include "host/analysis/disassembler.hpp"

#include "host/analysis/capstone_operands.hpp"
#include "host/analysis/decoder.hpp"
#include "host/analysis/zydis_operands.hpp"

#include <capstone/capstone.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace host {

namespace {

constexpr size_t kProgressStep = size_t(1) << 20;
constexpr unsigned kCancelCheckEvery = 4096; // instructions

// What decodes an architecture: Capstone, which steps over undecodable bytes by skip, and Zydis
// first where it has modes for it.
struct Target {
    Arch arch = Arch::Unknown;
    size_t skip = 1;
    std::optional<ZydisModes> zydis;
};

bool targetFor(Arch arch, Target &target) {
    Decoder capstone(arch);
    if (!capstone.valid())
        return false;
    target = {arch, capstone.skip(), zydisModesFor(arch)};
    return true;
}

// Capstone decoding one instruction at a time.
class CapstoneDecoder {
public:
    CapstoneDecoder(Arch arch, bool operands) : decoder_(arch, operands), operands_(operands) {
        if (decoder_.valid())
            insn_ = cs_malloc(decoder_.handle());
    }
    ~CapstoneDecoder() {
        if (insn_)
            cs_free(insn_, 1);
    }
    CapstoneDecoder(const CapstoneDecoder &) = delete;
    CapstoneDecoder &operator=(const CapstoneDecoder &) = delete;

    bool usable() const { return insn_ != nullptr; }
    size_t skip() const { return decoder_.skip(); }

    // The size of the instruction at code, 0 when there is none; out describes it.
    size_t decode(const uint8_t *code, size_t left, uint64_t address, DecodedInstruction &out) {
        if (!cs_disasm_iter(decoder_.handle(), &code, &left, &address, insn_))
            return 0;
        if (operands_) {
            out = describeInstruction(decoder_.arch(), *insn_);
        } else {
            out = {};
            out.ea = insn_->address;
            out.size = insn_->size;
        }
        return insn_->size;
    }

private:
    Decoder decoder_;
    bool operands_;
    cs_insn *insn_ = nullptr;
};

// Where a sweep starts, and the offset it stops before (given the offset, true to stop there).
struct Span {
    size_t from = 0;
    std::function<bool(size_t offset)> stopBefore;
};

// Walks the bytes in order from span.from: decodeOne(code, left, address) reports the
// instruction there and returns its size, or 0 for bytes that decode to nothing, which are stepped
// over. Returns the offset where it stopped.
template <typename DecodeOne>
size_t sweep(const Target &target, const uint8_t *bytes, size_t size, uint64_t start, const Span &span,
             const std::atomic<bool> &cancel, const std::function<void(size_t done, size_t total)> &progress,
             DecodeOne decodeOne) {
    size_t done = span.from;
    size_t nextProgress = done + kProgressStep;
    unsigned sinceCheck = 0;
    while (done < size) {
        if (span.stopBefore && span.stopBefore(done))
            return done;
        if (++sinceCheck == kCancelCheckEvery) {
            sinceCheck = 0;
            if (cancel.load(std::memory_order_relaxed))
                return done;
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
    return done;
}

size_t decodeWithCapstone(const Target &target, uint64_t start, const uint8_t *bytes, size_t size,
                          const Span &span, bool operands,
                          const std::function<void(const DecodedInstruction &)> &onInstruction,
                          const std::atomic<bool> &cancel,
                          const std::function<void(size_t done, size_t total)> &progress) {
    CapstoneDecoder capstone(target.arch, operands);
    if (!capstone.usable())
        return size;
    DecodedInstruction insn;
    return sweep(target, bytes, size, start, span, cancel, progress,
                 [&](const uint8_t *code, size_t left, uint64_t address) {
                     size_t step = capstone.decode(code, left, address, insn);
                     if (step)
                         onInstruction(insn);
                     return step;
                 });
}

// Zydis decodes; Capstone, whose text the listing shows, has the last word on what Zydis cannot
// decode or may describe differently, so both always agree on the instructions.
size_t decodeWithZydis(const Target &target, uint64_t start, const uint8_t *bytes, size_t size,
                       const Span &span, bool operands,
                       const std::function<void(const DecodedInstruction &)> &onInstruction,
                       const std::atomic<bool> &cancel,
                       const std::function<void(size_t done, size_t total)> &progress) {
    ZydisDecoder decoder;
    if (!ZYAN_SUCCESS(ZydisDecoderInit(&decoder, target.zydis->machine, target.zydis->stack)))
        return size;
    CapstoneDecoder capstone(target.arch, operands);
    if (!capstone.usable())
        return size;
    ZydisDecoderContext context;
    ZydisDecodedInstruction insn;
    ZydisDecodedOperand ops[ZYDIS_MAX_OPERAND_COUNT_VISIBLE];
    DecodedInstruction fallback;
    return sweep(target, bytes, size, start, span, cancel, progress,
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

size_t decodeSpan(const Target &target, uint64_t start, const uint8_t *bytes, size_t size, const Span &span,
                  bool operands, const std::function<void(const DecodedInstruction &)> &onInstruction,
                  const std::atomic<bool> &cancel,
                  const std::function<void(size_t done, size_t total)> &progress) {
    return target.zydis
               ? decodeWithZydis(target, start, bytes, size, span, operands, onInstruction, cancel, progress)
               : decodeWithCapstone(target, start, bytes, size, span, operands, onInstruction, cancel,
                                    progress);
}

// One piece of a segment as its own sweep saw it: the instructions that start in it, and the
// offset where that sweep left it.
struct Piece {
    std::vector<DecodedInstruction> found;
    size_t exit = 0;
    std::exception_ptr failure;
};

} // namespace

void decodeInstructions(Arch arch, uint64_t start, const uint8_t *bytes, size_t size, bool operands,
                        const std::function<void(const DecodedInstruction &)> &onInstruction,
                        const std::atomic<bool> &cancel,
                        const std::function<void(size_t done, size_t total)> &progress) {
    decodeInstructions(arch, start, bytes, size, operands, onInstruction, cancel, progress, 1, 0);
}

void decodeInstructions(Arch arch, uint64_t start, const uint8_t *bytes, size_t size, bool operands,
                        const std::function<void(const DecodedInstruction &)> &onInstruction,
                        const std::atomic<bool> &cancel,
                        const std::function<void(size_t done, size_t total)> &progress, unsigned threads,
                        size_t pieceSize) {
    Target target{};
    if (!targetFor(arch, target) || size == 0)
        return;
    pieceSize = (pieceSize + target.skip - 1) / target.skip * target.skip; // where instructions may start
    // Capstone carries state from one Thumb instruction to the next (IT blocks): only x86 sweeps
    // are the same from any address on, whoever starts them.
    if (threads <= 1 || pieceSize == 0 || size <= pieceSize || !target.zydis) {
        decodeSpan(target, start, bytes, size, {}, operands, onInstruction, cancel, progress);
        return;
    }
    // Each piece is swept on its own from its first byte. A sweep is the same from any address on
    // whoever starts it, so once the sweep of the pieces before reaches an instruction of a
    // piece's own sweep, the rest of that piece is taken as it is; until then it goes on alone.
    const std::function<void(size_t, size_t)> none;
    size_t pieces = (size + pieceSize - 1) / pieceSize;
    size_t batch = size_t(threads) * 2;
    size_t next = 0;                                  // where the sweep of the pieces taken so far goes on
    std::vector<Piece> work(std::min(batch, pieces)); // kept from batch to batch: pages faulted once
    for (size_t first = 0; first < pieces; first += batch) {
        size_t count = std::min(batch, pieces - first);
        for (Piece &piece : work)
            piece.found.clear();
        std::atomic<size_t> claimed{0};
        auto sweepPieces = [&] {
            for (size_t i; (i = claimed.fetch_add(1)) < count;) {
                try {
                    size_t from = (first + i) * pieceSize, until = std::min(from + pieceSize, size);
                    Span span{from, [until](size_t offset) { return offset >= until; }};
                    work[i].found.reserve(pieceSize / 4);
                    work[i].exit = decodeSpan(
                        target, start, bytes, size, span, operands,
                        [&](const DecodedInstruction &insn) { work[i].found.push_back(insn); }, cancel, none);
                } catch (...) {
                    work[i].failure = std::current_exception();
                }
            }
        };
        std::vector<std::thread> helpers;
        helpers.reserve(threads);
        for (unsigned t = 1; t < threads && t < count; ++t) {
            try {
                helpers.emplace_back(sweepPieces);
            } catch (const std::system_error &) {
                break; // no more threads to be had: the ones there do the rest
            }
        }
        sweepPieces();
        for (std::thread &helper : helpers)
            helper.join();
        if (cancel.load())
            return;
        for (size_t i = 0; i < count; ++i) {
            if (work[i].failure)
                std::rethrow_exception(work[i].failure);
            size_t until = std::min((first + i + 1) * pieceSize, size);
            const std::vector<DecodedInstruction> &found = work[i].found;
            auto startsAt = [&](size_t offset) {
                auto at = std::lower_bound(
                    found.begin(), found.end(), start + offset,
                    [](const DecodedInstruction &insn, uint64_t ea) { return insn.ea < ea; });
                return at != found.end() && at->ea == start + offset;
            };
            if (next < until && !startsAt(next))
                next = decodeSpan(target, start, bytes, size,
                                  {next, [&](size_t offset) { return offset >= until || startsAt(offset); }},
                                  operands, onInstruction, cancel, none);
            if (cancel.load())
                return;
            if (next >= until)
                continue; // the sweep before went over the whole piece
            auto from =
                std::lower_bound(found.begin(), found.end(), start + next,
                                 [](const DecodedInstruction &insn, uint64_t ea) { return insn.ea < ea; });
            for (auto insn = from; insn != found.end(); ++insn)
                onInstruction(*insn);
            next = work[i].exit;
            if (progress)
                progress(std::min(next, size), size);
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
