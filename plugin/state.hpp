// The plug-in's state: plain module-level variables that live while the plug-in is loaded and
// are never saved.
#pragma once

#include "sdk/plugin.hpp"

#include <yara.h>

// Capacity of a path buffer, terminator included.
constexpr size_t PATH_CAPACITY = 260;

extern bool placeComments;   // write #YARA: comments and refresh the views at the end (on)
extern bool singleThreaded;  // scan with one thread (off)
extern bool verboseMessages; // compiler warnings, include traces, console-log lines (off)

extern wchar16_t rulesPath[PATH_CAPACITY]; // full path of the rules file (UTF-16)
extern char rulesPathText[PATH_CAPACITY];  // UTF-8 copy of rulesPath
extern char rulesFolder[PATH_CAPACITY];    // folder of the rules file, with its trailing '/'

extern YR_COMPILER *ruleCompiler;
extern YR_RULES *compiledRules;
extern int engineStatus; // result of the last yr_initialize, -1: not initialised

extern int listIcon; // host icon id of the plug-in icon, 0: none
extern bool resourcesLoaded;
extern bool matchListOpen;
