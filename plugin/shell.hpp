// The shell: the entry points the host calls, the release of the engine objects and the list
// icon. The layers below the shell ask for term through requestRelease (plugin/run_end.hpp). The
// state named below is the plug-in's (plugin/state.hpp) and matchList.
#pragma once

#include "sdk/plugin.hpp"

// Answers that the plug-in stays loaded; all set-up is lazy. Reads and writes no state.
plugmod_t *init();

// One whole scan, from the banner to the match list; true on every path. Reads and writes
// matchListOpen, rulesPath, resourcesLoaded, listIcon, placeComments, compiledRules and
// matchList, and through the steps it calls the rest of the plug-in's state.
bool run(size_t arg);

// The one release sequence: destroys the compiled rules and the compiler, finalises the engine,
// empties matchList and the segment-name cache, frees the icon and unregisters the resources.
// Writes compiledRules, ruleCompiler, engineStatus, matchList, segmentNameCache, matchListOpen,
// listIcon and resourcesLoaded.
void term();

// Registers the resources again and hands ":/template/icon.png" to the host into listIcon (0 when
// it cannot be read or the host refuses it). Writes listIcon and resourcesLoaded.
void loadListIcon();
