// The text of one instruction ("mov rax, qword ptr [rip + 0x10]"), decoded with Capstone and
// kept for the rows on screen. A direct call or jump to a named address shows the name.
#pragma once

#include "host/analysis/decoder.hpp"
#include "host/kernel/database.hpp"
#include "host/loaders/image.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace host {

class InstructionText {
public:
    // names (may be null) must outlive this.
    explicit InstructionText(Arch arch, const NameMap *names = nullptr);

    // Empty when the bytes decode to no instruction (or the architecture is unknown).
    const std::string &at(uint64_t ea, const uint8_t *bytes, size_t size);

private:
    // The target of a call or jump whose one operand is an address.
    std::optional<uint64_t> directTarget(const cs_insn &insn) const;

    Decoder decoder_;
    const NameMap *names_;
    std::unordered_map<uint64_t, std::string> cache_; // a screen or two of rows
};

} // namespace host
