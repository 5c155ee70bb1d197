#include "host/analysis/disassembler.hpp"

#include "host/analysis/capstone_operands.hpp"
#include "host/analysis/decoder.hpp"
#include "host/analysis/zydis_operands.hpp"

#include <capstone/capstone.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace host {

namespace {

constexpr size_t kProgressStep = size_t(1) << 20;
// A piece's bytes are read this far past its end, so that an instruction starting in it decodes
// whole (an x86 instruction has at most 15 bytes).
constexpr size_t kPieceOverlap = 64;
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

// Where a sweep starts, and where it stops: before until, or before the first offset that
// stopBefore (when given) is true for.
struct Span {
    size_t from = 0;
    size_t until = SIZE_MAX;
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
        if (done >= span.until || (span.stopBefore && span.stopBefore(done)))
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

template <typename OnInstruction>
size_t decodeWithCapstone(const Target &target, uint64_t start, const uint8_t *bytes, size_t size,
                          const Span &span, bool operands, OnInstruction &&onInstruction,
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
template <typename OnInstruction>
size_t decodeWithZydis(const Target &target, uint64_t start, const uint8_t *bytes, size_t size,
                       const Span &span, bool operands, OnInstruction &&onInstruction,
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

template <typename OnInstruction>
size_t decodeSpan(const Target &target, uint64_t start, const uint8_t *bytes, size_t size, const Span &span,
                  bool operands, OnInstruction &&onInstruction, const std::atomic<bool> &cancel,
                  const std::function<void(size_t done, size_t total)> &progress) {
    return target.zydis
               ? decodeWithZydis(target, start, bytes, size, span, operands, onInstruction, cancel, progress)
               : decodeWithCapstone(target, start, bytes, size, span, operands, onInstruction, cancel,
                                    progress);
}

// What the analysis reads from a run besides its instructions (see InstructionRun).
void findInRun(const std::vector<DecodedInstruction> &found, const AddressRanges &space,
               std::vector<Reference> &refs, std::vector<uint64_t> &breaks, std::vector<JumpThrough> &jumps) {
    for (size_t i = 0; i < found.size(); ++i) {
        const DecodedInstruction &insn = found[i];
        collectReferences(insn, space, refs);
        const DecodedInstruction *before = i ? &found[i - 1] : nullptr;
        if (before && before->ea + before->size != insn.ea)
            breaks.push_back(before->ea + before->size);
        if (insn.jumpsThroughMemory()) {
            JumpThrough jump{insn.ea, *insn.memoryTarget, {}};
            if (before && before->branchMarker && before->ea + before->size == insn.ea)
                jump.marker = before->ea;
            jumps.push_back(jump);
        }
    }
}

// One piece of a segment as its own sweep saw it: the instructions that start in it, the
// references they make, and the offset where that sweep left it. Each on its own cache lines: the
// threads fill them side by side.
struct alignas(64) Piece {
    std::vector<uint8_t> bytes; // of the segment from the piece's start on
    std::vector<DecodedInstruction> found;
    std::vector<Reference> refs; // those of each instruction of found in turn
    std::vector<uint64_t> breaks;
    std::vector<JumpThrough> jumps;
    size_t exit = 0;
    std::exception_ptr failure;
    bool ready = false;
};

// The pieces of a segment, swept on helper threads a few pieces ahead of the thread that takes
// them in, in order: slots are reused once taken, so their pages are faulted once.
class PieceSweeps {
public:
    PieceSweeps(const Target &target, uint64_t start, const ByteReader &readBytes, size_t size, bool operands,
                const AddressRanges *space, const std::atomic<bool> &cancel, unsigned threads,
                size_t pieceSize)
        : target_(target), start_(start), readBytes_(readBytes), size_(size), operands_(operands),
          space_(space), cancel_(cancel), pieceSize_(pieceSize), pieces_((size + pieceSize - 1) / pieceSize),
          slots_(std::min<size_t>(size_t(threads) * 4, pieces_)) {
        helpers_.reserve(threads);
        for (unsigned t = 1; t < threads && t < pieces_; ++t) {
            try {
                helpers_.emplace_back([this] {
                    try {
                        help();
                    } catch (...) {
                        // a lock that failed: this helper stops, the others and the taker go on
                    }
                });
            } catch (const std::system_error &) {
                break; // no more threads to be had: the ones there, and the taker, do the rest
            }
        }
    }
    ~PieceSweeps() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopped_ = true;
        }
        slotFree_.notify_all();
        for (std::thread &helper : helpers_)
            helper.join();
    }
    PieceSweeps(const PieceSweeps &) = delete;
    PieceSweeps &operator=(const PieceSweeps &) = delete;

    size_t count() const { return pieces_; }

    // Piece n once swept (taking pieces in order, each once); sweeps it here when no helper has
    // started it yet. Valid until release(n).
    Piece &take(size_t n) {
        Piece &piece = slots_[n % slots_.size()];
        std::unique_lock<std::mutex> hold(lock_);
        if (claimed_ == n) {
            ++claimed_;
            hold.unlock();
            sweep(n, piece);
            hold.lock();
        }
        pieceReady_.wait(hold, [&] { return piece.ready; });
        return piece;
    }
    void release(size_t n) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            slots_[n % slots_.size()].ready = false;
            taken_ = n + 1;
        }
        // One more piece may be claimed: waking every waiting helper for it costs more than the piece.
        slotFree_.notify_one();
    }

private:
    void help() {
        for (;;) {
            size_t n = 0;
            {
                std::unique_lock<std::mutex> hold(lock_);
                slotFree_.wait(hold, [&] {
                    return stopped_ || claimed_ >= pieces_ || claimed_ < taken_ + slots_.size();
                });
                if (stopped_ || claimed_ >= pieces_)
                    return;
                n = claimed_++;
            }
            sweep(n, slots_[n % slots_.size()]);
        }
    }

