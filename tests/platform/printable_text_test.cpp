// Text from files made fit for a message: valid UTF-8 stays, everything else is escaped.
#include "platform/printable_text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PrintableText, EscapesControlAndInvalidBytesAndBackslashes) {
    const struct {
        const char *name;
        std::string text, expected;
    } cases[] = {
        {"plain", "seg.text-1 /a b", "seg.text-1 /a b"},
        {"accents and CJK kept", "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80"},
        {"C0 controls and DEL", std::string("a\x0B\n\x1B[m\x7F\0b", 9), "a\\x0B\\x0A\\x1B[m\\x7F\\x00b"},
        {"C1 control", "x\xC2\x85y", "x\\xC2\\x85y"},
        {"stray and cut bytes", "\xFF\xC3", "\\xFF\\xC3"},
        {"overlong and surrogate forms", "\xC0\xAF\xED\xA0\x80", "\\xC0\\xAF\\xED\\xA0\\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        // An escaped byte never reads like the text of an escape.
        {"backslashes", "a\\x1B\\\x1B", "a\\\\x1B\\\\\\x1B"},
        {"tab, carriage return", "a\tb\r", "a\\x09b\\x0D"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::printable(c.text), c.expected);
    }
}

} // namespace
