// UTF-8 <-> UTF-16 conversion.
#pragma once

#include "sdk/memory.hpp"

// Convert nsyms code units of in (-1: up to the terminator) into out, replacing its content.
// False when in is not valid text (out then holds what could be converted).
idaman THREAD_SAFE bool ida_export utf8_utf16(qwstring *out, const char *in, int nsyms = -1);
idaman THREAD_SAFE bool ida_export utf16_utf8(qstring *out, const wchar16_t *in, int nsyms = -1);
