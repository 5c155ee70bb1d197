// Linux counterparts of the few system services the plug-in needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// Monotonic high-resolution counter and its ticks per second.
int64_t counterTicks();
int64_t counterFrequency();

// The debugger output: standard error, text as given (no line break added).
void debugOutput(const char *text);

// Full path of the shared object (or executable) that holds the given address; empty when the
// dynamic linker cannot tell.
std::string modulePathOf(const void *addressInModule);

// Logical processors this process may run on (honours the CPU affinity mask); at least 1.
unsigned logicalProcessorCount();

// Memory this process could still fill: the system's available memory and free swap.
uint64_t availableMemory();
// Address space this process may still map under its limit; UINT64_MAX without a limit.
uint64_t addressSpaceLeft();

// Text of a system error or result code into out (size bytes, always terminated): errno values,
// 0x8007xxxx codes (the errno in their low 16 bits) and the few result codes the plug-in makes
// itself. False, with out untouched, when there is no text for the code.
bool systemErrorText(uint32_t code, char *out, size_t size);

// Memory aligned on `alignment` bytes (a power of two); null on failure. Release with alignedFree.
void *alignedAlloc(size_t size, size_t alignment);
void alignedFree(void *ptr);

// The errno of openForSequentialRead for a FIFO, socket or device (systemErrorText has its text).
constexpr int NOT_REGULAR_FILE = 0xFFF0;

// Opens a regular file given by its UTF-16 path for binary reading with the sequential-access
// hint; anything else is refused before it could block. Null with errno set on failure.
FILE *openForSequentialRead(const char16_t *path);
// The same for a path in the host's UTF-16 units.
inline FILE *openForSequentialRead(const std::uint16_t *path) {
    return openForSequentialRead(reinterpret_cast<const char16_t *>(path));
}

} // namespace platform
