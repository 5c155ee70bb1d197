// What Zydis says about an x86 or x86-64 instruction's flow and operand addresses: the same
// description the Capstone adapter gives, made without formatting any text.
#pragma once

#include "host/analysis/decoded_instruction.hpp"

#include <Zydis/Zydis.h>

namespace host {

// operands holds the instruction's visible operands (operand_count_visible of them); it may be
// null when needsOperands says they are not needed.
DecodedInstruction describeInstruction(uint64_t ea, const ZydisDecodedInstruction &insn,
                                       const ZydisDecodedOperand *operands);

// Whether the instruction's memory operand, given by its ModRM byte, adds its displacement to a
// base register: such an operand names no address of its own.
inline bool memoryHasBase(const ZydisDecodedInstruction &insn) {
    if (!(insn.attributes & ZYDIS_ATTRIB_HAS_MODRM) || insn.address_width == 16)
        return false;
    unsigned mod = insn.raw.modrm.mod & 3, rm = insn.raw.modrm.rm & 7;
    if (mod == 3 || (mod == 0 && rm == 5))
        return false; // a register, or an address relative to the next instruction (or absolute)
    return !(rm == 4 && mod == 0 && (insn.raw.sib.base & 7) == 5); // SIB without a base
}

// Whether describeInstruction needs the instruction's operands decoded: for an immediate, or for
// a displacement that may be an address.
inline bool needsOperands(const ZydisDecodedInstruction &insn) {
    if (insn.raw.imm[0].size != 0)
        return true;
    return insn.raw.disp.size != 0 && !memoryHasBase(insn);
}

// Whether the description made here is the one Capstone gives, which the listing shows. It is for
// plain instructions: not for VEX, EVEX and the like, far or unusual branches (`loop`, `xbegin`),
// 16-bit addresses, or immediates that may be addresses whose width the two read differently.
bool describedAlike(const ZydisDecodedInstruction &insn, const ZydisDecodedOperand *operands);

} // namespace host
