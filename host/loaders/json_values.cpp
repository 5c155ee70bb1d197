/*
 * Turns JSON values into addresses, segment types and bytes, giving nothing for malformed input
 * instead of throwing. Address strings go through parseNumberText, which takes digits only, with
 * no sign and no inner blanks. Segment types are first looked up by name and then fall back to
 * jsonAddress, so a type may also be written as 2 or "0x2".
 */
#include "host/loaders/json_values.hpp"
#include "platform/printable_text.hpp"

#include "sdk/segments.hpp"

#include <QString>

#include <cctype>
#include <cmath>
#include <utility>

namespace host {

namespace {

using platform::hexDigit;

std::optional<uint64_t> parseNumberText(const std::string &text) {
    if (text.empty())
        return std::nullopt;
    int base = 10;
    size_t pos = 0;
    // More than two characters are required, so a bare "0x" stays decimal and fails at the x. A
    // leading zero alone does not mean octal: "010" is 10.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        pos = 2;
    }
    uint64_t value = 0;
    for (; pos < text.size(); ++pos) {
        int c = static_cast<unsigned char>(text[pos]);
        int digit;
        if (std::isdigit(c))
            digit = c - '0';
        else if (base == 16 && std::isxdigit(c))
            digit = std::tolower(c) - 'a' + 10;
        else
            return std::nullopt;
        // Tested before multiplying, since value * base + digit could wrap. After
        // 1844674407370955161 a last digit 5 gives exactly 2^64-1 and passes, while 6 is refused.
        if (value > (UINT64_MAX - digit) / base)
            return std::nullopt; // does not fit 64 bits
        value = value * base + digit;
    }
    return value;
}

} // namespace

std::optional<uint64_t> jsonAddress(const QJsonValue &value) {
    if (value.isString())
        return parseNumberText(value.toString().trimmed().toStdString());
    if (!value.isDouble())
        return std::nullopt;
    // Beyond 2^53 a JSON number has lost its low bits: such values must come as strings.
    double number = value.toDouble();
    if (number < 0 || number > 9007199254740992.0 || std::floor(number) != number)
        return std::nullopt;
    return static_cast<uint64_t>(number);
}

std::optional<uint8_t> jsonSegmentType(const QJsonValue &value) {
    static const std::pair<const char *, uint8_t> names[] = {
        {"SEG_NORM", SEG_NORM}, {"SEG_XTRN", SEG_XTRN},     {"SEG_CODE", SEG_CODE}, {"SEG_DATA", SEG_DATA},
        {"SEG_IMP", SEG_IMP},   {"SEG_GRP", SEG_GRP},       {"SEG_NULL", SEG_NULL}, {"SEG_UNDF", SEG_UNDF},
        {"SEG_BSS", SEG_BSS},   {"SEG_ABSSYM", SEG_ABSSYM}, {"SEG_COMM", SEG_COMM}, {"SEG_IMEM", SEG_IMEM},
    };
    if (value.isString()) {
        std::string text = value.toString().toStdString();
        // The match is exact: a name in lower case or with blanks around it is refused.
        for (const auto &[name, code] : names)
            if (text == name)
                return code;
    }
    auto number = jsonAddress(value);
    if (number && *number <= 255)
        return static_cast<uint8_t>(*number);
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> parseHexBytes(const std::string &text) {
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size();) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        int high = hexDigit(text[i]);
        // A last digit without a partner makes low -1, which refuses the whole text. Empty or
        // blank text is no failure: it gives an empty list.
        int low = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
        i += 2;
    }
    return bytes;
}

} // namespace host
