// The host's output window.
#pragma once

#include "sdk/ui.hpp"

// Appends printf-style text to the output window, unchanged; returns the number of characters
// written. User-interface thread only.
AS_PRINTF(1, 0) inline int vmsg(const char *format, va_list va) {
    return callui(ui_msg, format, va).i;
}
AS_PRINTF(1, 2) inline int msg(const char *format, ...) {
    va_list va;
    va_start(va, format);
    int nbytes = vmsg(format, va);
    va_end(va);
    return nbytes;
}
