// The host's user interface. Its services are reached through one function pointer, callui,
// with the code of the service and its arguments; the functions below are the published SDK's
// inline wrappers around it.
#pragma once

#include "sdk/types.hpp"

#include <cstdarg>

class plugin_t;
class segment_t;

// What callui answers, read as the member that the service returns.
union callui_t {
    bool cnd;
    char i8;
    int i;
    short i16;
    int32 i32;
    uchar u8;
    ushort u16;
    uint32 u32;
    char *cptr;
    void *vptr;
    ssize_t ssize;
    segment_t *segptr;
    plugin_t *pluginptr;
};

// The codes of the services this host offers, with the published values.
enum ui_notification_t {
    ui_screenea = 11,              // (ea_t *out): the address the current view shows
    ui_refresh = 15,               // (): redraw every view now
    ui_choose = 16,                // (choose_type_t, ...): open a chooser
    ui_msg = 23,                   // (const char *format, va_list): append to the output window
    ui_ask_file = 29,              // (bool for_saving, const char *defval, const char *format, va_list)
    ui_refresh_chooser = 78,       // (const char *title): the chooser's rows have changed
    ui_load_custom_icon = 98,      // (const void *ptr, unsigned int len, const char *format)
    ui_free_custom_icon = 99,      // (int icon_id)
    ui_jumpto = 115,               // (ea_t ea, int opnum, int uijmp_flags)
    ui_chooser_default_enter = 165 // (chooser_base_t *, sizevec_t *sel)
};

// The kinds of ui_choose; this host opens generic choosers only.
enum choose_type_t { chtype_generic = 0 };

idaman callui_t ida_export_data(idaapi *callui)(ui_notification_t what, ...);

// Asks the user for a file. defval: the default answer, used as the dialog's file-type filter
// when it holds wildcards ("*.yar;*.yara"); format: printf-style prompt. Returns a UTF-8 path in
// a host buffer that stays valid until the next call, or null when the user cancelled.
AS_PRINTF(3, 0) inline char *vask_file(bool for_saving, const char *defval, const char *format, va_list va) {
    return callui(ui_ask_file, for_saving, defval, format, va).cptr;
}
AS_PRINTF(3, 4) inline char *ask_file(bool for_saving, const char *defval, const char *format, ...) {
    va_list va;
    va_start(va, format);
    char *answer = vask_file(for_saving, defval, format, va);
    va_end(va);
    return answer;
}

// Icons the plug-in hands to the host (PNG bytes, format "png"). 0 on failure.
inline int load_custom_icon(const void *ptr, unsigned int len, const char *format) {
    return callui(ui_load_custom_icon, ptr, len, format).i;
}
inline void free_custom_icon(int icon_id) {
    callui(ui_free_custom_icon, icon_id);
}

// Jump flags.
constexpr int UIJMP_ACTIVATE = 0x0001; // activate the view
constexpr int UIJMP_DONTPUSH = 0x0002; // no entry in the jump history

// Moves the current view to the item that holds ea; false when ea is outside the database.
inline bool jumpto(ea_t ea, int opnum = -1, int uijmp_flags = UIJMP_ACTIVATE) {
    return callui(ui_jumpto, ea, opnum, uijmp_flags).cnd;
}
// The address the current view shows.
inline ea_t get_screen_ea() {
    ea_t ea;
    callui(ui_screenea, &ea);
    return ea;
}
// Redraws every view now.
inline void refresh_idaview_anyway() {
    callui(ui_refresh);
}
