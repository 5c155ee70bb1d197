// The plug-in descriptor a plug-in exports as the data symbol PLUGIN.
#pragma once

#include "sdk/types.hpp"

// The interface version of this host's own plug-ins.
constexpr int IDP_INTERFACE_VERSION = 700;

// Descriptor flags.
constexpr int PLUGIN_MOD = 0x0001;  // the plug-in changes the database
constexpr int PLUGIN_HIDE = 0x0010; // no menu entry
constexpr int PLUGIN_PROC = 0x0040; // loaded with the processor module, kept until it is unloaded

// What init answers: a plug-in module object, or one of these codes.
struct plugmod_t;
#define PLUGIN_SKIP nullptr          // unload at once
#define PLUGIN_OK ((plugmod_t *)1)   // unload after each run
#define PLUGIN_KEEP ((plugmod_t *)2) // keep loaded until the host closes the database

class plugin_t {
public:
    int version; // IDP_INTERFACE_VERSION
    int flags;
    plugmod_t *(idaapi *init)(void);
    void(idaapi *term)(void);
    bool(idaapi *run)(size_t arg);
    const char *comment;
    const char *help;
    const char *wanted_name;
    const char *wanted_hotkey;
};
static_assert(sizeof(plugin_t) == 64, "the published SDK's plugin_t");
