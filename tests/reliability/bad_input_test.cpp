// Bad input through the batch host: every case gives a clear message and a refused or aborted
// result, the host survives, and nothing is written that should not be.
#include "tests/reliability/host_session.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace reliability;
using namespace testing_support;

// The full length is reserved up front because callers ask for long results: 20000 copies of the
// seven-character "(ab|cd)" make 140000 bytes. Zero times gives an empty string.
std::string repeat(const std::string &piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    while (times--)
        out += piece;
    return out;
}

// The fixed seed makes the bytes the same in every run, so a failure can be repeated. Each call
// starts the generator afresh, so a shorter result is the beginning of a longer one. Only the low
// eight bits of each number are kept.
std::string randomBytes(size_t size) {
    std::mt19937 generator(11);
    std::string bytes(size, '\0');
    for (char &byte : bytes)
        byte = char(generator());
    return bytes;
}

// The file has to exist before truncate can stretch it, and the stretched part reads as zeros. A
// failed ASSERT leaves only this helper: the case that called it still carries on, with the test
// already marked as failed.
void sparseFile(const std::string &path, uint64_t size) {
    writeFile(path, "");
    ASSERT_EQ(truncate(path.c_str(), off_t(size)), 0) << path;
}

// Each case makes its rules file in the folder and gives its path.
struct RulesCase {
    const char *name;
    // Called from the test body with the session's own folder, so no files are made while the
    // table itself is being built.
    std::function<std::string(const std::string &dir)> make;
    const char *expected; // a line the output window must hold
};

