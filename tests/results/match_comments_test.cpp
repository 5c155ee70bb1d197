// The #YARA: marks that a run leaves in the repeatable comments, seen through the batch host.
#include "tests/results/quarry_session.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

using namespace results_test;
using namespace testing_support;

namespace {

// Runs rules over a made-up database and compares the repeatable comments dumped afterwards with a
// table of cases. A case's index fixes its item's address and its id byte, so commentSession,
// which builds database and rules, and expectCaseComments, which checks the dump, must walk the
// same table. The tests vary the host's bitness, repeat the run, or change a setting; the last one
// uses a compiled program instead of the table. The expected marks end in a blank, which is part
// of the text written.
std::string mark(const std::string &description) {
    return "#YARA: \"" + description + "\" ";
}

// Escapes quotes, backslashes and line feeds only. Other bytes, such as UTF-8 sequences, pass
// through as they are, so a case whose comment holds another control character would give invalid
// JSON.
std::string jsonString(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

// Upper-case digits without padding. The same spelling goes into the JSON, serves as the key into
// the dumped comments and is expected in the verbose messages, so changing it affects all three.
std::string hexAddress(unsigned long long ea) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX", ea);
    return text;
}

// One four-byte instruction item per case; {ID} in the rules stands for the item's third byte,
// so that each case's rules match its own item only.
struct CommentCase {
    const char *name;
    std::string rules;
    // Without a value the item gets no comment entry in the database at all.
    std::optional<std::string> existing;
    // The whole comment after the run, not just the mark; equal to existing where the run must
    // leave it alone. It can't stand for "no comment", because expectCaseComments wants an entry
    // for each item.
    std::string expected;
};

constexpr unsigned long long TEXT_START = 0x401000;
// Must equal the number of bytes commentSession writes per case: the four of the item and twelve
// zeros.
constexpr unsigned ITEM_STRIDE = 0x10;

// With a line feed, 12 bytes remain of 1,023: the 8 of the mark's opening and the 4 of "long". The
// closing quote and the blank are lost.
const std::string LONG_COMMENT(1010, 'L');
// 1,008 characters, a line feed and a 14-byte mark fill the 1,023 bytes exactly.
const std::string ROOM_FOR_A_MARK(1008, 'L');
// 1,013 characters and a line feed leave room for the mark's opening and one byte.
const std::string ROOM_FOR_ONE_BYTE(1013, 'L');
// 1,014 + 1 + 8 is already 1,023, so not one byte of the description would fit.
const std::string NO_ROOM(1014, 'L');

// Used with the two-byte character C3 A9 to reach the limit in the middle of a character. A
// description of 600 of them is cut to 507: the opening's 8 bytes and 1,014 more make 1,022, and
// the one byte left can't hold half a character.
std::string repeated(const std::string &text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// All rules end up in one rule file, so each rule name must be unique in the table. Inserting a
// case shifts the addresses and ids of those after it, which is harmless as both are derived from
// the index. In the raw strings \xC3\xA9 is an escape that YARA resolves; in the ordinary literals
// the C++ compiler does.
const std::vector<CommentCase> &commentCases() {
    static const std::vector<CommentCase> cases = {
        {"mark alone",
         R"(rule plain { meta: description = "plain" strings: $ = { 5A A5 {ID} 3C } condition: all of them })",
         std::nullopt, mark("plain")},
        {"tail byte marks the head",
         R"(rule tail { meta: description = "tail" strings: $ = { {ID} 3C } condition: all of them })",
         std::nullopt, mark("tail")},
        {"short comment gets a blank",
         R"(rule abc { meta: description = "d" strings: $ = { 5A A5 {ID} } condition: all of them })", "abc",
         "abc " + mark("d")},
        {"53 characters get a blank",
         R"(rule c53 { meta: description = "d" strings: $ = { 5A A5 {ID} } condition: all of them })",
         std::string(53, 'x'), std::string(53, 'x') + " " + mark("d")},
        {"54 characters get a line feed",
         R"(rule c54 { meta: description = "d" strings: $ = { 5A A5 {ID} } condition: all of them })",
         std::string(54, 'x'), std::string(54, 'x') + "\n" + mark("d")},
        {"foreign mark left alone",
         R"(rule foreign { meta: description = "d" strings: $ = { 5A A5 {ID} } condition: all of them })",
         "note #YARA: \"other\" ", "note #YARA: \"other\" "},
        {"9 characters are searched",
         R"(rule nine { meta: description = "d" strings: $ = { 5A A5 {ID} } condition: all of them })",
         "#YARA: ab", "#YARA: ab"},
        {"8 characters are not searched",
         R"(rule eight { meta: description = "d" strings: $ = { 5A A5 {ID} } condition: all of them })",
         "#YARA: a", "#YARA: a " + mark("d")},
        {"7 characters are not searched",
         R"(rule seven { meta: description = "d" strings: $ = { 5A A5 {ID} } condition: all of them })",
         "#YARA: ", "#YARA:  " + mark("d")},
        {"no metadata", R"(rule no_meta { strings: $ = { 5A A5 {ID} } condition: all of them })",
         std::nullopt, mark("no_meta")},
        {"empty description",
         R"(rule empty_desc { meta: description = "" strings: $ = { 5A A5 {ID} } condition: all of them })",
         std::nullopt, mark("empty_desc")},
        {"integer description",
         R"(rule int_desc { meta: description = 5 strings: $ = { 5A A5 {ID} } condition: all of them })",
         std::nullopt, mark("int_desc")},
        {"string after an integer description",
         R"(rule int_then_text { meta: description = 5 description = "text" description = "later" strings: $ = { 5A A5 {ID} } condition: all of them })",
         std::nullopt, mark("text")},
        {"long comment with just room for the mark",
         R"(rule room { meta: description = "long" strings: $ = { 5A A5 {ID} } condition: all of them })",
         ROOM_FOR_A_MARK, ROOM_FOR_A_MARK + "\n" + mark("long")},
        {"1,010 characters get a shortened mark",
         R"(rule long_one { meta: description = "long" strings: $ = { 5A A5 {ID} } condition: all of them })",
         LONG_COMMENT, LONG_COMMENT + "\n#YARA: \"long"},
        {"room for the opening and one character",
         R"(rule one_byte { meta: description = "long" strings: $ = { 5A A5 {ID} } condition: all of them })",
         ROOM_FOR_ONE_BYTE, ROOM_FOR_ONE_BYTE + "\n#YARA: \"l"},
        {"a first character that does not fit whole leaves no mark",
         R"(rule wide_first { meta: description = "\xC3\xA9t\xC3\xA9" strings: $ = { 5A A5 {ID} } condition: all of them })",
         ROOM_FOR_ONE_BYTE, ROOM_FOR_ONE_BYTE},
        // Two matches on the item: it is said to have no room once.
        {"no room for the opening and one character",
         R"(rule no_room { meta: description = "long" strings: $ = { 5A A5 {ID} } condition: all of them }
            rule no_room_either { strings: $ = { A5 {ID} } condition: all of them })",
         NO_ROOM, NO_ROOM},
        {"1,200 bytes of two-byte characters kept whole",
         R"(rule accents { meta: description = "long" strings: $ = { 5A A5 {ID} } condition: all of them })",
         repeated("\xC3\xA9", 600), repeated("\xC3\xA9", 600)},
        {"long description cut between characters",
         "rule long_desc { meta: description = \"" + repeated("\xC3\xA9", 600) +
             "\" strings: $ = { 5A A5 {ID} } condition: all of them }",
         std::nullopt, "#YARA: \"" + repeated("\xC3\xA9", 507)},
        {"first of two rules on one item",
         R"(rule first { strings: $ = { A5 {ID} } condition: all of them }
            rule second { meta: description = "second" strings: $ = { {ID} 3C } condition: all of them })",
         std::nullopt, mark("first")},
    };
    return cases;
}

