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

// Whether describeInstruction needs the instruction's operands decoded: for a branch target, an
// immediate that may be an address, or a displacement that may be one. An immediate too small to
// be an address, whose sign bit is clear, reads the same however it is widened.
inline bool needsOperands(const ZydisDecodedInstruction &insn) {
    for (const auto &imm : insn.raw.imm)
        if (imm.size != 0 && (imm.is_relative || imm.value.u >= (imm.size == 8 ? 0x80u : 0x800u)))
            return true;
    return insn.raw.disp.size != 0 && !memoryHasBase(insn);
}

// Whether the description made here is the one Capstone gives, which the listing shows. It is for
// plain instructions: not for VEX, EVEX and the like, far or unusual branches (`loop`, `xbegin`),
// 16-bit addresses, or immediates that may be addresses whose width the two read differently.
bool describedAlike(const ZydisDecodedInstruction &insn, const ZydisDecodedOperand *operands);

} // namespace host
