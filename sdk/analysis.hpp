// State of the host's background analysis.
#pragma once

#include "sdk/types.hpp"

// True when the analysis queue is empty.
idaman bool ida_export auto_is_ok(void);
