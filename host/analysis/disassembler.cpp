#include "host/analysis/disassembler.hpp"

namespace host {

void findInstructions(Arch, uint64_t, const uint8_t *, size_t,
                      const std::function<void(const LoadedItem &)> &, const std::atomic<bool> &,
                      const std::function<void(size_t, size_t)> &) {}

} // namespace host