// Where one exact fault is meant, the row expects its exact message. Rows that can fail for more
// than one reason in the engine expect only the general compile error line.
const RulesCase RULES_CASES[] = {
    {"BinaryGarbage", [](const std::string &d) { return writeFile(d + "/garbage.yar", randomBytes(4096)); },
     " ** Rule compile ERROR: **\n"},
    {"Empty", [](const std::string &d) { return writeFile(d + "/empty.yar", ""); },
     "* No rules loaded, aborted *\n"},
    {"Directory",
     [](const std::string &d) {
         mkdir((d + "/folder.yar").c_str(), 0755);
         return d + "/folder.yar";
     },
     "Quarry: ** Rules open failed with: \"Is a directory\" **\n"},
    {"Missing", [](const std::string &d) { return d + "/none.yar"; },
     "Quarry: ** Rules open failed with: \"No such file or directory\" **\n"},
    {"DeepNesting",
     [](const std::string &d) {
         // The brackets balance and the condition is valid, so nothing but the depth can be
         // refused. The message is the one a Bison parser gives when its stack reaches its limit.
         return writeFile(d + "/deep.yar", "rule deep { condition: " + repeat("(", 100000) + "true" +
                                               repeat(")", 100000) + " }\n");
     },
     " Reason: \"memory exhausted\"\n"},
    {"HugeRegularExpression",
     [](const std::string &d) {
         return writeFile(d + "/regex.yar",
                          "rule regex { strings: $a = /" + repeat("(ab|cd)", 20000) + "/ condition: $a }\n");
     },
     " ** Rule compile ERROR: **\n"},
    {"HugeHexString",
     [](const std::string &d) {
         return writeFile(d + "/hex.yar",
                          "rule hex { strings: $a = { " + repeat("4? [1-2] ", 20000) + "} condition: $a }\n");
     },
     " ** Rule compile ERROR: **\n"},
    {"CircularIncludes",
     [](const std::string &d) {
         // The top file is outside the loop: top.yar opens a.yar, that opens b.yar, and b.yar asks
         // for a.yar while it is still open.
         writeFile(d + "/b.yar", "include \"a.yar\"\n");
         writeFile(d + "/a.yar", "include \"b.yar\"\n");
         return writeFile(d + "/top.yar", "include \"a.yar\"\nrule top { condition: true }\n");
     },
     " Reason: \"includes circular reference\"\n"},
    // Eight files below the top one are allowed; the ninth is refused before the engine's own
    // limit of sixteen.
    {"IncludesNineDeep",
     [](const std::string &d) {
         // The loop writes n1.yar to n8.yar, each including the next. Counted from n0.yar, n1.yar
         // is one deep and n9.yar is nine deep. The last file holds a valid rule, so depth is the
         // only reason to refuse it.
         for (int i = 1; i <= 8; ++i)
             writeFile(d + "/n" + std::to_string(i) + ".yar",
                       "include \"n" + std::to_string(i + 1) + ".yar\"\n");
         writeFile(d + "/n9.yar", "rule deepest { condition: true }\n");
         return writeFile(d + "/n0.yar", "include \"n1.yar\"\n");
     },
     "YaraCompilerIncludesCallback: ** Includes nested more than 8 deep! **\n"},
    // Sparse files: their sizes cost no disk.
    {"IncludeLargerThanAGigabyte",
     [](const std::string &d) {
         // One byte over the limit: 1073741824 + 1.
         sparseFile(d + "/huge.yar", (uint64_t(1) << 30) + 1);
         return writeFile(d + "/top.yar", "include \"huge.yar\"\nrule top { condition: true }\n");
     },
     "YaraCompilerIncludesCallback: ** The includes would read more than 1 GB! **\n"},
    {"IncludesAddingUpToMoreThanAGigabyte",
     [](const std::string &d) {
         // 536870913 + 536870912 is 1073741825, again one byte over, while each file alone is far
         // below the limit. This fails if sizes are checked singly and not added up.
         sparseFile(d + "/half.yar", (uint64_t(1) << 29) + 1);
         sparseFile(d + "/other.yar", uint64_t(1) << 29);
         return writeFile(d + "/top.yar",
                          "include \"half.yar\"\ninclude \"other.yar\"\nrule top { condition: true }\n");
     },
     "YaraCompilerIncludesCallback: ** The includes would read more than 1 GB! **\n"},
    {"IncludeOfAnEmptyFile",
     [](const std::string &d) {
         // An empty include counts as one that could not be provided and stops the compile, unlike
         // an empty top file, which ends in the "No rules loaded" message.
         writeFile(d + "/nothing.yar", "");
         return writeFile(d + "/top.yar", "include \"nothing.yar\"\nrule top { condition: true }\n");
     },
     " Reason: \"callback failed to provide include resource: nothing.yar\"\n"},
    {"RelativeIncludeLongerThanAPath",
     [](const std::string &d) {
         // A relative name must first be joined to a folder, and that join is what fails here. The
         // absolute name in the next case gets a different message.
         return writeFile(d + "/top.yar",
                          "include \"" + repeat("x", 300) + ".yar\"\nrule top { condition: true }\n");
     },
     "YaraCompilerIncludesCallback: ** Failed to combine paths! **\n"},
    {"AbsoluteIncludeLongerThanAPath",
     [](const std::string &d) {
         // The expected text stops after a few letters of the name, so the test does not depend on
         // how the message ends.
         return writeFile(d + "/top.yar",
                          "include \"/" + repeat("y", 300) + ".yar\"\nrule top { condition: true }\n");
     },
     " Reason: \"callback failed to provide include resource: /yyyy"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RulesCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const RulesCase &c, std::ostream *out) {
    *out << c.name;
}

class BadRules : public testing::TestWithParam<RulesCase> {};

// The case name becomes the end of the test name, as in
// Table/BadRules.AbortTheRunAndWriteNothing/Empty. Names must therefore be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, BadRules, testing::ValuesIn(RULES_CASES),
                         [](const testing::TestParamInfo<RulesCase> &info) { return info.param.name; });

