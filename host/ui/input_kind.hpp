// What the loaders will make of a file, known before it is opened: only a raw file needs its
// load address from the user.
#pragma once

#include <string>

namespace host {

// True when the file is no database, executable or JSON description (it loads as raw bytes).
bool needsLoadAddress(const std::string &path);

} // namespace host
