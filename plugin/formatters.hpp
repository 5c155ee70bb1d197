// Numbers, sizes, durations, system error codes and the plug-in's version as text. Each writes
// into the caller's buffer and returns it, so that a call can stand as an argument of
// consoleMessage. They read no state.
#pragma once

#include "sdk/memory.hpp"

#include <cstddef>
#include <cstdint>

// Buffer sizes, terminator included.
constexpr size_t COUNT_TEXT_SIZE = 32;    // formatCount needs at least 27
constexpr size_t BYTESIZE_TEXT_SIZE = 32; // formatByteSize
constexpr size_t DURATION_TEXT_SIZE = 64; // formatDuration
constexpr size_t ERROR_TEXT_SIZE = 1024;  // errorText

char *formatCount(uint64_t value, char *out);
char *formatByteSize(uint64_t bytes, char *out);
char *formatDuration(double seconds, char *out);
char *errorText(uint32_t code, char *out);

constexpr unsigned VERSION_MAJOR = 1, VERSION_MINOR = 0, VERSION_PATCH = 0;

// "MAJOR.MINOR.PATCH" into out; returns out.
qstring &versionString(qstring &out);
