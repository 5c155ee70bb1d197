// Names and paths from input files as they may be shown in a one-line message.
#pragma once

#include "platform/printable_text.hpp"

namespace host {

using platform::printable;

} // namespace host
