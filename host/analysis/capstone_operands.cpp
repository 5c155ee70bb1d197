/*
 * Turns an instruction decoded by Capstone into a DecodedInstruction: its address and size, how
 * control leaves it, and the addresses or immediate its operands give. describeInstruction fills
 * in the first two and passes the rest to the function for the architecture. Each of these settles
 * the flow first, through flowOf, because the flow decides whether an immediate is a branch
 * target. The architecture must be the one the instruction was decoded for, since it selects which
 * member of Capstone's detail union is read.
 */
#include "host/analysis/capstone_operands.hpp"

#include <algorithm>

namespace host {

namespace {

// A call or return group decides at once, while a jump is just remembered, so an instruction in
// both the jump and call groups is a Call in either order. conditional matters for jumps alone: a
// conditional return is still Return.
Flow flowOf(const cs_detail &d, bool conditional) {
    bool jump = false;
    for (uint8_t i = 0; i < d.groups_count; ++i)
        switch (d.groups[i]) {
        case CS_GRP_CALL:
            return Flow::Call;
        case CS_GRP_RET:
        case CS_GRP_IRET:
            return Flow::Return;
        case CS_GRP_JUMP:
            jump = true;
            break;
        default:
            break;
        }
    return jump ? (conditional ? Flow::ConditionalJump : Flow::Jump) : Flow::Next;
}

void describeX86(const cs_insn &insn, DecodedInstruction &out) {
    const cs_x86 &x = insn.detail->x86;
    // True for non-branches such as mov as well, which does no harm because flowOf looks at it
    // just for jumps.
    bool conditional = insn.id != X86_INS_JMP && insn.id != X86_INS_LJMP;
    out.flow = flowOf(*insn.detail, conditional);
    out.branchMarker = insn.id == X86_INS_ENDBR64 || insn.id == X86_INS_ENDBR32;
    bool branch = out.flow == Flow::Call || out.flow == Flow::Jump || out.flow == Flow::ConditionalJump;
    for (uint8_t i = 0; i < x.op_count; ++i) {
        const cs_x86_op &op = x.operands[i];
        // Capstone gives a relative branch's immediate as the absolute destination, so nothing is
        // added to it.
        if (op.type == X86_OP_IMM) {
            if (branch)
                out.branchTarget = uint64_t(op.imm);
            else
                out.immediate = uint64_t(op.imm);
        } else if (op.type == X86_OP_MEM && op.mem.index == X86_REG_INVALID && op.mem.segment != X86_REG_FS &&
                   op.mem.segment != X86_REG_GS) {
            // A RIP-relative address counts from the next instruction: 7 bytes at 0x1000 with
            // displacement 0x20 give 0x1027. With another base register the address is known only
            // at run time, so the operand is skipped.
            if (op.mem.base == X86_REG_RIP || op.mem.base == X86_REG_EIP)
                out.memoryTarget = insn.address + insn.size + uint64_t(op.mem.disp);
            else if (op.mem.base == X86_REG_INVALID)
                out.memoryTarget = uint64_t(op.mem.disp);
            else
                continue;
            // A negative displacement was sign-extended to 64 bits: -16 becomes 0xfffffff0 here.
            if (x.addr_size == 4)
                *out.memoryTarget &= 0xffffffffu;
            // For a branch, memoryTarget is then the place that holds the destination, not the
            // destination itself.
            out.indirectThroughMemory = branch;
        }
    }
}

void describeArm64(const cs_insn &insn, DecodedInstruction &out) {
    const cs_arm64 &a = insn.detail->arm64;
    out.flow = flowOf(*insn.detail, a.cc != ARM64_CC_INVALID && a.cc != ARM64_CC_AL);
    // These test a register and carry no condition code, so the line above takes them for plain
    // jumps.
    if (insn.id == ARM64_INS_CBZ || insn.id == ARM64_INS_CBNZ || insn.id == ARM64_INS_TBZ ||
        insn.id == ARM64_INS_TBNZ)
        out.flow = Flow::ConditionalJump;
    for (uint8_t i = 0; i < a.op_count; ++i)
        if (a.operands[i].type == ARM64_OP_IMM) {
            // The last immediate wins, which suits TBZ: its bit number comes first and is
            // overwritten by the destination. For ADRP the value is the address of a page, without
            // the offset inside it.
            uint64_t value = uint64_t(a.operands[i].imm);
            if (out.flow != Flow::Next && out.flow != Flow::Return)
                out.branchTarget = value;
            else if (insn.id == ARM64_INS_ADR || insn.id == ARM64_INS_ADRP)
                out.memoryTarget = value;
        }
}

void describeArm(const cs_insn &insn, DecodedInstruction &out) {
    const cs_arm &a = insn.detail->arm;
    out.flow = flowOf(*insn.detail, a.cc != ARM_CC_INVALID && a.cc != ARM_CC_AL);
    // The immediate is a signed 32-bit number; going through uint32_t keeps 0x80001000 from
    // becoming 0xffffffff80001000.
    for (uint8_t i = 0; i < a.op_count; ++i)
        if (a.operands[i].type == ARM_OP_IMM && out.flow != Flow::Next && out.flow != Flow::Return)
            out.branchTarget = uint64_t(uint32_t(a.operands[i].imm));
}

} // namespace

DecodedInstruction describeInstruction(cs_arch arch, const cs_insn &insn) {
    DecodedInstruction out;
    out.ea = insn.address;
    out.size = insn.size;
    // Capstone supplies detail only when that option is on; without it the flow and operands keep
    // their defaults.
    if (!insn.detail)
        return out;
    switch (arch) {
    case CS_ARCH_X86:
        describeX86(insn, out);
        break;
    case CS_ARCH_ARM64:
        describeArm64(insn, out);
        break;
    case CS_ARCH_ARM:
        describeArm(insn, out);
        break;
    default:
        break;
    }
    return out;
}

} // namespace host
