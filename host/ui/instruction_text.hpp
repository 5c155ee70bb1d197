// The text of one instruction ("mov rax, qword ptr [rip + 0x10]"), decoded with Capstone and
// kept for the rows on screen.
#pragma once

#include "host/loaders/image.hpp"

#include <capstone/capstone.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace host {

class InstructionText {
public:
    explicit InstructionText(Arch arch);

    // Empty when the bytes decode to no instruction (or the architecture is unknown).
    const std::string &at(uint64_t ea, const uint8_t *bytes, size_t size);

private:
    struct Closer {
        void operator()(csh *handle) const;
    };

    std::unique_ptr<csh, Closer> handle_;
    std::unordered_map<uint64_t, std::string> cache_; // a screen or two of rows
};

} // namespace host
