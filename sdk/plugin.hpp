// The plug-in descriptor a plug-in exports as the data symbol PLUGIN.
#pragma once

#include "sdk/types.hpp"

constexpr int IDP_INTERFACE_VERSION = 700;

// Descriptor flags.
constexpr int PLUGIN_MOD = 0x01;  // the plug-in changes the database
constexpr int PLUGIN_HIDE = 0x20; // no menu entry
constexpr int PLUGIN_PROC = 0x40; // loaded with the processor module, kept until it is unloaded

// Answers of init.
constexpr int PLUGIN_SKIP = 0; // unload at once
constexpr int PLUGIN_OK = 1;   // unload after each run
constexpr int PLUGIN_KEEP = 2; // keep loaded until the host closes the database

struct plugin_t {
    int version; // IDP_INTERFACE_VERSION
    int flags;
    int (*init)();
    void (*term)();
    bool (*run)(size_t arg);
    const char *comment;
    const char *help;
    const char *wanted_name;
    const char *wanted_hotkey;
};
