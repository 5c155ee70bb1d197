// Console output, fault reports and the clock.
#pragma once

#include "platform/fault_guard.hpp"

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
