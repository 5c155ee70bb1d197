// What the analysis keeps of the instructions of the listing, in address order, to find its
// functions: where they run without a break, and which of them jump through a pointer.
#pragma once

#include "host/analysis/disassembler.hpp"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace host {

class CodeRuns {
public:
    // The next instruction of the listing.
    void add(const DecodedInstruction &insn);
    // The instructions of a run, as add() for each in turn, from what the thread that decoded
    // them found in them.
    void add(const InstructionRun &run);
    // Something that is no instruction of the listing comes between the last one and the next.
    void interrupt() { previous_ = {}; }
    // The end of a segment: its last run ends.
    void endSegment();

    // The ends of the runs of instructions without a break, ascending.
    const std::vector<uint64_t> &ends() const { return ends_; }
    // Instruction (or the branch marker just before it) -> the pointer it jumps through.
    std::unordered_map<uint64_t, uint64_t> takeJumpsThrough() { return std::move(jumpsThrough_); }

private:
    struct Listed {
        uint64_t ea = 0, end = 0;
        bool branchMarker = false;
    } previous_;       // the instruction added last
    uint64_t end_ = 0; // of the instructions so far without a break
    std::vector<uint64_t> ends_;
    std::unordered_map<uint64_t, uint64_t> jumpsThrough_;
};

} // namespace host
