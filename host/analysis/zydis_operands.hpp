// What Zydis says about an x86 or x86-64 instruction's flow and operand addresses: the same
// description the Capstone adapter gives, made without formatting any text.
#pragma once

#include "host/analysis/decoded_instruction.hpp"

#include <Zydis/Zydis.h>

namespace host {

// operands holds the instruction's visible operands (operand_count_visible of them); it may be
// null when the instruction has neither a displacement nor an immediate.
DecodedInstruction describeInstruction(uint64_t ea, const ZydisDecodedInstruction &insn,
                                       const ZydisDecodedOperand *operands);

// Whether describeInstruction needs the instruction's operands decoded.
inline bool needsOperands(const ZydisDecodedInstruction &insn) {
    return insn.raw.disp.size != 0 || insn.raw.imm[0].size != 0;
}

// Whether the description made here is the one Capstone gives, which the listing shows. It is for
// plain instructions: not for VEX, EVEX and the like, far or unusual branches (`loop`, `xbegin`),
// 16-bit addresses, or immediates that may be addresses whose width the two read differently.
bool describedAlike(const ZydisDecodedInstruction &insn, const ZydisDecodedOperand *operands);

} // namespace host
