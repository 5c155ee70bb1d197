// The host's user-interface services: file dialogs, icons, views.
#pragma once

#include "sdk/memory.hpp"

// Asks the user for a file. defval: the default answer, used as the dialog's file-type filter
// when it holds wildcards ("*.yar;*.yara"); format: printf-style prompt. Returns a UTF-8 path in
// a host buffer that stays valid until the next call, or null when the user cancelled.
HOST_API char *ask_file(bool for_saving, const char *defval, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Icons the plug-in hands to the host (PNG bytes, format "png"). 0 on failure.
HOST_API int load_custom_icon(const void *ptr, unsigned int len, const char *format);
HOST_API void free_custom_icon(int icon_id);

// Jump flags.
constexpr int UIJMP_ACTIVATE = 0x0001; // activate the view
constexpr int UIJMP_DONTPUSH = 0x0002; // no entry in the jump history

// Moves the current view to the item that holds ea; false when ea is outside the database.
HOST_API bool jumpto(ea_t ea, int opnum = -1, int uijmp_flags = UIJMP_ACTIVATE);
// The address the current view shows.
HOST_API ea_t get_screen_ea();
// Redraws every view now.
HOST_API void refresh_idaview_anyway();
