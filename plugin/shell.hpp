// The shell's entry points: what the host calls, and the release of the engine objects. The
// layers below the shell ask for term through requestRelease (plugin/run_end.hpp).
#pragma once

#include "sdk/plugin.hpp"

// Destroys the compiled rules and the compiler and finalises the engine, each only when held.
void releaseRuleEngine();

plugmod_t *init();
bool run(size_t arg);
// The one release sequence: the engine objects, matchList, the segment-name cache, the icon and
// the resources.
void term();
