// Capstone for one architecture: the one mapping from an image's architecture to Capstone's, and
// a handle that closes itself.
#pragma once

#include "host/loaders/image.hpp"

#include <capstone/capstone.h>

#include <cstddef>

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

} // namespace host
