// Input made to hurt the host: files that would block the open, an include tree that grows
// without end, sections that claim gigabytes of uninitialised memory, and database paths that
// would destroy what they point at. Each ends with its one line, never with a hang, a signal or
// lost data.
#include "tests/reliability/host_session.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using namespace reliability;
using namespace testing_support;

const char *const FINDS_QUARRY = "rule Quarry_Text { strings: $a = \"QUARRY\" condition: $a }\n";
constexpr uint64_t GB = uint64_t(1) << 30;

template <typename T> void put(std::string &out, size_t at, T value) {
    if (out.size() < at + sizeof value)
        out.resize(at + sizeof value);
    std::memcpy(&out[at], &value, sizeof value);
}

// A 64-bit ELF executable: a 17-byte .text and count sections of size bytes each, by default
// NOBITS sections named .bss.
std::string bssElf(unsigned count, uint64_t size, uint32_t type = 8, const std::string &name = ".bss") {
    const std::string names = std::string("\0.text\0", 7) + name + std::string("\0.shstrtab\0", 11);
    const size_t textAt = 64, namesAt = textAt + 17, sectionsAt = (namesAt + names.size() + 7) & ~size_t(7);
    std::string elf = std::string("\x7f"
                                  "ELF\x02\x01\x01",
                                  7);
    put<uint16_t>(elf, 16, 2);    // executable
    put<uint16_t>(elf, 18, 0x3e); // x86-64
    put<uint32_t>(elf, 20, 1);
    put<uint64_t>(elf, 24, 0x401000);
    put<uint64_t>(elf, 40, sectionsAt);
    put<uint16_t>(elf, 52, 64);
    put<uint16_t>(elf, 54, 56);
    put<uint16_t>(elf, 58, 64);
    put<uint16_t>(elf, 60, uint16_t(count + 3));
    put<uint16_t>(elf, 62, uint16_t(count + 2));
    elf.resize(textAt);
    elf += std::string(16, '\x90') + "\xc3" + names;
    elf.resize(sectionsAt + 64); // the null section
    auto section = [&](uint32_t name, uint32_t type, uint64_t flags, uint64_t address, uint64_t offset,
                       uint64_t bytes) {
        size_t at = elf.size();
        put(elf, at, name);
        put(elf, at + 4, type);
        put(elf, at + 8, flags);
        put(elf, at + 16, address);
        put(elf, at + 24, offset);
        put(elf, at + 32, bytes);
        put<uint64_t>(elf, at + 48, 16);
        elf.resize(at + 64);
    };
    section(1, 1, 6, 0x401000, textAt, 17); // PROGBITS, alloc + exec
    for (unsigned n = 0; n < count; ++n)
        section(7, type, 3, 0x10000000 + n * (size + 0x1000), 0, size); // alloc + write
    section(uint32_t(8 + name.size()), 3, 0, 0, namesAt, names.size());
    return elf;
}

// A 1 KiB PE32+ executable whose .text has 512 bytes in the file and a VirtualSize of 0xFFFFF000.
std::string hugeVirtualSizePe() {
    std::string pe = "MZ";
    put<uint32_t>(pe, 0x3c, 0x40);
    pe.resize(0x40);
    pe += std::string("PE\0\0", 4);
    const size_t coff = 0x44, optional = coff + 20, sections = optional + 240;
    put<uint16_t>(pe, coff, 0x8664);
    put<uint16_t>(pe, coff + 2, 1);
    put<uint16_t>(pe, coff + 16, 240);
    put<uint16_t>(pe, coff + 18, 0x22);
    put<uint16_t>(pe, optional, 0x20b);
    put<uint32_t>(pe, optional + 16, 0x1000); // entry
    put<uint64_t>(pe, optional + 24, 0x140000000);
    put<uint32_t>(pe, optional + 32, 0x1000); // section alignment
    put<uint32_t>(pe, optional + 36, 0x200);  // file alignment
    put<uint16_t>(pe, optional + 48, 6);
    put<uint32_t>(pe, optional + 56, 0x2000); // size of image
    put<uint32_t>(pe, optional + 60, 0x200);  // size of headers
    put<uint16_t>(pe, optional + 68, 3);
    put<uint32_t>(pe, optional + 108, 16);
    pe.resize(sections);
    pe += std::string(".text\0\0\0", 8);
    put<uint32_t>(pe, sections + 8, 0xFFFFF000);  // VirtualSize
    put<uint32_t>(pe, sections + 12, 0x1000);     // VirtualAddress
    put<uint32_t>(pe, sections + 16, 0x200);      // SizeOfRawData
    put<uint32_t>(pe, sections + 20, 0x200);      // PointerToRawData
    put<uint32_t>(pe, sections + 36, 0x60000020); // code, execute, read
    pe.resize(0x200);
    return pe + std::string(0x1ff, '\x90') + "\xc3";
}

