// The background analysis: instruction items of a code segment.
#pragma once

#include "host/analysis/decoded_instruction.hpp"
#include "host/loaders/image.hpp"

#include <atomic>
#include <cstddef>
#include <functional>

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

// The same, with the instructions handed over in runs of count from first: the runs come in
// address order, and no instruction of any run overlaps another.
using InstructionRun = std::function<void(const DecodedInstruction *first, size_t count)>;
void decodeInstructionRuns(Arch arch, uint64_t start, const uint8_t *bytes, size_t size, bool operands,
                           const InstructionRun &onRun, const std::atomic<bool> &cancel,
                           const std::function<void(size_t done, size_t total)> &progress, unsigned threads,
                           size_t pieceSize);

// The same, with the size bytes read through readBytes(offset, out, count): where the bytes are
// decoded in pieces, each piece's bytes are read as it is decoded, on any of the threads, and
// never all at once.
using ByteReader = std::function<void(size_t offset, uint8_t *out, size_t count)>;
void decodeInstructionRuns(Arch arch, uint64_t start, const ByteReader &readBytes, size_t size, bool operands,
                           const InstructionRun &onRun, const std::atomic<bool> &cancel,
                           const std::function<void(size_t done, size_t total)> &progress, unsigned threads,
                           size_t pieceSize);

// Disassembles bytes (the segment at start) for arch and reports every instruction found as a
// Code item, in address order. Stops early when cancel becomes true.
// progress(done, total) is called now and then with bytes done.
void findInstructions(Arch arch, uint64_t start, const uint8_t *bytes, size_t size,
                      const std::function<void(const LoadedItem &)> &onItem, const std::atomic<bool> &cancel,
                      const std::function<void(size_t done, size_t total)> &progress = {});

} // namespace host
