// The plug-in's version.
#pragma once

#include "sdk/memory.hpp"

constexpr unsigned VERSION_MAJOR = 1, VERSION_MINOR = 0, VERSION_PATCH = 0;

// "MAJOR.MINOR.PATCH" into out; returns out.
qstring &versionString(qstring &out);