void makeFifo(const std::string &path) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
}

// 16 files, each including the next one 10 times: 10^15 includes unless something stops them.
std::string includeBomb(const std::string &dir) {
    for (int n = 0; n < 16; ++n) {
        std::string text = n == 15 ? "// leaf\n" : "";
        for (int k = 0; n < 15 && k < 10; ++k)
            text += "include \"f" + std::to_string(n + 1) + ".yar\"\n";
        writeFile(dir + "/f" + std::to_string(n) + ".yar", text);
    }
    return dir + "/f0.yar";
}

std::string dataJsonOver(const std::string &file) {
    return R"({"segments": [{"name": ".data", "class": "DATA", "type": 3, "start": "0x1000", "end": "0x1010",
               "file": {"path": ")" +
           file + R"(", "offset": 0}}]})";
}

// A database of two segments, 0x1000 and 0x2000, changed by sql as only a hand could.
void damagedDatabase(BatchHost &s, const char *sql) {
    writeFile(s.input, R"({"segments": [
        {"name": "one", "class": "DATA", "type": 3, "start": "0x1000", "end": "0x1010", "bytes": "51 55 41 52"},
        {"name": "two", "class": "DATA", "type": 3, "start": "0x2000", "end": "0x2010", "bytes": "52 59"}]})");
    auto created = s.run();
    ASSERT_EQ(created.exitCode, 0) << created.err;
    executeSql(s.db, sql);
    s.input = s.db;
}

// The database's first free-list page made one that is not there: SQLite's own check finds it.
void damagedFreeList(BatchHost &s) {
    damagedDatabase(s, "");
    std::string file = readFile(s.db);
    put<uint32_t>(file, 32, __builtin_bswap32(9999)); // big-endian, as SQLite writes it
    put<uint32_t>(file, 36, __builtin_bswap32(1));
    writeFile(s.db, file);
}

const char *const MARKED_WITH_CONTROL_BYTES =
    "rule r : tag { meta: description = \"a\\tb\\r\\nc\\x1B[2J\\x07 \\\\x1B \\xFF\" "
    "strings: $a = \"QUARRY\" condition: $a }\n";

struct HostileCase {
    const char *name;
    void (*setUp)(BatchHost &session);
    int exitCode;
    const char *err; // on stderr, {DIR} for the session's folder; may be empty
    const char *out; // in the output window, {DIR} for the session's folder; may be empty
    void (*check)(const BatchHost &session) = nullptr;
};

