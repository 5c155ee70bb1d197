// Text from a file as it may be shown in a message: on a terminal, in an output window, in a
// line that a script splits at its tabs.
#pragma once

#include <string>

namespace platform {

// The text with every control byte and every byte that is not part of valid UTF-8 written as
// \xHH, and every backslash as \\ (a line feed or escape sequence in a name can neither break
// nor restyle the line, and an escaped byte never reads like the text "\x1B").
std::string printable(const std::string &text);

// The value of a hexadecimal digit, -1 for any other character.
inline int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace platform
