/*
 * Derives an x86 instruction's flow, branch target, immediate and memory address from Zydis's
 * decoded fields, and judges whether Capstone would describe the instruction the same way. The two
 * public functions share no state and do not call each other: one gives the verdict, the other
 * builds the description. Both accept null operands and then work from the instruction's own
 * fields. Small helpers classify branches and widen immediates for them.
 */
#include "host/analysis/zydis_operands.hpp"

#include "host/analysis/references.hpp"

namespace host {

namespace {

Flow flowOf(const ZydisDecodedInstruction &insn) {
    // Categories not listed count as falling through to the next instruction, so an interrupt gets
    // Flow::Next.
    switch (insn.meta.category) {
    case ZYDIS_CATEGORY_CALL:
        return Flow::Call;
    case ZYDIS_CATEGORY_RET:
        return Flow::Return;
    case ZYDIS_CATEGORY_UNCOND_BR:
        return Flow::Jump;
    case ZYDIS_CATEGORY_COND_BR:
        return Flow::ConditionalJump;
    default:
        return Flow::Next;
    }
}

// The range test at the end relies on Zydis numbering its mnemonics alphabetically, which puts the
// conditional jumps between JB and JZ. The counter-register and mask jumps fall inside that range
// too, so they must be refused by name first. Branches outside it, such as `loop`, fail the test.
bool plainBranch(const ZydisDecodedInstruction &insn) {
    switch (insn.mnemonic) {
    case ZYDIS_MNEMONIC_CALL:
    case ZYDIS_MNEMONIC_JMP:
    case ZYDIS_MNEMONIC_RET:
        return insn.meta.branch_type != ZYDIS_BRANCH_TYPE_FAR;
    case ZYDIS_MNEMONIC_JCXZ:
    case ZYDIS_MNEMONIC_JECXZ:
    case ZYDIS_MNEMONIC_JRCXZ:
    case ZYDIS_MNEMONIC_JKNZD:
    case ZYDIS_MNEMONIC_JKZD:
        return false;
    default:
        return insn.mnemonic >= ZYDIS_MNEMONIC_JB && insn.mnemonic <= ZYDIS_MNEMONIC_JZ;
    }
}

// Shifting a 64-bit value by 64 is undefined, so full width is a case of its own.
uint64_t widthMask(uint8_t bits) {
    return bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
}

// Flipping the sign bit and then subtracting it copies it upwards: 0xF0 with 8 bits becomes 0x70,
// then 0x70 - 0x80 = 0xFFFFFFFFFFFFFFF0, while 0x10 becomes 0x90 and returns to 0x10. Zero bits
// would make the shift negative, so the value comes back unchanged.
uint64_t signExtended(uint64_t value, uint8_t bits) {
    if (bits == 0 || bits >= 64)
        return value;
    uint64_t low = value & widthMask(bits), sign = uint64_t(1) << (bits - 1);
    return (low ^ sign) - sign;
}

} // namespace

// Works by exclusion. Encoding, category, mnemonic and opcode are checked first because they need
// no operands; with null operands they alone decide. Only the immediates depend on the operand
// values.
bool describedAlike(const ZydisDecodedInstruction &insn, const ZydisDecodedOperand *operands) {
    if (insn.encoding != ZYDIS_INSTRUCTION_ENCODING_LEGACY || insn.address_width == 16)
        return false;
    switch (insn.meta.category) {
    case ZYDIS_CATEGORY_CALL:
    case ZYDIS_CATEGORY_RET:
    case ZYDIS_CATEGORY_UNCOND_BR:
    case ZYDIS_CATEGORY_COND_BR:
        if (!plainBranch(insn))
            return false;
        break;
    case ZYDIS_CATEGORY_SYSRET:
    case ZYDIS_CATEGORY_PKU:
        return false;
    case ZYDIS_CATEGORY_WIDENOP:
        if (insn.opcode != 0x1f || insn.raw.modrm.reg != 0)
            return false; // the reserved hint space, which Capstone leaves undecoded
        break;
    default:
        break;
    }
    switch (insn.mnemonic) {
    case ZYDIS_MNEMONIC_UD0:
    case ZYDIS_MNEMONIC_UD1:
        return false;
    default:
        break;
    }
    if (insn.opcode_map == ZYDIS_OPCODE_MAP_DEFAULT && (insn.opcode == 0x8c || insn.opcode == 0x8e))
        return false; // segment registers, which Capstone refuses with REX.R
    if (insn.meta.category == ZYDIS_CATEGORY_CALL || insn.meta.category == ZYDIS_CATEGORY_UNCOND_BR ||
        insn.meta.category == ZYDIS_CATEGORY_COND_BR || insn.meta.category == ZYDIS_CATEGORY_RET)
        if (insn.attributes & ZYDIS_ATTRIB_HAS_OPERANDSIZE)
            return false; // 16-bit in 32-bit code, ignored in 64-bit code: Capstone reads both as 16-bit
    if (!operands)
        return true;
    uint8_t immediates = 0;
    for (uint8_t i = 0; i < insn.operand_count_visible; ++i) {
        const ZydisDecodedOperand &op = operands[i];
        if (op.type == ZYDIS_OPERAND_TYPE_POINTER)
            return false;
        if (op.type != ZYDIS_OPERAND_TYPE_IMMEDIATE)
            continue;
        // raw.imm has two entries, matched here to the immediate operands in the order they
        // appear. A size of 0 makes signExtended leave the value alone.
        uint8_t encoded = immediates < 2 ? insn.raw.imm[immediates].size : 0;
        ++immediates;
        if (op.imm.is_relative) {
            if (insn.operand_width != insn.address_width)
                return false; // a 16-bit branch
            continue;
        }
        // Capstone widens some immediates with their sign and others not, by instruction: where
        // the readings differ and one may be an address, only Capstone knows which it shows.
        uint64_t value = op.imm.value.u;
        // With a 32-bit operand and an 8-bit immediate widened to 0xFFFFFFFFFFFFFFF0, the first
        // reading is 0xFFFFFFF0: it differs and is large enough for an address, so the answer is
        // false. For 0x10 all three readings equal the value and the loop goes on.
        uint64_t readings[] = {value & widthMask(insn.operand_width), signExtended(value, encoded),
                               signExtended(value, encoded) & widthMask(insn.operand_width)};
        for (uint64_t reading : readings)
            if (reading != value && (mayBeAddress(value) || mayBeAddress(reading)))
                return false;
    }
    return true;
}

DecodedInstruction describeInstruction(uint64_t ea, const ZydisDecodedInstruction &insn,
                                       const ZydisDecodedOperand *operands) {
    DecodedInstruction out;
    out.ea = ea;
    out.size = insn.length;
    out.flow = flowOf(insn);
    out.branchMarker = insn.mnemonic == ZYDIS_MNEMONIC_ENDBR64 || insn.mnemonic == ZYDIS_MNEMONIC_ENDBR32;
    if (!operands)
        return out;
    bool branch = out.flow == Flow::Call || out.flow == Flow::Jump || out.flow == Flow::ConditionalJump;
    // Relative branches and RIP-based operands count from the end of the instruction: at 0x1000
    // with length 5, an offset of 0x10 means 0x1015.
    uint64_t next = ea + insn.length;
    for (uint8_t i = 0; i < insn.operand_count_visible; ++i) {
        const ZydisDecodedOperand &op = operands[i];
        if (op.type == ZYDIS_OPERAND_TYPE_IMMEDIATE) {
            uint64_t value = op.imm.value.u;
            // The mask makes 32-bit targets wrap as the processor does: 0x1005 - 0x2000 gives
            // 0xFFFFF005 rather than a 64-bit address.
            if (op.imm.is_relative)
                value = (next + value) & widthMask(insn.address_width);
            if (branch)
                out.branchTarget = value;
            else
                out.immediate = value;
        } else if (op.type == ZYDIS_OPERAND_TYPE_POINTER) {
            out.branchTarget = op.ptr.offset; // a far branch: the segment is not an address
        } else if (op.type == ZYDIS_OPERAND_TYPE_MEMORY && op.mem.index == ZYDIS_REGISTER_NONE &&
                   op.mem.segment != ZYDIS_REGISTER_FS && op.mem.segment != ZYDIS_REGISTER_GS) {
            // An index register, or the FS or GS base, would add something the instruction bytes
            // do not tell, so such operands never get here.
            uint64_t disp = op.mem.disp.has_displacement ? uint64_t(op.mem.disp.value) : 0;
            if (op.mem.base == ZYDIS_REGISTER_RIP || op.mem.base == ZYDIS_REGISTER_EIP)
                out.memoryTarget = next + disp;
            else if (op.mem.base == ZYDIS_REGISTER_NONE)
                out.memoryTarget = disp;
            else
                continue;
            // Displacements are sign-extended, so in 32-bit code 0x80001000 arrives as
            // 0xFFFFFFFF80001000; the mask restores the address.
            if (insn.address_width == 32)
                *out.memoryTarget &= 0xffffffffu;
            // True for `call [slot]`, false for a plain load from the same slot.
            out.indirectThroughMemory = branch;
        }
    }
    return out;
}

} // namespace host
