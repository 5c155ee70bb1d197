/*
 * Gathers the ends of unbroken instruction runs and the jumps through pointers, from single
 * instructions or whole runs. Input must come in ascending address order, because a break shows
 * only as a mismatch with the previous end.
 */
#include "host/analysis/code_runs.hpp"

namespace host {

void CodeRuns::add(const DecodedInstruction &insn) {
    // Zero means no run is open. After 4 bytes at 0x1000, an instruction at 0x1008 records 0x1004.
    if (insn.ea != end_ && end_)
        ends_.push_back(end_);
    end_ = insn.ea + insn.size;
    if (insn.jumpsThroughMemory()) {
        jumpsThrough_[insn.ea] = *insn.memoryTarget;
        if (previous_.branchMarker && previous_.end == insn.ea)
            jumpsThrough_[previous_.ea] = *insn.memoryTarget; // a PLT entry that starts with endbr64
    }
    previous_ = {insn.ea, end_, insn.branchMarker};
}

void CodeRuns::add(const InstructionRun &run) {
    // The run must hold at least one instruction.
    const DecodedInstruction &first = run.first[0], &last = run.first[run.count - 1];
    if (first.ea != end_ && end_)
        ends_.push_back(end_);
    ends_.insert(ends_.end(), run.breaks, run.breaks + run.breakCount);
    end_ = last.ea + last.size;
    for (const JumpThrough *jump = run.jumps; jump != run.jumps + run.jumpCount; ++jump) {
        jumpsThrough_[jump->ea] = jump->pointer;
        // A marker before the run's first instruction arrived in an earlier add, so only previous_
        // knows it.
        if (jump->ea == first.ea) {
            if (previous_.branchMarker && previous_.end == jump->ea)
                jumpsThrough_[previous_.ea] = jump->pointer;
        } else if (jump->marker) {
            jumpsThrough_[*jump->marker] = jump->pointer;
        }
    }
    previous_ = {last.ea, end_, last.branchMarker};
}

void CodeRuns::endSegment() {
    if (end_)
        ends_.push_back(end_);
    // Keeps the next add from recording this end twice.
    end_ = 0;
    previous_ = {};
}

} // namespace host
