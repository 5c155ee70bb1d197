// Text conversion and host strings of the kernel.
#include "sdk/sdk.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

// For a refused input only the return value is checked, so out stays empty there.
struct Utf8Case {
    const char *name;
    std::string in;
    bool valid;
    std::u16string out; // what a valid input converts to
};

class Utf8ToUtf16 : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToUtf16, ConvertsOrRefuses) {
    const Utf8Case &c = GetParam();
    qwstring out;
    // Old text proves that a conversion replaces what was there: for the empty input, a converter
    // that left the string alone would give "stale".
    out = u"stale";
    EXPECT_EQ(utf8_utf16(&out, c.in.c_str(), int(c.in.size())), c.valid);
    if (c.valid) {
        EXPECT_EQ(std::u16string(out.c_str(), out.size()), c.out);
        qstring back;
        // The way back takes no count and ends at the terminator, so a valid case must not hold a
        // zero character.
        ASSERT_TRUE(utf16_utf8(&back, out.c_str()));
        EXPECT_EQ(std::string(back.c_str(), back.size()), c.in);
    }
}

// The four-byte sequence needs a surrogate pair, so its case turns nine bytes into four units.
// Three refused inputs sit at the edges of the encoding: C0 80 spells U+0000 in two bytes, ED A0
// 80 spells the surrogate U+D800, and F4 90 80 80 spells U+110000, one past the last code point.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8ToUtf16,
                         testing::Values(Utf8Case{"ascii", "C:\\rules\\a.yar", true, u"C:\\rules\\a.yar"},
                                         Utf8Case{"two_three_four_bytes",
                                                  "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true,
                                                  u"\u00e9\u20ac\U0001F600"},
                                         Utf8Case{"empty", "", true, u""},
                                         Utf8Case{"overlong", "\xc0\x80", false, u""},
                                         Utf8Case{"encoded_surrogate", "\xed\xa0\x80", false, u""},
                                         Utf8Case{"past_unicode", "\xf4\x90\x80\x80", false, u""},
                                         Utf8Case{"cut_sequence", "a\xe2\x82", false, u""},
                                         Utf8Case{"lone_continuation", "\x80", false, u""},
                                         Utf8Case{"invalid_lead", "\xff", false, u""}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Utf8ToUtf16, CountStopsBeforeTheTerminator) {
    qwstring out;
    ASSERT_TRUE(utf8_utf16(&out, "abcdef", 3));
    EXPECT_EQ(std::u16string(out.c_str(), out.size()), u"abc");
    // A count that cuts a sequence in two is a cut sequence.
    EXPECT_FALSE(utf8_utf16(&out, "\xc3\xa9", 1));
}

TEST(Utf16ToUtf8, RefusesUnpairedSurrogates) {
    const char16_t loneHigh[] = {u'a', 0xD83D, u'b', 0};
    const char16_t loneLow[] = {0xDE00, 0};
    const char16_t reversed[] = {0xDE00, 0xD83D, 0};
    // A whole pair: 0x10000 + 0x3D * 0x400 + 0x200 is U+1F600. A count of 1 leaves the high half
    // alone, which must be refused.
    const char16_t cutPair[] = {0xD83D, 0xDE00, 0};
    qstring out;
    EXPECT_FALSE(utf16_utf8(&out, loneHigh));
    EXPECT_FALSE(utf16_utf8(&out, loneLow));
    EXPECT_FALSE(utf16_utf8(&out, reversed));
    EXPECT_FALSE(utf16_utf8(&out, cutPair, 1));
    ASSERT_TRUE(utf16_utf8(&out, cutPair, 2));
    EXPECT_STREQ(out.c_str(), "\xf0\x9f\x98\x80");
}

TEST(HostStrings, PrintfReplacesAndCatAppends) {
    qstring s("old");
    EXPECT_EQ(s.sprnt("%s:%04X", "seg", 0x1f).size(), 8u);
    EXPECT_STREQ(s.c_str(), "seg:001F");
    std::string big(3000, 'x');
    // The 8 characters, the bar and the 3000 make 3009, all of which the empty result below must
    // clear again.
    EXPECT_EQ(s.cat_sprnt("|%s", big.c_str()).size(), 8u + 1 + 3000);
    EXPECT_EQ(std::string(s.c_str()), "seg:001F|" + big);
    EXPECT_EQ(s.sprnt("%s", "").size(), 0u);
    EXPECT_STREQ(s.c_str(), "");
}

TEST(HostHeap, ThrowsWhenMemoryCannotBeHad) {
    // Half of the address range is more than the heap can give, so the request fails without using
    // up memory.
    EXPECT_THROW(qalloc_or_throw(size_t(-1) / 2), std::bad_alloc);
    void *p = qalloc_or_throw(16);
    EXPECT_THROW(qrealloc_or_throw(p, size_t(-1) / 2), std::bad_alloc);
    qfree(p); // a failed realloc leaves the block alone
    EXPECT_EQ(qalloc(size_t(-1) / 2), nullptr);
}

} // namespace
