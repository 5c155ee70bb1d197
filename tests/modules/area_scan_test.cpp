// area.scan through real rules over real buffers.
#include "tests/support/engine_harness.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace engine_test {

using namespace engine_harness;
namespace {

// These strings must stay above the table of cases, which joins them while the file's globals are
// initialised in order. They hold no zero byte, so each literal is taken whole.
const std::string A = "\x11\x22\x33\x44";
const std::string B = "\x55\x66\x77\x88";
const std::string C = "\x99\xAA\xBB\xCC";
const std::string Missing = "\xDE\xAD\xBE\xEF"; // never in a buffer
const std::string Q = "\x01\x02\x03\x04\x05\x06\x07\x08";
const std::string QMissing = "\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8";

// One call of area.scan over one buffer. The numeric arguments are text because they are pasted
// into the rule's source, which lets a case pass "-1" as a rule's author would write it.
struct AreaCase {
    const char *name;
    // The size also limits where a value may start: with 64 bytes and four-byte values the window
    // stops before 60, so A at 59 is found and A at 60 is not.
    size_t size;
    std::vector<Piece> pieces;
    // Arguments as written in the rule.
    const char *centre, *width, *count, *range;
    // Raw bytes of the values, one after another, at least count times the value's width in bytes.
    // The centre already counts as one, so count 3 with A + B + Missing succeeds once two of the
    // three are placed. Equal values each need a place of their own: A + A + Missing fails with
    // one A in the buffer and succeeds with two.
    std::string values;
    // An argument error is expected here for a range below width times count: two four-byte values
    // need at least 8, so 7 is refused while 8 is accepted.
    int code;   // the scan's result
    // Must be false in a case that expects an error, because the test adds area_found to the
    // expected rules without looking at the code.
    bool found; // area.scan's answer when the scan succeeds
};

// GoogleTest prints a failing parameter through this operator, which it finds because it shares a
// namespace with AreaCase. Without it the message would show the struct's raw bytes.
std::ostream &operator<<(std::ostream &out, const AreaCase &c) {
    return out << c.name;
}

// Turns bytes into the escapes of a rule's string literal, so that unprintable values survive
// being pasted into source text: 0x11 becomes a backslash followed by x11.
std::string escaped(const std::string &bytes) {
    std::string text;
    // The unsigned type matters: where char is signed, 0x99 would reach the format as a negative
    // int, print as FFFFFF99 and be cut down to FF by the small buffer.
    for (unsigned char byte : bytes) {
        // Backslash, x, two digits and the closing zero.
        char escape[5];
        std::snprintf(escape, sizeof(escape), "\\x%02X", byte);
        text += escape;
    }
    return text;
}

// clang-format off
const AreaCase cases[] = {
    // name                                   size  pieces            centre  width count range  values
    // Placing values around the centre (which counts as one placed value).
    {"one of two placed, plus the centre",      64, {{10, A}},          "32", "32", "2", "32", A + B, 0, true},
    {"none of two placed",                      64, {},                 "32", "32", "2", "32", A + B, 0, false},
    {"two of three placed",                     64, {{10, A}, {50, B}}, "32", "32", "3", "32", A + B + Missing, 0, true},
    {"one of three placed",                     64, {{10, A}},          "32", "32", "3", "32", A + B + Missing, 0, false},
    {"count 1 needs only the centre",           64, {},                 "32", "32", "1", "32", A, 0, true},
    {"value only at the centre is not placed",  64, {{32, A}},          "32", "32", "2", "32", A + B, 0, false},
    {"equal values with one place",             64, {{10, A}},          "32", "32", "3", "32", A + A + Missing, 0, false},
    {"equal values with two places",            64, {{10, A}, {20, A}}, "32", "32", "3", "32", A + A + Missing, 0, true},
    {"placed values may overlap",               64, {{10, A + "\x55"}}, "32", "32", "3", "32", A + A.substr(1) + "\x55" + Missing, 0, true},
    // Widths.
    {"width 64 compares eight bytes",           64, {{8, Q}},           "32", "64", "2", "32", Q + QMissing, 0, true},
    {"width 64 with only four equal bytes",     64, {{8, Q.substr(0, 4)}}, "32", "64", "2", "32", Q + QMissing, 0, false},
    {"width 71 works as 64",                    64, {{8, Q}},           "32", "71", "2", "32", Q + QMissing, 0, true},
    {"width 39 compares four bytes as 32",      64, {{10, A}},          "32", "39", "2", "32", A + B, 0, true},
    {"width 39 takes values four bytes apart",  64, {{10, B}, {20, C}}, "32", "39", "3", "32", A + B + C, 0, true},
    // The window: [centre - range, centre + range), clipped to [0, size - w).
    {"lowest position of the window",           64, {{24, A}},          "32", "32", "2", "8", A + B, 0, true},
    {"highest position of the window",          64, {{39, A}},          "32", "32", "2", "8", A + B, 0, true},
    {"centre + range is outside the window",    64, {{40, A}},          "32", "32", "2", "8", A + B, 0, false},
    {"window clipped at the start",             64, {{0, A}},           "4", "32", "2", "100", A + B, 0, true},
    {"window clipped at the end",               64, {{59, A}},          "60", "32", "2", "100", A + B, 0, true},
    {"last start position size - w never found", 64, {{60, A}},         "50", "32", "2", "100", A + B, 0, false},
    {"centre beyond the block, block in range", 64, {{10, A}},          "1000", "32", "2", "990", A + B, 0, true},
    {"centre far beyond the block",             64, {{10, A}},          "1000", "32", "2", "100", A + B, 0, false},
    {"negative centre is far beyond the block", 64, {{10, A}},          "-1", "32", "2", "100", A + B, 0, false},
    {"negative range reaches the whole block",  64, {{50, A}},          "32", "32", "2", "-1", A + B, 0, true},
    {"window smaller than w x count",            8, {{0, A}},           "0", "32", "2", "8", A + B, 0, false},
    {"block smaller than one value",             3, {},                 "0", "32", "1", "8", A, 0, false},
    // Invalid arguments stop the scan.
    {"width 16",                                64, {{10, A}},          "32", "16", "2", "32", A + B, ERROR_INVALID_ARGUMENT, false},
    {"width 48",                                64, {{10, A}},          "32", "48", "2", "32", A + B + A + B, ERROR_INVALID_ARGUMENT, false},
    {"count 0",                                 64, {{10, A}},          "32", "32", "0", "32", A + B, ERROR_INVALID_ARGUMENT, false},
    {"range smaller than w x count",            64, {{10, A}},          "32", "32", "2", "7", A + B, ERROR_INVALID_ARGUMENT, false},
    {"count -1 with range -1",                  64, {},                 "32", "64", "-1", "-1", A + B, ERROR_INVALID_ARGUMENT, false},
    {"values shorter than count x w",           64, {{10, A}},          "32", "32", "3", "32", A + B, ERROR_INVALID_ARGUMENT, false},
};
// clang-format on

class AreaScan : public ::testing::TestWithParam<AreaCase> {};

// Compiles one rule around the case's arguments, next to a rule that is true for any buffer. That
// second rule tells an area.scan that answered false from a scan that stopped: the first still
// reports "always", the second reports nothing.
TEST_P(AreaScan, AnswersThroughARule) {
    const AreaCase &c = GetParam();
    std::string source = "import \"area\"\n"
                         "rule always { condition: true }\n"
                         "rule area_found { condition: area.scan(" +
                         std::string(c.centre) + ", " + c.width + ", " + c.count + ", " + c.range + ", \"" +
                         escaped(c.values) + "\") }\n";
    Compiled compiled = compileRules(source);
    // Stops here on a compile error and shows the source, since the scan below needs valid rules.
    ASSERT_TRUE(compiled.rules) << source;

    ScanOutcome outcome = scanBuffer(compiled.rules.get(), makeBuffer(c.size, c.pieces));
    EXPECT_EQ(outcome.code, c.code);
    std::vector<std::string> expected;
    // A failing function ends the scan before any rule is reported.
    if (c.code == ERROR_SUCCESS)
        expected.push_back("always");
    if (c.found)
        expected.push_back("area_found");
    // The comparison includes order, so the expected names are added in the order in which the
    // rules are declared.
    EXPECT_EQ(outcome.matching, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AreaScan, ::testing::ValuesIn(cases));

TEST(AreaScanUse, CentreFromAStringMatch) {
    // @m[i] is the offset of the i-th match and #m their number, so area.scan runs with each
    // marker as the centre until one succeeds. Count 3 asks for two placed values besides the
    // centre, and as Missing is never in the buffer, these must be A and B.
    Compiled compiled = compileRules("import \"area\"\n"
                                     "rule near_marker {\n"
                                     "  strings: $m = \"MARK\"\n"
                                     "  condition: for any i in (1..#m): (area.scan(@m[i], 32, 3, 16, \"" +
                                     escaped(A + B + Missing) + "\"))\n}\n");
    ASSERT_TRUE(compiled.rules);
    // Only the second marker has both values within 16 bytes.
    auto buffer = makeBuffer(256, {{20, "MARK"}, {30, A}, {100, "MARK"}, {90, A}, {110, B}});
    // Around the marker at 20 the window runs from 4 up to 36 and holds A alone. Around the one at
    // 100 it runs from 84 up to 116 and holds A at 90 and B at 110.
    EXPECT_EQ(scanBuffer(compiled.rules.get(), buffer).matching, std::vector<std::string>{"near_marker"});
    // B at 120 now lies beyond the second window, which ends before 116, and the nearest A is at
    // 30, so neither marker has two values.
    auto farApart = makeBuffer(256, {{20, "MARK"}, {30, A}, {100, "MARK"}, {120, B}});
    EXPECT_TRUE(scanBuffer(compiled.rules.get(), farApart).matching.empty());
}

} // namespace
} // namespace engine_test
