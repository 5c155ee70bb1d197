// The text of one instruction ("mov rax, qword ptr [rip + 0x10]"), decoded with Capstone and
// kept for the rows on screen. An operand that names an address inside the database shows that
// address' name (demangled), or SEGMENT:ADDRESS when it has none: direct calls and jumps, memory
// operands (absolute and RIP-relative) and address-like immediates.
#pragma once

#include "host/analysis/decoder.hpp"
#include "host/kernel/database.hpp"
#include "host/loaders/image.hpp"

#include <capstone/capstone.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace host {

class InstructionText {
public:
    // db (may be null) must outlive this; its names are read whenever a row is first shown.
    explicit InstructionText(Arch arch, const Database *db = nullptr);

    struct Decoded {
        std::string text;               // empty when the bytes decode to no instruction
        std::string mangled;            // the operand's name as kept, when demangling changed it
        std::optional<uint64_t> target; // the address an operand names, inside the database
    };

    const Decoded &decode(uint64_t ea, const uint8_t *bytes, size_t size);
    // The text alone (empty when the bytes decode to no instruction or the architecture is unknown).
    const std::string &at(uint64_t ea, const uint8_t *bytes, size_t size) {
        return decode(ea, bytes, size).text;
    }
    // Names may have changed: texts are made again.
    void clear() { cache_.clear(); }

private:
    Decoded make(uint64_t ea, const uint8_t *bytes, size_t size) const;
    bool inDatabase(uint64_t ea) const;

    Decoder decoder_;
    const Database *db_;
    std::unordered_map<uint64_t, Decoded> cache_; // a screen or two of rows
};

} // namespace host