const HostileCase HOSTILE_CASES[] = {
    {"FifoAsInput", [](BatchHost &s) { makeFifo(s.input = s.dir + "/pipe"); }, 1,
     "quarry-host: {DIR}/pipe is not a regular file\n", ""},
    {"FifoAsSegmentFile",
     [](BatchHost &s) {
         writeFile(s.input, dataJsonOver("pipe"));
         makeFifo(s.dir + "/pipe");
     },
     1, ": segments[0]: {DIR}/pipe is not a regular file\n", ""},
    {"FifoAsRulesFile",
     [](BatchHost &s) {
         makeFifo(s.dir + "/rules.yar");
         s.withRules(s.dir + "/rules.yar");
     },
     0, "", "Quarry: ** Rules open failed with: \"Not a regular file\" **\n* Aborted *\n"},
    {"FifoAsInclude",
     [](BatchHost &s) {
         makeFifo(s.dir + "/pipe.yar");
         s.withRules(writeFile(s.dir + "/rules.yar", "include \"pipe.yar\"\n"));
     },
     0, "", "callback failed to provide include resource: pipe.yar\"\n"},
    {"IncludeBomb", [](BatchHost &s) { s.withRules(includeBomb(s.dir)); }, 0, "",
     "YaraCompilerIncludesCallback: ** Includes nested more than 8 deep! **\n"},
    {"TerabyteJsonSegment",
     [](BatchHost &s) {
         writeFile(s.input, R"({"arch": "x86_64", "segments": [{"name": ".text", "class": "CODE", "type": 2,
             "start": 0, "end": 1099511627776, "bytes": "c3"}]})");
     },
     1, "the segments add up to 1099511627776 bytes, more than the 274877906944 a database may hold\n", ""},
    // Its flags would take 1 GB of the database, its copy 4 GB of memory.
    // Its item flags took 1 GB of the database.
    {"HugeVirtualSize", [](BatchHost &s) { s.input = writeFile(s.dir + "/huge.exe", hugeVirtualSizePe()); },
     0, "", "", [](const BatchHost &s) { EXPECT_LT(fileSize(s.db), uint64_t(4) << 20); }},
    // Every page of their copies once written: 3 GB resident.
    {"BssSections",
     [](BatchHost &s) {
         s.input = writeFile(s.dir + "/bss.elf", bssElf(3, GB));
         s.withRules(writeFile(s.dir + "/rules.yar", FINDS_QUARRY));
     },
     0, "", "Done. No rule matches found.\n",
     [](const BatchHost &) {
         rusage usage{};
         getrusage(RUSAGE_CHILDREN, &usage); // the largest of this test's hosts
         EXPECT_LT(usage.ru_maxrss, 300 * 1024);
     }},
    // Sections of no type that claim bytes a gigabyte past the end of a 12 KiB file.
    {"ElfNullSectionsFarBeyondTheFile",
     [](BatchHost &s) {
         s.input =
             writeFile(s.dir + "/null.elf",
                       readFile(sourceDir() + "/tests/fuzz/corpus/elf/null-sections-claiming-a-gigabyte"));
     },
     0, "", "",
     [](const BatchHost &) {
         rusage usage{};
         getrusage(RUSAGE_CHILDREN, &usage);
         EXPECT_LT(usage.ru_maxrss, 300 * 1024);
     }},
    {"BssSectionsAddingUpToAnAbsurdTotal",
     [](BatchHost &s) { s.input = writeFile(s.dir + "/bss.elf", bssElf(64, 4 * GB)); }, 1,
     "quarry-host: {DIR}/bss.elf: the segments add up to 274877906961 bytes, more than the 274877906944 a "
     "database may hold\n",
     ""},
    // A line feed, an escape sequence or a stray byte of a name cannot break or restyle the line.
    {"SectionNameWithControlBytes",
     [](BatchHost &s) { s.input = writeFile(s.dir + "/names.elf", bssElf(1, 1 << 20, 1, "\n\x1B[2J\xFF")); },
     1,
     "quarry-host: {DIR}/names.elf: section \\x0A\\x1B[2J\\xFF claims 1048576 bytes, more than the whole "
     "file",
     ""},
    // The description's folder is no UTF-8 text: its "file" is found all the same.
    {"DescriptionInAFolderNamedInNoUtf8",
     [](BatchHost &s) {
         std::string folder = s.dir + "/d\xFF";
         ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
         s.input = writeFile(folder + "/input.json", dataJsonOver("blob.bin"));
         writeFile(folder + "/blob.bin", "QUARRY-TEST-DATA");
         s.withRules(writeFile(s.dir + "/rules.yar", FINDS_QUARRY));
     },
     0, "", "Quarry: Found 1 matches in "},
    {"RulesPathNotUtf8",
     [](BatchHost &s) { s.withRules(writeFile(s.dir + "/bad\xFF\x01.yar", FINDS_QUARRY)); }, 0, "",
     "Quarry: ** Rules path is not valid UTF-8: \"{DIR}/bad\\xFF\\x01.yar\" **\n* Aborted *\n"},
    {"DatabaseWithSegmentsOutOfAddressOrder",
     [](BatchHost &s) {
         damagedDatabase(s, "UPDATE segments SET start_ea = 12288 - start_ea, end_ea = 12304 - start_ea");
     },
     1, "quarry-host: {DIR}/input.qdb is damaged: segment 1 lies before segment 0\n", "",
     [](const BatchHost &) {}},
    {"DatabaseWithAGapInTheSegmentIds",
     [](BatchHost &s) { damagedDatabase(s, "UPDATE segments SET id = 2 WHERE id = 1"); }, 1,
     "quarry-host: {DIR}/input.qdb is damaged: segment 1 has the id 2\n", "", [](const BatchHost &) {}},
    {"DatabaseWithMoreStoredBytesThanTheSegmentSpans",
     [](BatchHost &s) { damagedDatabase(s, "UPDATE segments SET stored = 17 WHERE id = 0"); }, 1,
     "quarry-host: {DIR}/input.qdb is damaged: segment 0 ends before its start or holds more bytes than it "
     "spans\n",
     "", [](const BatchHost &) {}},
    {"DatabaseWithAChunkLongerThanItsBytes",
     [](BatchHost &s) {
         damagedDatabase(s, "UPDATE chunks SET data = zeroblob(70000) WHERE kind = 0 AND segment = 1");
     },
     1, "quarry-host: {DIR}/input.qdb is damaged: chunk 0 of segment 1 holds 70000 bytes, more than its 2\n",
     "", [](const BatchHost &) {}},
    {"DatabaseIsTheInput",
     [](BatchHost &s) { s.db = s.input = writeFile(s.dir + "/victim.o", bssElf(1, 16)); }, 1,
     "quarry-host: the database {DIR}/victim.o would be the input {DIR}/victim.o itself; give --db another "
     "path\n",
     "", [](const BatchHost &s) { EXPECT_EQ(readFile(s.input), bssElf(1, 16)); }},
    {"DatabaseIsTheInputWithNewDb",
     [](BatchHost &s) {
         s.db = s.input = writeFile(s.dir + "/victim.o", bssElf(1, 16));
         s.with({"--new-db"});
     },
     1,
     "quarry-host: the database {DIR}/victim.o would be the input {DIR}/victim.o itself; give --db another "
     "path\n",
     "", [](const BatchHost &s) { EXPECT_EQ(readFile(s.input), bssElf(1, 16)); }},
    {"DatabaseIsAFileTheDescriptionReads",
     [](BatchHost &s) {
         writeFile(s.input, dataJsonOver("blob.bin"));
         s.db = writeFile(s.dir + "/blob.bin", "QUARRY-TEST-DATA");
         s.with({"--new-db"});
     },
     1,
     "quarry-host: the database {DIR}/blob.bin would replace {DIR}/blob.bin, which {DIR}/input.json reads; "
     "give --db another path\n",
     "", [](const BatchHost &s) { EXPECT_EQ(readFile(s.db), "QUARRY-TEST-DATA"); }},
    {"NewDbOverAnExecutable",
     [](BatchHost &s) {
         writeFile(s.input, dataSegmentJson());
         s.db = writeFile(s.dir + "/program", bssElf(1, 16));
         s.with({"--new-db"});
     },
     1, "quarry-host: --new-db replaces only a Quarry database, and {DIR}/program is an ELF executable\n", "",
     [](const BatchHost &s) { EXPECT_EQ(readFile(s.db), bssElf(1, 16)); }},
    // Text from a rules file, an input's names, and a console log reach the output window, the
    // list block and the comment dump escaped: no byte of them adds a column or a row or
    // restyles the terminal, and an escaped byte never reads like the text "\x1B".
    {"IncludeNameWithControlBytes",
     [](BatchHost &s) {
         s.withRules(writeFile(s.dir + "/rules.yar", "include \"missing\x1B[2J\x07\xFF.yar\"\n"));
     },
     0, "", " Reason: \"callback failed to provide include resource: missing\\x1B[2J\\x07\\xFF.yar\"\n"},
    {"IncludeNameWithControlBytesInVerboseMessages",
     [](BatchHost &s) {
         s.withRules(writeFile(s.dir + "/rules.yar", "include \"a\x1B\x0D.yar\"\n"))
             .with({"--check", "Verbose messages=on"});
     },
     0, "", " Include: Path: \"a\\x1B\\x0D.yar\", Calling rule: \"{DIR}/rules.yar\"\n"},
    {"DescriptionWithControlBytesInACompileError",
     [](BatchHost &s) {
         s.withRules(writeFile(s.dir + "/rules.yar", "rule r { meta: description = \"x\\x1B[2J\\x07\" "
                                                     "condition: nothing_here }\n"));
     },
     0, "", " Desc: \"x\\x1B[2J\\x07\"\n"},
    {"DescriptionWithControlBytesInTheList",
     [](BatchHost &s) { s.withRules(writeFile(s.dir + "/rules.yar", MARKED_WITH_CONTROL_BYTES)); }, 0, "",
     ".data:01000\ta\\x09b\\x0D\\x0Ac\\x1B[2J\\x07 \\\\x1B \\xFF\ttag \t{DIR}/rules.yar\n"},
    {"DescriptionWithControlBytesInTheCommentDump",
     [](BatchHost &s) {
         s.withRules(writeFile(s.dir + "/rules.yar", MARKED_WITH_CONTROL_BYTES)).with({"--dump-comments"});
     },
     0, "", "\n0x1000\t#YARA: \"a\\x09b\\x0D\\nc\\x1B[2J\\x07 \\\\x1B \\xFF\" \n"},
    {"ConsoleLogWithControlBytes",
     [](BatchHost &s) {
         s.withRules(writeFile(s.dir + "/rules.yar",
                               "import \"console\" rule r { strings: $a = \"QUARRY\" "
                               "condition: $a and console.log(\"x\\x1B[2J\\x07\\\\y\") }\n"))
             .with({"--check", "Verbose messages=on"});
     },
     // The engine writes the log's own control bytes as \xhh: that text is shown as it is.
     0, "", "Console: \"x\\\\x1b[2J\\\\x07\\\\y\"\n"},
    {"SegmentNameWithControlBytes",
     [](BatchHost &s) {
         writeFile(s.input, R"({"segments": [{"name": "x\u001b[2J\ty", "class": "DA\u0007TA", "type": 3,
             "start": "0x1000", "end": "0x1010", "bytes": "51 55 41 52 52 59"}]})");
         s.withRules(writeFile(s.dir + "/rules.yar", FINDS_QUARRY));
     },
     0, "", " \"x\\x1B[2J\\x09y\", DA\\x07TA, 00000000001000 - 00000000001010, 16 bytes\n"},
    // The same line for an open and for a rebuild; the file stays as it was.
    {"EmptyFileAtTheDatabasePath", [](BatchHost &s) { writeFile(s.db, ""); }, 1,
     "quarry-host: the database {DIR}/input.qdb is an empty file, not a Quarry database\n", "",
     [](const BatchHost &s) { EXPECT_TRUE(fileExists(s.db) && fileSize(s.db) == 0); }},
    {"EmptyFileAtTheDatabasePathWithNewDb",
     [](BatchHost &s) {
         writeFile(s.db, "");
         s.with({"--new-db"});
     },
     1, "quarry-host: the database {DIR}/input.qdb is an empty file, not a Quarry database\n", "",
     [](const BatchHost &s) { EXPECT_TRUE(fileExists(s.db) && fileSize(s.db) == 0); }},
    // Found before anything is read or written: a change on top of it could spread the damage.
    {"DatabaseWithADamagedFreeList",
     [](BatchHost &s) {
         damagedFreeList(s);
         s.withRules(writeFile(s.dir + "/rules.yar", FINDS_QUARRY));
     },
     1, "quarry-host: {DIR}/input.qdb is damaged: Main freelist: invalid page number 9999\n", "",
     [](const BatchHost &s) { EXPECT_EQ(commentCount(s.db), 0); }},
    // Not a database of ours: said without advice to rebuild it.
    {"ExistingFileThatIsNoDatabase",
     [](BatchHost &s) {
         writeFile(s.input, dataSegmentJson());
         s.db = writeFile(s.dir + "/notes.txt", "my notes");
     },
     1, "quarry-host: {DIR}/notes.txt is not a Quarry database\n", "",
     [](const BatchHost &s) { EXPECT_EQ(readFile(s.db), "my notes"); }},
};

