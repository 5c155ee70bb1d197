// Console output, fault reports, the clock and the text formatters. Formatters write into the
// caller's buffer and return it, so a call can stand as an argument of consoleMessage.
#pragma once

#include "platform/fault_guard.hpp"
#include "sdk/memory.hpp"

#include <cstdint>
#include <cstdio>

// Buffer sizes, terminator included.
constexpr size_t COUNT_TEXT_SIZE = 32;    // formatCount needs at least 27
constexpr size_t BYTESIZE_TEXT_SIZE = 32; // formatByteSize
constexpr size_t DURATION_TEXT_SIZE = 64; // formatDuration
constexpr size_t ERROR_TEXT_SIZE = 1024;  // errorText

constexpr unsigned VERSION_MAJOR = 1, VERSION_MINOR = 0, VERSION_PATCH = 0;

// printf-style text to the host's output window, unchanged. User-interface thread only.
int consoleMessage(const char *format, ...) __attribute__((format(printf, 1, 2)));
// printf-style text to the debugger output (cut at 4,095 characters); any thread; null: nothing.
void debugMessage(const char *format, ...) __attribute__((format(printf, 1, 2)));
// "Quarry: ** Exception: 0x%08X @ 0x%llX, in %s()! **\n" to the debugger output (toDebugger)
// or the console. Returns 1.
int reportFault(const char *functionName, const platform::Fault &fault, bool toDebugger);

// Writes a guard's report (a format with at most one %s) to the output window; the reporter of
// guardedCall for the entry points that the host and the engine call.
struct ConsoleReport {
    void operator()(const char *format, const char *text = "") const { consoleMessage(format, text); }
};

// Reads the counter frequency of the clock; once, at module load.
void startClock();

// Seconds on the high-resolution clock (arbitrary origin).
double timestamp();

char *formatCount(uint64_t value, char *out);
char *formatByteSize(uint64_t bytes, char *out);
char *formatDuration(double seconds, char *out);
qstring &versionString(qstring &out);
char *errorText(uint32_t code, char *out);
// Size of an open stream, -1 on failure; the position is kept.
int32_t fileSize(FILE *stream);
