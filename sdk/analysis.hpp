// State of the host's background analysis.
#pragma once

#include "sdk/types.hpp"

// True when the analysis queue is empty.
HOST_API bool auto_is_ok();
