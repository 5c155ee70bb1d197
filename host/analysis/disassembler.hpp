// The background analysis: instruction items of a code segment.
#pragma once

#include "host/analysis/decoded_instruction.hpp"
#include "host/analysis/references.hpp"
#include "host/loaders/image.hpp"

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>

namespace host {

// Disassembles bytes (the segment at start) for arch and reports every instruction in address
// order, as Capstone sees it (the listing shows Capstone's text), with its flow and operand
// addresses when operands is true. Stops early when cancel becomes true; progress(done, total)
// is called now and then with bytes done.
void decodeInstructions(Arch arch, uint64_t start, const uint8_t *bytes, size_t size, bool operands,
                        const std::function<void(const DecodedInstruction &)> &onInstruction,
                        const std::atomic<bool> &cancel,
                        const std::function<void(size_t done, size_t total)> &progress = {});

// The same, with the bytes decoded in pieces of pieceSize on up to threads threads; the
// instructions are reported on the calling thread, in address order, exactly as above.
void decodeInstructions(Arch arch, uint64_t start, const uint8_t *bytes, size_t size, bool operands,
                        const std::function<void(const DecodedInstruction &)> &onInstruction,
                        const std::atomic<bool> &cancel,
                        const std::function<void(size_t done, size_t total)> &progress, unsigned threads,
                        size_t pieceSize);

// An instruction that jumps through a pointer in memory, with the branch marker just before it
// when the run holds one there.
struct JumpThrough {
    uint64_t ea = 0;
    uint64_t pointer = 0;
    std::optional<uint64_t> marker;
};

// Instructions handed over together: they follow one another in address order, and none of
// them overlaps an instruction of another run.
struct InstructionRun {
    const DecodedInstruction *first = nullptr;
    size_t count = 0;
    // With a space given, what the thread that decoded the instructions also found in them:
    // the references they make, those of each instruction in turn;
    const Reference *refs = nullptr;
    size_t refCount = 0;
    // the ends of the instructions that the next one of the run does not start at;
    const uint64_t *breaks = nullptr;
    size_t breakCount = 0;
    // and the jumps through memory.
    const JumpThrough *jumps = nullptr;
    size_t jumpCount = 0;
};

// The same, with the instructions handed over in runs, in address order. With space given, each
// run also carries the references into space its instructions make, its breaks and its jumps.
using OnInstructionRun = std::function<void(const InstructionRun &run)>;
void decodeInstructionRuns(Arch arch, uint64_t start, const uint8_t *bytes, size_t size, bool operands,
                           const AddressRanges *space, const OnInstructionRun &onRun,
                           const std::atomic<bool> &cancel,
                           const std::function<void(size_t done, size_t total)> &progress, unsigned threads,
                           size_t pieceSize);

// The same, with the size bytes read through readBytes(offset, out, count): where the bytes are
// decoded in pieces, each piece's bytes are read as it is decoded, on any of the threads, and
// never all at once.
using ByteReader = std::function<void(size_t offset, uint8_t *out, size_t count)>;
void decodeInstructionRuns(Arch arch, uint64_t start, const ByteReader &readBytes, size_t size, bool operands,
                           const AddressRanges *space, const OnInstructionRun &onRun,
                           const std::atomic<bool> &cancel,
                           const std::function<void(size_t done, size_t total)> &progress, unsigned threads,
                           size_t pieceSize);

// Disassembles bytes (the segment at start) for arch and reports every instruction found as a
// Code item, in address order. Stops early when cancel becomes true.
// progress(done, total) is called now and then with bytes done.
void findInstructions(Arch arch, uint64_t start, const uint8_t *bytes, size_t size,
                      const std::function<void(const LoadedItem &)> &onItem, const std::atomic<bool> &cancel,
                      const std::function<void(size_t done, size_t total)> &progress = {});

} // namespace host
