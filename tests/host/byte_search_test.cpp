// Searching the database's bytes: hex patterns with wildcards, text in ASCII and UTF-16LE,
// forward and backward across segments and across the blocks a search reads.
#include "host/kernel/byte_search.hpp"
#include "tests/host/loaded_segment.hpp"

#include <gtest/gtest.h>

namespace {

using host::BytePattern;
using host::Database;

// Parses a pattern that the test expects to be valid. A failure is recorded with the parser's
// reason and an empty pattern is returned, because a fatal ASSERT cannot be used in a function
// that returns a value.
BytePattern hex(const std::string &text) {
    std::string why;
    std::optional<BytePattern> p = BytePattern::fromHex(text, &why);
    EXPECT_TRUE(p) << text << ": " << why;
    return p ? *p : BytePattern();
}

TEST(BytePattern, ReadsHexPairsAndWildcardsAndSaysWhatIsWrong) {
    BytePattern p = hex("48 8b ?? 05");
    const uint8_t yes[] = {0x48, 0x8B, 0x77, 0x05}, no[] = {0x48, 0x8B, 0x77, 0x06};
    EXPECT_TRUE(p.matchesAt(yes));
    EXPECT_FALSE(p.matchesAt(no));
    EXPECT_EQ(hex("488B??05").size(), 4u);
    EXPECT_EQ(p.anchor(), (std::vector<uint8_t>{0x48, 0x8B}));

    // Half a byte, an odd digit at the end, letters that are not hex, a single question mark, and
    // nothing at all; each must also give a reason.
    for (const char *bad : {"4", "48 8", "zz", "48 ?", "", "  "}) {
        std::string why;
        EXPECT_FALSE(BytePattern::fromHex(bad, &why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
}

TEST(BytePattern, TextMatchesEitherCaseUnlessAskedAndInUtf16) {
    const std::string data = "xxAeS-sBoXyy";
    // Gives the offset of the first match, or -1 for none, so that both outcomes compare as plain
    // numbers.
    auto at = [&](const BytePattern &p, const std::string &in) {
        auto found = p.findFirst(reinterpret_cast<const uint8_t *>(in.data()), in.size());
        return found ? long(*found) : -1L;
    };
    // The second argument asks for UTF-16LE, the third for exact case. The match is at 2, after
    // "xx".
    EXPECT_EQ(at(BytePattern::fromText("aes-sbox", false, false), data), 2);
    EXPECT_EQ(at(BytePattern::fromText("aes-sbox", false, true), data), -1);
    EXPECT_EQ(at(BytePattern::fromText("AeS", false, true), data), 2);
    // The length is given because the text holds zero bytes; without it the string would end after
    // "x".
    const std::string wide("x\0A\0e\0S\0", 8);
    EXPECT_EQ(at(BytePattern::fromText("aes", true, false), wide), 2);
    EXPECT_EQ(at(BytePattern::fromText("aes", false, false), wide), -1);
    // Outside ASCII: the UTF-8 bytes, or the UTF-16 units (a pair beyond the first plane).
    EXPECT_EQ(BytePattern::fromText("\xc3\xa9", false, false).size(), 2u);
    EXPECT_EQ(BytePattern::fromText("\xc3\xa9", true, false).size(), 2u);
    // One character beyond the first plane takes two UTF-16 units of 2 bytes each, hence 4.
    EXPECT_EQ(BytePattern::fromText("\xf0\x9f\x98\x80", true, false).size(), 4u);
}

// Two segments with a gap; the second larger than a block, with a hit across a block's end.
Database sample() {
    host::LoadedImage image;
    std::vector<uint8_t> a(64, 0), b((size_t(4) << 20) + 64, 0);
    // Puts CA FE at 0x1008 and, as 40 is 0x28, at 0x1028.
    for (size_t at : {size_t(8), size_t(40)}) {
        a[at] = 0xCA;
        a[at + 1] = 0xFE;
    }
    // This hit starts at 0x4FFFFF and ends at 0x500001. A search that looked at each block alone
    // would miss it, since neither block holds all three bytes.
    b[(size_t(4) << 20) - 1] = 0xCA; // the last byte of the first block
    b[size_t(4) << 20] = 0x11;
    b[(size_t(4) << 20) + 1] = 0xFE;
    image.segments.push_back(kernel_tests::segment("a", 0x1000, 0x1100, a)); // 64 stored bytes
    image.segments.push_back(kernel_tests::segment("b", 0x100000, 0x100000 + ea_t(b.size()), b));
    return Database(std::move(image));
}

TEST(ByteSearch, FindsForwardAndBackwardFromAnAddressAcrossSegmentsAndBlocks) {
    Database db = sample();
    std::vector<BytePattern> p{hex("CA ?? FE")};
    std::vector<BytePattern> exact{hex("CA FE")};
    const ea_t acrossBlocks = 0x100000 + (ea_t(4) << 20) - 1;
    struct Case {
        // A reference, so the pattern lists must outlive the cases.
        const std::vector<BytePattern> &pattern;
        ea_t from;
        bool backward, includeFrom;
        std::optional<ea_t> hit;
    };
    // A forward search from 0x1008 finds the hit there only with includeFrom; without it the
    // answer is the next one, 0x1028. Going back from 0x200000 starts inside segment b, finds
    // nothing below that address there and crosses the gap to 0x1028. BADADDR as the start of a
    // backward search covers the whole database.
    const Case cases[] = {
        {exact, 0, false, true, 0x1008},
        {exact, 0x1008, false, true, 0x1008},
        {exact, 0x1008, false, false, 0x1028},
        {exact, 0x1029, false, true, std::nullopt}, // the other hit has a byte between
        {p, 0x1029, false, true, acrossBlocks},
        {p, acrossBlocks, false, false, std::nullopt},
        {p, BADADDR, true, false, acrossBlocks},
        {exact, 0x200000, true, false, 0x1028},
        {exact, 0x1028, true, false, 0x1008},
        {exact, 0x1008, true, false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.from << (c.backward ? " back" : " forward"));
        EXPECT_EQ(host::findNext(db, c.pattern, c.from, c.backward, c.includeFrom), c.hit);
    }
}

// The patterns overlap on purpose: CA alone also matches wherever the two longer ones do, yet each
// address is listed once. That leaves three hits, so a limit of 10 cuts nothing and a limit of 2
// drops the last.
TEST(ByteSearch, ListsEveryHitOfAnyPatternOnceInAddressOrderUpToALimit) {
    Database db = sample();
    const ea_t acrossBlocks = 0x100000 + (ea_t(4) << 20) - 1;
    std::vector<BytePattern> patterns{hex("CA FE"), hex("CA ?? FE"), hex("CA")};
    // Starts as true so that the first call has to write false itself.
    bool cut = true;
    EXPECT_EQ(host::findAllHits(db, patterns, 10, &cut), (std::vector<ea_t>{0x1008, 0x1028, acrossBlocks}));
    EXPECT_FALSE(cut);
    EXPECT_EQ(host::findAllHits(db, patterns, 2, &cut), (std::vector<ea_t>{0x1008, 0x1028}));
    EXPECT_TRUE(cut);
}

} // namespace
