// Reading the values of a JSON description: 64-bit addresses, segment types, hex bytes.
// Each gives nothing for a bad value, so that the caller can name the field in its message.
#pragma once

#include <QJsonValue>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// A JSON number that is a whole value in [0, 2^53], or a string "0x..." / decimal up to 2^64-1.
std::optional<uint64_t> jsonAddress(const QJsonValue &value);

// A segment type: a number 0..255 or a name such as "SEG_CODE".
std::optional<uint8_t> jsonSegmentType(const QJsonValue &value);

// Pairs of hex digits, blanks (spaces, tabs, line breaks) allowed between them.
std::optional<std::vector<uint8_t>> parseHexBytes(const std::string &text);

} // namespace host
