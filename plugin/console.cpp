// The output window, the debugger output, fault reports and the clock.
#include "plugin/console.hpp"

#include "platform/system.hpp"
#include "sdk/console.hpp"

#include <cstdarg>

namespace {

// Ticks per second, the divisor of timestamp. It starts at 1.0 so that a call before startClock
// returns raw ticks and does not divide by zero.
double counterFrequency = 1.0;

} // namespace

int consoleMessage(const char *format, ...) {
    va_list va;
    va_start(va, format);
    int written = vmsg(format, va);
    va_end(va);
    return written;
}

void debugMessage(const char *format, ...) {
    if (!format)
        return;
    char buffer[4096];
    va_list va;
    va_start(va, format);
    // vsnprintf cuts longer text and still terminates it, so the buffer can be passed on as a
    // string.
    vsnprintf(buffer, sizeof buffer, format, va);
    va_end(va);
    platform::debugOutput(buffer);
}

int reportFault(const char *functionName, const platform::Fault &fault, bool toDebugger) {
    const char *format = "Quarry: ** Exception: 0x%08X @ 0x%llX, in %s()! **\n";
    // The variable's type matches %llX whatever integer type the fault stores.
    unsigned long long address = fault.address;
    if (toDebugger)
        debugMessage(format, fault.code, address, functionName);
    else
        consoleMessage(format, fault.code, address, functionName);
    return 1;
}

void startClock() {
    counterFrequency = static_cast<double>(platform::counterFrequency());
}

double timestamp() {
    // 2,500,000,000 ticks at 1,000,000,000 per second give 2.5; subtract two results for a
    // duration.
    return static_cast<double>(platform::counterTicks()) / counterFrequency;
}
