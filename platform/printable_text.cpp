/*
 * Makes bytes of unknown origin displayable in a single pass: plain ASCII and well-formed UTF-8
 * characters are copied, the rest is escaped byte by byte. The validator looks at one position at
 * a time and reports how far the loop may advance. A zero from it costs just one byte, so the scan
 * picks up again at the next valid character.
 */
#include "platform/printable_text.hpp"

#include <cstdio>

namespace platform {

namespace {

// Length of the valid UTF-8 character at text[at], or 0 (no overlong forms, no surrogates).
size_t utf8Length(const std::string &text, size_t at) {
    // Reading past the end gives 0, which no continuation range accepts, so a character cut off by
    // the end of the text is invalid.
    auto byte = [&](size_t n) {
        return at + n < text.size() ? static_cast<unsigned char>(text[at + n]) : 0u;
    };
    unsigned lead = byte(0);
    auto follows = [&](size_t n, unsigned low, unsigned high) { return byte(n) >= low && byte(n) <= high; };
    if (lead >= 0xC2 && lead <= 0xDF)
        return follows(1, 0x80, 0xBF) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // After E0 a second byte below A0 would be overlong; after ED one above 9F would be a
        // surrogate.
        unsigned low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
        return follows(1, low, high) && follows(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // F0 needs 90 or more to avoid overlong forms; F4 stops at 8F, the end of Unicode at
        // U+10FFFF.
        unsigned low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
        return follows(1, low, high) && follows(2, 0x80, 0xBF) && follows(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

} // namespace

std::string printable(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        auto byte = static_cast<unsigned char>(text[at]);
        if (byte == '\\') {
            out += "\\\\";
            ++at;
            continue;
        }
        if (byte >= 0x20 && byte < 0x7F) {
            out += char(byte);
            ++at;
            continue;
        }
        // C1 controls (U+0080 to U+009F) are escaped like the C0 ones.
        size_t length = byte >= 0x80 ? utf8Length(text, at) : 0;
        // A nonzero length guarantees that text[at + 1] exists. U+0085 (C2 85) comes out as
        // \xC2\x85: the lone 85 fails validation in the next round.
        if (length && !(byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0)) {
            out.append(text, at, length);
            at += length;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        out += escaped;
        ++at;
    }
    return out;
}

} // namespace platform