// The rules are refused with their message, the run aborts, no comment is placed, and the next
// run of the same session still works.
TEST_P(BadRules, AbortTheRunAndWriteNothing) {
    BatchHost session = BatchHost::overJson(dataSegmentJson());
    std::string rules = GetParam().make(session.dir);
    auto result = session.withRules(rules, 2).with({"--dump-comments"}).run();
    // The signal is checked first, so a crash is reported as a crash. Refused rules are no failure
    // of the host, which still exits with 0.
    ASSERT_EQ(result.signal, 0) << result.err;
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find(GetParam().expected), std::string::npos) << result.out;
    // Two runs were asked for, so two aborts show that the second one also got as far as refusing
    // the rules.
    EXPECT_EQ(countOf(result.out, "\n* Aborted *\n"), 2u) << result.out;
    EXPECT_EQ(result.out.find("#YARA"), std::string::npos) << result.out;
    EXPECT_EQ(commentCount(session.db), 0);
}

// A plain test and not a row of the table, because it has to be skipped for root.
TEST(BadRules, UnreadableFileIsRefused) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root from reading";
    BatchHost session = BatchHost::overJson(dataSegmentJson());
    std::string rules = writeFile(session.dir + "/locked.yar", "rule a { condition: true }\n");
    // This must follow the write: mode 0 shuts out the file's owner as well.
    chmod(rules.c_str(), 0);
    auto result = session.withRules(rules).run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("Quarry: ** Rules open failed with: \"Permission denied\" **\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("* Aborted *\n"), std::string::npos) << result.out;
}

// The first bytes of one of our own executables: a real ELF header.
std::string elfHead(size_t size) {
    // A cut at 200 bytes keeps the whole 64-byte ELF header, so the file is still recognised as
    // ELF, but most of what the header points to is gone.
    return readFile(testing_support::hostPath(64)).substr(0, size);
}

// A 64-bit ELF whose first section with file bytes claims a terabyte.
std::string elfWithHugeSection() {
    std::string elf = readFile(testing_support::hostPath(64));
    // In a 64-bit ELF header the section table's offset is the eight bytes at 0x28 and the number
    // of sections the two bytes at 0x3C. Copying with memcpy avoids unaligned reads.
    uint64_t sectionTable;
    uint16_t sectionCount;
    std::memcpy(&sectionTable, &elf[0x28], 8);
    std::memcpy(&sectionCount, &elf[0x3C], 2);
    for (uint16_t i = 0; i < sectionCount; ++i) {
        // Section headers are 64 bytes each, with the type at 4 and the size at 0x20. The pointer
        // stays valid because the string is never resized.
        char *header = &elf[sectionTable + i * 64u];
        uint32_t type;
        std::memcpy(&type, header + 4, 4);
        // The type matters: a section such as .bss takes no space in the file, so a huge size
        // there would not contradict the file's length.
        if (type == 1) { // SHT_PROGBITS
            uint64_t huge = uint64_t(1) << 40;
            std::memcpy(header + 0x20, &huge, 8);
            break;
        }
    }
    return elf;
}

std::string fuzzFinding(const std::string &name) {
    return readFile(testing_support::sourceDir() + "/tests/fuzz/corpus/" + name);
}

struct InputCase {
    const char *name;
    const char *fileName;
    // Run only when the test needs the bytes, so the executables and corpus files are not read
    // while the table is built.
    std::function<std::string()> bytes;
    const char *expected; // in the host's one stderr line
    // Last and with a default, so that rows may leave it out. Only the row about 32-bit addresses
    // sets it.
    int bits = 64;
};

