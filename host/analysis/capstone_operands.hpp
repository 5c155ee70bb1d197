// What Capstone's details say about an instruction's flow and operand addresses.
#pragma once

#include "host/analysis/decoded_instruction.hpp"

#include <capstone/capstone.h>

namespace host {

// insn must have been decoded with CS_OPT_DETAIL on (without details only the place is filled).
DecodedInstruction describeInstruction(cs_arch arch, const cs_insn &insn);

} // namespace host
