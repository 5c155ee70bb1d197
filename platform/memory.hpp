// How much more memory this process can have.
#pragma once

#include <cstdint>

namespace platform {

// The machine's available memory, or what the process's address-space limit still leaves when
// that is less. 0 when the system tells neither.
uint64_t availableMemoryBytes();

} // namespace platform