void PrintTo(const HostileCase &c, std::ostream *out) {
    *out << c.name;
}

std::string withDir(std::string text, const std::string &dir) {
    for (size_t at; (at = text.find("{DIR}")) != std::string::npos;)
        text.replace(at, 5, dir);
    return text;
}

class HostileInput : public testing::TestWithParam<HostileCase> {};

INSTANTIATE_TEST_SUITE_P(Table, HostileInput, testing::ValuesIn(HOSTILE_CASES),
                         [](const testing::TestParamInfo<HostileCase> &info) { return info.param.name; });

TEST_P(HostileInput, EndsWithItsLine) {
    const HostileCase &c = GetParam();
    BatchHost session = BatchHost::overJson(dataSegmentJson());
    c.setUp(session);
    auto result = session.run(60);

    ASSERT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    if (*c.err) {
        EXPECT_NE(result.err.find(withDir(c.err, session.dir)), std::string::npos) << result.err;
    }
    if (*c.out) {
        EXPECT_NE(result.out.find(withDir(c.out, session.dir)), std::string::npos) << result.out;
    }
    if (c.exitCode != 0 && !c.check) {
        EXPECT_FALSE(fileExists(session.db)) << "a database was written";
    }
    // Nothing from a file reaches the terminal raw.
    for (const std::string *stream : {&result.out, &result.err}) {
        auto raw = std::find_if(stream->begin(), stream->end(), [](char ch) {
            auto byte = static_cast<unsigned char>(ch);
            return (byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F;
        });
        EXPECT_EQ(raw, stream->end()) << "a raw control byte in " << *stream;
    }
    // No advice to rebuild anything but a Quarry database.
    EXPECT_EQ(result.err.find("--new-db rebuilds"), std::string::npos) << result.err;
    if (c.check)
        c.check(session);
}

} // namespace
