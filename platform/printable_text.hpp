// Text from a file as it may be shown in a message: on a terminal, in an output window, in a
// line that a script splits at its tabs.
#pragma once

#include <string>

namespace platform {

// The text with every control byte and every byte that is not part of valid UTF-8 written as
// \xHH, and every backslash as \\ (a line feed or escape sequence in a name can neither break
// nor restyle the line, and an escaped byte never reads like the text "\x1B").
std::string printable(const std::string &text);

} // namespace platform