// Index 1 gives 0x401010. The number of cases is a valid argument too and gives the exclusive end
// of the segment.
unsigned long long itemAddress(size_t index) {
    return TEXT_START + ITEM_STRIDE * index;
}

BatchHost commentSession(int bits) {
    const auto &cases = commentCases();
    std::string bytes, items, comments, rules;
    for (size_t i = 0; i < cases.size(); ++i) {
        // The id has to fit in one byte, which limits the table to 255 cases.
        unsigned id = unsigned(i + 1);
        // The item's bytes are 5A A5 id 3C. A rule on the tail, such as id 3C, matches at the
        // item's third byte, yet the mark is expected at its head.
        bytes += hexBytes({0x5A, 0xA5, id, 0x3C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) + " ";
        items += std::string(i ? "," : "") + "{\"ea\": \"" + hexAddress(itemAddress(i)) +
                 "\", \"size\": 4, \"kind\": \"code\"}";
        // The first case with a comment is the third one, so the index can't tell whether a comma
        // is due, as it does for the items.
        if (cases[i].existing)
            comments += std::string(comments.empty() ? "" : ",") + "{\"ea\": \"" +
                        hexAddress(itemAddress(i)) + "\", \"text\": " + jsonString(*cases[i].existing) +
                        ", \"repeatable\": true}";
        std::string caseRules = cases[i].rules;
        // Starts from the front each time, since a case may hold several rules with a placeholder
        // each. The loop ends because the hex digits put in never form a new {ID}.
        for (size_t at; (at = caseRules.find("{ID}")) != std::string::npos;)
            caseRules.replace(at, 4, hexBytes({id}));
        rules += caseRules + "\n";
    }
    std::string json =
        "{\"segments\": [{\"name\": \".text\", \"class\": \"CODE\", \"type\": 2, \"start\": \"" +
        hexAddress(TEXT_START) + "\", \"end\": \"" + hexAddress(itemAddress(cases.size())) +
        "\", \"bytes\": \"" + bytes + "\"}], \"items\": [" + items + "], \"comments\": [" + comments + "]}";
    return matchSession(bits, json, rules);
}

void expectCaseComments(const std::map<std::string, std::string> &dumped) {
    const auto &cases = commentCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        auto found = dumped.find(hexAddress(itemAddress(i)));
        // A missing comment ends only this function, before found is dereferenced; the calling
        // test goes on. ASSERT macros also require the function to return void.
        ASSERT_NE(found, dumped.end());
        EXPECT_EQ(found->second, cases[i].expected);
    }
    // Only item heads carry comments.
    EXPECT_EQ(dumped.size(), cases.size());
}

