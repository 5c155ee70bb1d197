// One decoded instruction as the analysis reads it, whatever decoder produced it: its place, how
// it moves the flow, and the addresses its operands name.
#pragma once

#include <cstdint>
#include <optional>

namespace host {

enum class Flow : uint8_t { Next, Call, Jump, ConditionalJump, Return };

struct DecodedInstruction {
    uint64_t ea = 0;
    uint32_t size = 0;
    Flow flow = Flow::Next;
    // A call or jump to an address given in the instruction.
    std::optional<uint64_t> branchTarget;
    // The address of a memory operand: absolute, or relative to the next instruction.
    std::optional<uint64_t> memoryTarget;
    // An immediate operand that may be an address (moved, pushed or compared).
    std::optional<uint64_t> immediate;
    // The call or jump goes through the memory operand (`call [slot]`, `jmp [slot]`).
    bool indirectThroughMemory = false;
    // An instruction that only marks a branch target (`endbr64`, `endbr32`).
    bool branchMarker = false;

    // A jump through a pointer whose slot is known (`jmp [slot]`): an import stub, or a table.
    bool jumpsThroughMemory() const { return flow == Flow::Jump && indirectThroughMemory && memoryTarget; }
};

} // namespace host