const InputCase INPUT_CASES[] = {
    {"ZeroLength", "empty.bin", [] { return std::string(); }, " is empty"},
    {"TruncatedElf", "cut.elf", [] { return elfHead(200); }, "not a valid ELF file"},
    {"TruncatedPe", "cut.exe",
     [] {
         // "MZ" and 58 zeros reach 0x3C, where four bytes give 0x40 as the place of the PE
         // signature, which follows at once. The lengths are explicit because a plain literal
         // would end at its first zero byte.
         std::string pe =
             "MZ" + std::string(0x3A, '\0') + std::string("\x40\0\0\0", 4) + std::string("PE\0\0", 4);
         // The machine type and half of the section count: the file ends at 71 bytes, inside the
         // 20-byte COFF header.
         return pe + "\x64\x86\x05";
     },
     "not a valid PE file"},
    {"TruncatedMachO", "cut.macho",
     [] { return std::string("\xCF\xFA\xED\xFE\x07\x00\x00\x01\x03\x00\x00\x00", 12); },
     "not a valid Mach-O file"},
    {"ElfWithHugeSection", "huge.elf", elfWithHugeSection, "more than the whole file"},
    // Found by fuzzing: a few bytes that made the ELF parser fill gigabytes before any check.
    {"ElfHeaderEntriesTooSmall", "entries.elf", [] { return fuzzFinding("elf/segment-beyond-file"); },
     "its header tables have entries that are too small"},
    {"ElfSectionsFarBeyondItsEnd", "far.elf", [] { return fuzzFinding("elf/segment-beyond-file-2"); },
     "more than the whole file"},
    {"MalformedJson", "bad.json", [] { return std::string("{\"segments\": [{\"start\": 1,"); },
     "malformed JSON"},
    {"JsonSegmentsOverlap", "overlap.json",
     [] {
         // The ends are exclusive, so the two segments share addresses 8 to 15.
         return std::string(
             R"({"segments": [{"type": 3, "start": 0, "end": 16}, {"type": 3, "start": 8, "end": 24}]})");
     },
     "segments[0] and segments[1] overlap"},
    {"JsonEndBeforeStart", "backwards.json",
     [] { return std::string(R"({"segments": [{"type": 3, "start": 16, "end": 8}]})"); },
     "\"end\" is below \"start\""},
    {"JsonNotAnObject", "list.json", [] { return std::string("[1, 2, 3]"); },
     "the description must be a JSON object"},
    {"AddressBeyond32Bits", "wide.json",
     [] {
         // The start still fits in 32 bits, but the end is 16 past 2^32.
         return std::string(R"({"segments": [{"type": 3, "start": "0xFFFFFFF0", "end": "0x100000010"}]})");
     },
     "does not fit 32-bit addresses", 32},
};

void PrintTo(const InputCase &c, std::ostream *out) {
    *out << c.name;
}

class BadInputFile : public testing::TestWithParam<InputCase> {};

INSTANTIATE_TEST_SUITE_P(Table, BadInputFile, testing::ValuesIn(INPUT_CASES),
                         [](const testing::TestParamInfo<InputCase> &info) { return info.param.name; });

// Refused with one clear line, a non-zero exit, and no database; the plug-in never runs.
TEST_P(BadInputFile, IsRefusedAndNoDatabaseIsWritten) {
    const InputCase &c = GetParam();
    BatchHost session = BatchHost::overFile(c.fileName, c.bytes(), c.bits);
    // The plug-in is asked for explicitly, so the empty standard output checked below means that
    // it was not reached.
    auto result = session.with({"--run", "Quarry"}).run();
    ASSERT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fileExists(session.db));
    // A refusal must not leave a partly written database under this name either.
    EXPECT_FALSE(fileExists(session.db + ".new"));
}

// A file of no known format is a raw file: all of its bytes become one segment.
TEST(OddInputFile, UnknownMagicIsLoadedAsRawBytes) {
    // The literal is split because a hex escape takes every hex digit after it, and the E would be
    // read as part of the number. The last letter differs from the ELF magic, and 4 + 60 bytes
    // make 64.
    std::string bytes = "\x7F"
                        "ELG" +
                        randomBytes(60);
    BatchHost session = BatchHost::overFile("odd.bin", bytes);
    auto result = session.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Count and total are compared together: a sum of 64 alone would also pass if the bytes were
    // split over several segments.
    EXPECT_EQ(queryText(session.db, "SELECT count(*) || ' ' || sum(end_ea - start_ea) FROM segments"),
              "1 64");
}

} // namespace
