// The host's output window.
#pragma once

#include "sdk/types.hpp"

#include <cstdarg>

// Appends printf-style text to the output window, unchanged; returns the number of characters
// written. User-interface thread only.
HOST_API int msg(const char *format, ...) __attribute__((format(printf, 1, 2)));
HOST_API int vmsg(const char *format, va_list va);
