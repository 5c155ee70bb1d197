// Names and paths from input files as they may be shown in a one-line message.
#pragma once

#include <string>

namespace host {

// The text with every control byte and every byte that is not part of valid UTF-8 written as
// \xHH (a line feed or escape sequence in a section name cannot break or restyle the line).
std::string printable(const std::string &text);

} // namespace host