class MatchComments : public ::testing::TestWithParam<int> {};

TEST_P(MatchComments, MarksEveryItemOnce) {
    BatchHost session = commentSession(GetParam());
    // The trace makes the refresh request visible in the error output, where the check below looks
    // for it.
    session.with({"--trace-ui"});
    BatchResult result = session.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    expectCaseComments(dumpedComments(result.out));
    EXPECT_NE(result.err.find("ui: refresh"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(BothFlavours, MatchComments, ::testing::Values(64, 32),
                         [](const auto &info) { return "bits" + std::to_string(info.param); });

// The table still holds for the second run: a comment that got a mark now has more than eight
// characters and contains #YARA:, and those that were too full are as full as before.
TEST(MatchCommentsAgain, SecondRunOverTheSameDatabaseChangesNothing) {
    BatchHost session = commentSession(64);
    ProcessResult first = session.run();
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // The database exists now: the second session opens it instead of the JSON.
    ProcessResult second = session.run();
    ASSERT_EQ(second.exitCode, 0) << second.err;
    // Unchanged comments would prove nothing if the second run had found no matches.
    EXPECT_NE(second.out.find("Quarry: Found "), std::string::npos) << second.out;
    expectCaseComments(dumpedComments(second.out));
}

// With verbose messages each item without room for a mark is named once, whatever matched it.
TEST(MatchCommentsVerbose, ItemsWithoutRoomAreNamedOnce) {
    BatchHost session = commentSession(64);
    session.with({"--check", "Verbose messages=on"});
    BatchResult result = session.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    expectCaseComments(dumpedComments(result.out));
    const auto &cases = commentCases();
    // The size test separates full comments from short ones kept because they already hold #YARA:.
    // Three cases remain, at 0x401100, 0x401110 and 0x401120. Comparing whole vectors also checks
    // the order and catches a repeated line, as the item at 0x401110 has two matches.
    std::vector<std::string> expected, said;
    for (size_t i = 0; i < cases.size(); ++i)
        if (cases[i].existing && cases[i].expected == *cases[i].existing && cases[i].existing->size() > 1000)
            expected.push_back("Quarry: No room for a mark beside the comment at " +
                               hexAddress(itemAddress(i)) + ".");
    for (const std::string &line : result.consoleLines())
        if (line.find("No room for a mark") != std::string::npos)
            said.push_back(line);
    EXPECT_EQ(said, expected) << result.out;
}

TEST(MatchCommentsOff, WritesNothingAndRefreshesNothing) {
    BatchHost session = commentSession(64);
    session.with({"--check", "Place comments=off", "--trace-ui"});
    BatchResult result = session.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Shows that the rules did match, so that the missing marks are due to the setting.
    EXPECT_FALSE(result.rows().empty()) << result.out;

    // Items without an earlier comment must be absent from the dump, not present with an empty
    // text.
    std::map<std::string, std::string> expected;
    const auto &cases = commentCases();
    for (size_t i = 0; i < cases.size(); ++i)
        if (cases[i].existing)
            expected[hexAddress(itemAddress(i))] = *cases[i].existing;
    EXPECT_EQ(dumpedComments(result.out), expected);
    // Means something only because --trace-ui is on; MarksEveryItemOnce finds the refresh with the
    // same option.
    EXPECT_EQ(result.err.find("ui: refresh"), std::string::npos) << result.err;
}

// A compiled program whose constant sits inside an instruction the host's analysis defines.
TEST(MatchCommentsOnExecutable, MarkLandsOnTheInstructionHead) {
    std::string dir = makeTempDir();
    std::string source = writeFile(dir + "/start.S", R"(.intel_syntax noprefix
.text
.globl _start
_start:
    mov eax, 0x6a09e667
    mov eax, 60
    xor edi, edi
    syscall
)");
    std::string program = dir + "/start";
    // The source brings its own _start, so no startup code or library is linked in that could add
    // another match; -no-pie gives fixed addresses.
    ProcessResult built = runProcess({"cc", "-nostdlib", "-static", "-no-pie", "-o", program, source});
    ASSERT_EQ(built.exitCode, 0) << built.err;

    // The pattern is 0x6a09e667 in little-endian order, as the mov instruction stores it.
    BatchHost session = matchSession(64, "{}", R"(rule sha_init { meta: description = "SHA-256 initial value"
    strings: $ = { 67 E6 09 6A } condition: all of them })");
    // Replaces the input, so the host analyses the program and the empty JSON object plays no
    // part.
    session.input = program;
    BatchResult result = session.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;

    std::vector<Row> rows = result.rows();
    ASSERT_EQ(rows.size(), 1u) << result.out;
    // The constant follows the one-byte opcode B8.
    std::string address = rows[0][0].substr(rows[0][0].find(':') + 1);
    // A row reading .text:0401001 would give 0x401000. Going through a number also drops the
    // leading zero, which the keys of the dumped comments don't have.
    unsigned long long head = std::stoull(address, nullptr, 16) - 1;
    std::map<std::string, std::string> expected = {{hexAddress(head), mark("SHA-256 initial value")}};
    EXPECT_EQ(dumpedComments(result.out), expected);
}

} // namespace