    void sweep(size_t n, Piece &piece) {
        std::vector<uint8_t> bytes;
        std::vector<DecodedInstruction> found;
        std::vector<Reference> refs;
        std::vector<uint64_t> breaks;
        std::vector<JumpThrough> jumps;
        bytes.swap(piece.bytes); // filled apart from the slot, whose neighbours other threads write
        found.swap(piece.found);
        found.clear();
        refs.swap(piece.refs);
        refs.clear();
        breaks.swap(piece.breaks);
        breaks.clear();
        jumps.swap(piece.jumps);
        jumps.clear();
        size_t exit = size_;
        std::exception_ptr failure;
        try {
            size_t from = n * pieceSize_, until = std::min(from + pieceSize_, size_);
            bytes.resize(std::min(until + kPieceOverlap, size_) - from);
            readBytes_(from, bytes.data(), bytes.size());
            found.reserve(pieceSize_ / 4);
            exit = from + decodeSpan(target_, start_ + from, bytes.data(), bytes.size(),
                                     Span{0, until - from, {}}, operands_,
                                     [&](const DecodedInstruction &insn) { found.push_back(insn); }, cancel_,
                                     {});
            if (space_)
                findInRun(found, *space_, refs, breaks, jumps);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            piece.bytes.swap(bytes);
            piece.found.swap(found);
            piece.refs.swap(refs);
            piece.breaks.swap(breaks);
            piece.jumps.swap(jumps);
            piece.exit = exit;
            piece.failure = failure;
            piece.ready = true;
        }
        pieceReady_.notify_one(); // the taker is the one thread waiting for pieces
    }

    const Target &target_;
    uint64_t start_;
    const ByteReader &readBytes_;
    size_t size_;
    bool operands_;
    const AddressRanges *space_;
    const std::atomic<bool> &cancel_;
    size_t pieceSize_, pieces_;
    std::vector<Piece> slots_;
    std::mutex lock_;
    std::condition_variable pieceReady_, slotFree_;
    size_t claimed_ = 0, taken_ = 0;
    bool stopped_ = false;
    std::vector<std::thread> helpers_; // last: they start once the rest is set up
};

// Each instruction decoded on the taking thread is a run of its own, with what the analysis reads
// from it; refs holds the references of the one instruction in turn.
std::function<void(const DecodedInstruction &)>
oneByOne(const AddressRanges *space, const OnInstructionRun &onRun, std::vector<Reference> &refs) {
    return [space, &onRun, &refs](const DecodedInstruction &insn) {
        refs.clear();
        InstructionRun run{&insn, 1};
        JumpThrough jump{insn.ea, insn.memoryTarget.value_or(0), {}};
        if (space) {
            collectReferences(insn, *space, refs);
            run.refs = refs.data();
            run.refCount = refs.size();
            if (insn.jumpsThroughMemory()) {
                run.jumps = &jump;
                run.jumpCount = 1;
            }
        }
        onRun(run);
    };
}

size_t whereInstructionsStart(const Target &target, size_t pieceSize) {
    return (pieceSize + target.skip - 1) / target.skip * target.skip;
}

// Capstone carries state from one Thumb instruction to the next (IT blocks): only x86 sweeps
// are the same from any address on, whoever starts them.
bool inPieces(const Target &target, size_t size, unsigned threads, size_t pieceSize) {
    pieceSize = whereInstructionsStart(target, pieceSize);
    return threads > 1 && pieceSize != 0 && size > pieceSize && target.zydis;
}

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
    decodeInstructionRuns(
        arch, start, bytes, size, operands, nullptr,
        [&](const InstructionRun &run) {
            for (size_t i = 0; i < run.count; ++i)
                onInstruction(run.first[i]);
        },
        cancel, progress, threads, pieceSize);
}

