// The one mapping from an image's architecture to its decoders: Capstone's (a handle that closes
// itself), and Zydis's where the analysis decodes with Zydis.
#pragma once

#include "host/loaders/image.hpp"

#include <Zydis/Zydis.h>
#include <capstone/capstone.h>

#include <cstddef>
#include <optional>

namespace host {

class Decoder {
public:
    // With details, instructions carry their operands and groups. Unusable (see valid) when the
    // architecture is unknown or Capstone refuses it.
    explicit Decoder(Arch arch, bool details = false);
    ~Decoder();
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    bool valid() const { return open_; }
    csh handle() const { return handle_; }
    cs_arch arch() const { return arch_; }
    // How far to step over a byte sequence that decodes to nothing: the instruction alignment.
    size_t skip() const { return skip_; }

private:
    csh handle_ = 0;
    cs_arch arch_ = CS_ARCH_X86;
    size_t skip_ = 1;
    bool open_ = false;
};

// Zydis formats no text: for x86 and x86-64 the analysis decodes with it, which takes about half
// the processor time of Capstone on a large library (Capstone still has the last word, see
// decodeInstructions). None for the other architectures.
struct ZydisModes {
    ZydisMachineMode machine;
    ZydisStackWidth stack;
};
std::optional<ZydisModes> zydisModesFor(Arch arch);

} // namespace host
