// Everything a plug-in sees of the host.
#pragma once

#include "sdk/analysis.hpp"
#include "sdk/bytes.hpp"
#include "sdk/choosers.hpp"
#include "sdk/console.hpp"
#include "sdk/memory.hpp"
#include "sdk/plugin.hpp"
#include "sdk/segments.hpp"
#include "sdk/text.hpp"
#include "sdk/types.hpp"
#include "sdk/ui.hpp"