void decodeInstructionRuns(Arch arch, uint64_t start, const uint8_t *bytes, size_t size, bool operands,
                           const AddressRanges *space, const OnInstructionRun &onRun,
                           const std::atomic<bool> &cancel,
                           const std::function<void(size_t done, size_t total)> &progress, unsigned threads,
                           size_t pieceSize) {
    Target target{};
    if (!targetFor(arch, target) || size == 0)
        return;
    if (!inPieces(target, size, threads, pieceSize)) {
        std::vector<Reference> refs;
        decodeSpan(target, start, bytes, size, {}, operands, oneByOne(space, onRun, refs), cancel, progress);
        return;
    }
    decodeInstructionRuns(
        arch, start,
        [bytes](size_t offset, uint8_t *out, size_t count) { std::memcpy(out, bytes + offset, count); }, size,
        operands, space, onRun, cancel, progress, threads, pieceSize);
}

void decodeInstructionRuns(Arch arch, uint64_t start, const ByteReader &readBytes, size_t size, bool operands,
                           const AddressRanges *space, const OnInstructionRun &onRun,
                           const std::atomic<bool> &cancel,
                           const std::function<void(size_t done, size_t total)> &progress, unsigned threads,
                           size_t pieceSize) {
    std::vector<Reference> instructionRefs;
    const std::function<void(const DecodedInstruction &)> onInstruction =
        oneByOne(space, onRun, instructionRefs);
    Target target{};
    if (!targetFor(arch, target) || size == 0)
        return;
    if (!inPieces(target, size, threads, pieceSize)) {
        std::vector<uint8_t> bytes(size);
        readBytes(0, bytes.data(), size);
        decodeSpan(target, start, bytes.data(), size, {}, operands, onInstruction, cancel, progress);
        return;
    }
    // Each piece is swept on its own from its first byte. A sweep is the same from any address on
    // whoever starts it, so once the sweep of the pieces before reaches an instruction of a
    // piece's own sweep, the rest of that piece is taken as it is; until then it goes on alone.
    const std::function<void(size_t, size_t)> none;
    pieceSize = whereInstructionsStart(target, pieceSize);
    PieceSweeps sweeps(target, start, readBytes, size, operands, space, cancel, threads, pieceSize);
    size_t next = 0; // where the sweep of the pieces taken so far goes on
    for (size_t i = 0; i < sweeps.count(); ++i) {
        const Piece &piece = sweeps.take(i);
        if (cancel.load())
            return;
        if (piece.failure)
            std::rethrow_exception(piece.failure);
        size_t from = i * pieceSize, until = std::min(from + pieceSize, size);
        const std::vector<DecodedInstruction> &found = piece.found;
        auto startsAt = [&](size_t offset) {
            auto at =
                std::lower_bound(found.begin(), found.end(), start + offset,
                                 [](const DecodedInstruction &insn, uint64_t ea) { return insn.ea < ea; });
            return at != found.end() && at->ea == start + offset;
        };
        // The sweep before ends inside this piece (next >= from): the piece's bytes hold the rest.
        if (next < until && !startsAt(next))
            next = from + decodeSpan(target, start + from, piece.bytes.data(), piece.bytes.size(),
                                     Span{next - from, until - from,
                                          [&](size_t offset) { return startsAt(from + offset); }},
                                     operands, onInstruction, cancel, none);
        if (cancel.load())
            return;
        if (next < until) {
            auto from =
                std::lower_bound(found.begin(), found.end(), start + next,
                                 [](const DecodedInstruction &insn, uint64_t ea) { return insn.ea < ea; });
            if (from != found.end()) {
                InstructionRun run{&*from, size_t(found.end() - from)};
                uint64_t ea = from->ea;
                auto refs = std::lower_bound(piece.refs.begin(), piece.refs.end(), ea,
                                             [](const Reference &r, uint64_t at) { return r.from < at; });
                run.refs = piece.refs.data() + (refs - piece.refs.begin());
                run.refCount = size_t(piece.refs.end() - refs);
                // The instructions of the run end past its first one's start, those before it at or before.
                auto breaks = std::upper_bound(piece.breaks.begin(), piece.breaks.end(), ea);
                run.breaks = piece.breaks.data() + (breaks - piece.breaks.begin());
                run.breakCount = size_t(piece.breaks.end() - breaks);
                auto jumps = std::lower_bound(piece.jumps.begin(), piece.jumps.end(), ea,
                                              [](const JumpThrough &j, uint64_t at) { return j.ea < at; });
                run.jumps = piece.jumps.data() + (jumps - piece.jumps.begin());
                run.jumpCount = size_t(piece.jumps.end() - jumps);
                onRun(run);
            }
            next = piece.exit;
        } // else the sweep before went over the whole piece
        sweeps.release(i);
        if (progress)
            progress(std::min(next, size), size);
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
