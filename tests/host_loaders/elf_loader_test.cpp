/*
 * Checks the ELF loader against files built on the spot with cc, and against the system's
 * libcrypto where it is installed. A small C program is compiled once per flag and loaded, and its
 * segments, names and comments are compared with what the section and program headers say when
 * read directly. Later tests cut or patch a copy of the file's bytes, write it to a temporary
 * directory and load that, so the cached build stays intact for the other tests. Damage must end
 * in a LoadError or in segments that still fit together; damaged symbol data may cost names only.
 */
#include "host/loaders/image.hpp"
#include "sdk/segments.hpp"
#include "tests/host_loaders/elf_headers.hpp"
#include "tests/host_loaders/image_checks.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <set>

using namespace host;
using namespace testing_support;

namespace {

// The tests rely on where these land: scratch has no initial value and goes to .bss, greeting to
// .rodata, counter to .data, while puts and getenv become imports. Renaming or removing one breaks
// the tests that look it up.
const char *const kProgram = R"(#include <stdio.h>
#include <stdlib.h>
static char scratch[8192];
const char greeting[] = "quarry loader test";
int counter = 42;
int main(int argc, char **argv) {
    scratch[argc] = (char)counter;
    puts(getenv(argv[0]) ? greeting : scratch);
    return scratch[1];
}
)";

// Builds the program once per test program: cc is slow enough to matter.
const std::string &compiledProgram(const std::string &flags) {
    // Keyed by the flag string. Entries of a std::map stay where they are when others are added,
    // so the returned references remain valid after later builds.
    static std::map<std::string, std::string> built;
    auto found = built.find(flags);
    if (found != built.end())
        return found->second;
    std::string dir = makeTempDir();
    writeFile(dir + "/prog.c", kProgram);
    std::string out = dir + (flags == "-c" ? "/prog.o" : "/prog");
    std::vector<std::string> args = {"cc", "-O1", "-o", out, dir + "/prog.c"};
    // An empty string would reach cc as an argument of its own and be taken for a file name, so it
    // is left out.
    if (!flags.empty())
        args.push_back(flags);
    ProcessResult result = runProcess(args);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failed build the path is still returned, and loading it fails in turn.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return built[flags] = out;
}

// Every allocated section is a segment at its address with the file's bytes.
void expectSectionsAsSegments(const std::string &path, const LoadedImage &image) {
    std::string file = readFile(path);
    int checked = 0;
    for (const ElfSectionHeader &section : elfSections(file)) {
        // Sections that are not allocated or are empty have no address range to compare. A
        // thread-local section without file bytes (.tbss) has a size but takes up no room in the
        // image, and its addresses can coincide with those of the next section.
        if (!(section.flags & kShfAlloc) || section.size == 0 ||
            (section.type == kShtNobits && (section.flags & kShfTls)))
            continue;
        const LoadedSegment *segment = segmentNamed(image, section.name);
        ASSERT_NE(segment, nullptr) << section.name;
        EXPECT_EQ(segment->start, section.addr) << section.name;
        EXPECT_EQ(segment->end, section.addr + section.size) << section.name;
        if (section.type == kShtNobits) {
            EXPECT_EQ(segment->cls, "BSS") << section.name;
            EXPECT_EQ(segment->type, SEG_BSS) << section.name;
            EXPECT_TRUE(segment->bytes.empty()) << section.name;
        } else {
            bool code = section.flags & kShfExec;
            EXPECT_EQ(segment->cls, code ? "CODE" : "DATA") << section.name;
            EXPECT_EQ(segment->type, code ? SEG_CODE : SEG_DATA) << section.name;
            // Comparing inside EXPECT_TRUE keeps a failure from printing both byte vectors; the
            // section name is enough to find it.
            EXPECT_TRUE(segment->bytes == std::vector<uint8_t>(file.begin() + section.offset,
                                                               file.begin() + section.offset + section.size))
                << section.name;
        }
        ++checked;
    }
    // Guards against a pass in which nearly everything was skipped: at least six sections must
    // have been compared.
    EXPECT_GT(checked, 5);
}

} // namespace

TEST(ElfLoader, SectionsBecomeSegmentsWithTheirBytes) {
    const std::string &path = compiledProgram("");
    LoadedImage image = loadFile(path, LoadOptions{});
    EXPECT_EQ(image.format, "ELF");
    EXPECT_EQ(image.arch, Arch::X86_64);
    expectSectionsAsSegments(path, image);
    expectNoOverlaps(image);
    ASSERT_NE(segmentNamed(image, ".text"), nullptr);
    EXPECT_EQ(segmentNamed(image, ".text")->cls, "CODE");
    ASSERT_NE(segmentNamed(image, ".bss"), nullptr);
    // The size of scratch is the lower bound, as the C runtime may add variables of its own to
    // .bss.
    EXPECT_GE(segmentNamed(image, ".bss")->end - segmentNamed(image, ".bss")->start, 8192u);
}

TEST(ElfLoader, ImportsGetSlotsInAnExternSegmentAfterEverythingElse) {
    LoadedImage image = loadFile(compiledProgram(""), LoadOptions{});
    const LoadedSegment *externs = segmentNamed(image, "extern");
    ASSERT_NE(externs, nullptr);
    EXPECT_EQ(externs->cls, "XTRN");
    EXPECT_EQ(externs->type, SEG_XTRN);
    // Each other segment has to end at or before the imports begin, so the slots overlap nothing.
    for (const LoadedSegment &segment : image.segments)
        if (&segment != externs) {
            EXPECT_LE(segment.end, externs->start) << segment.name;
        }

    std::vector<std::string> names;
    for (const LoadedComment &comment : image.comments) {
        // In this image every comment belongs to an import slot and holds its name. Slots are 8
        // bytes apart, so the offset is a multiple of 8.
        EXPECT_TRUE(externs->start <= comment.ea && comment.ea < externs->end);
        EXPECT_EQ((comment.ea - externs->start) % 8, 0u);
        names.push_back(comment.text);
    }
    // One comment per slot fills the segment exactly: five imports would make it 40 bytes long.
    EXPECT_EQ(externs->end - externs->start, 8 * names.size());
    for (const char *wanted : {"puts", "getenv"})
        EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
}

// The GOT slot the PLT jumps through is named after its import, after the extern item of the same
// name (which a jump by name finds); the entry point is where execution starts.
TEST(ElfLoader, ImportSlotsAreNamedAndTheEntryPointKept) {
    LoadedImage image = loadFile(compiledProgram(""), LoadOptions{});
    const LoadedSegment *externs = segmentNamed(image, "extern");
    ASSERT_NE(externs, nullptr);
    std::vector<uint64_t> puts;
    for (const LoadedName &n : image.names)
        if (n.name == "puts")
            puts.push_back(n.ea);
    // Must come before the indexing below. The order counts too: the extern item is first, the GOT
    // slot second.
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_TRUE(externs->start <= puts[0] && puts[0] < externs->end);
    const LoadedSegment *slot = nullptr;
    for (const LoadedSegment &segment : image.segments)
        if (segment.start <= puts[1] && puts[1] < segment.end)
            slot = &segment;
    ASSERT_NE(slot, nullptr);
    // rfind with position 0 is a prefix test, so both .got and .got.plt are accepted; which one
    // holds the slot depends on how the program was linked.
    EXPECT_EQ(slot->name.rfind(".got", 0), 0u) << slot->name;
    ASSERT_TRUE(image.entry);
    const LoadedSegment *text = segmentNamed(image, ".text");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->start <= *image.entry && *image.entry < text->end);
}

TEST(ElfLoader, HeaderSegmentHoldsTheFileStartUnlessTurnedOff) {
    const std::string &path = compiledProgram("");
    std::string file = readFile(path);
    uint64_t mappedAt = UINT64_MAX;
    // Type 1 is PT_LOAD. The loadable header with file offset 0 is the one that maps the ELF
    // header, so its address is where HEADER should start. If there is none, mappedAt keeps its
    // maximum and the comparison below fails.
    for (const ElfProgramHeader &header : elfProgramHeaders(file))
        if (header.type == 1 && header.offset == 0)
            mappedAt = header.vaddr;

    LoadedImage image = loadFile(path, LoadOptions{});
    const LoadedSegment *header = segmentNamed(image, "HEADER");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->cls, "HEADER");
    EXPECT_EQ(header->type, SEG_DATA);
    EXPECT_EQ(header->start, mappedAt);
    // 64 bytes is the size of the ELF64 header, the least the segment can hold. The check also
    // comes before the byte comparison that uses this size.
    ASSERT_GE(header->bytes.size(), 64u);
    EXPECT_EQ(header->bytes.size(), header->end - header->start);
    EXPECT_TRUE(header->bytes == std::vector<uint8_t>(file.begin(), file.begin() + header->bytes.size()));
    expectNoOverlaps(image);

    LoadOptions noHeader;
    noHeader.header = false;
    LoadedImage without = loadFile(path, noHeader);
    EXPECT_EQ(segmentNamed(without, "HEADER"), nullptr);
    // Turning the option off removes that one segment and leaves the number of the others
    // unchanged.
    EXPECT_EQ(without.segments.size(), image.segments.size() - 1);
}

// Functions, objects and imports, in an executable and in an object file (where a symbol's value
// is an offset into its section, which the loader places).
TEST(ElfLoader, SymbolsBecomeNamesInTheirSegments) {
    for (const char *flags : {"", "-c"}) {
        SCOPED_TRACE(flags);
        LoadedImage image = loadFile(compiledProgram(flags), LoadOptions{});
        // Gives the segment of the first entry with this name that lies in one. For puts in the
        // executable that is the extern item, which comes before the GOT slot of the same name.
        auto nameIn = [&](const std::string &name) -> std::string {
            for (const LoadedName &n : image.names)
                if (n.name == name)
                    for (const LoadedSegment &s : image.segments)
                        if (s.start <= n.ea && n.ea < s.end)
                            return s.name;
            return "(none)";
        };
        EXPECT_EQ(nameIn("main"), ".text");
        EXPECT_EQ(nameIn("counter"), ".data");
        EXPECT_EQ(nameIn("greeting"), ".rodata");
        EXPECT_EQ(nameIn("scratch"), ".bss");
        // In the object file puts is only an undefined symbol, and no name is expected for it.
        EXPECT_EQ(nameIn("puts"), *flags ? "(none)" : "extern");
    }
    LoadedImage object = loadFile(compiledProgram("-c"), LoadOptions{});
    auto main = std::find_if(object.names.begin(), object.names.end(),
                             [](const LoadedName &n) { return n.name == "main"; });
    ASSERT_NE(main, object.names.end());
    EXPECT_EQ(main->ea, segmentNamed(object, ".text")->start); // its only function
}

TEST(ElfLoader, ObjectFileSectionsAreLaidOutSideBySide) {
    LoadedImage image = loadFile(compiledProgram("-c"), LoadOptions{});
    EXPECT_NE(segmentNamed(image, ".text"), nullptr);
    EXPECT_NE(segmentNamed(image, ".rodata"), nullptr);
    EXPECT_NE(segmentNamed(image, ".data"), nullptr);
    EXPECT_EQ(segmentNamed(image, "HEADER"), nullptr); // nothing maps an object's headers
    // Sections of an object file all have address 0, so the loader has to choose addresses for
    // them; this shows that the chosen ranges keep apart.
    expectNoOverlaps(image);
}

TEST(ElfLoader, SystemLibcryptoLoadsWithItsSectionBytes) {
    std::string path;
    for (const char *candidate :
         {"/usr/lib/x86_64-linux-gnu/libcrypto.so.3", "/lib/x86_64-linux-gnu/libcrypto.so.3"})
        if (std::filesystem::exists(candidate)) {
            // The library is usually a link to a versioned file; canonical gives the real one.
            path = std::filesystem::canonical(candidate).string();
            break;
        }
    if (path.empty())
        GTEST_SKIP() << "libcrypto.so.3 is not installed";
    LoadedImage image = loadFile(path, LoadOptions{});
    ASSERT_NE(segmentNamed(image, ".text"), nullptr);
    EXPECT_EQ(segmentNamed(image, ".text")->cls, "CODE");
    expectSectionsAsSegments(path, image);
    expectNoOverlaps(image);
    EXPECT_NE(segmentNamed(image, "extern"), nullptr);
}

TEST(ElfLoader, SegmentsInPlaceNameTheBytesTheyWouldCopy) {
    // Covers segments with file addresses, those the loader lays out itself, and an image without
    // the header segment.
    for (const char *flags : {"", "-c"})
        expectBytesInPlaceAsCopied(compiledProgram(flags));
    LoadOptions noHeader;
    noHeader.header = false;
    expectBytesInPlaceAsCopied(compiledProgram(""), noHeader);
}

TEST(ElfLoader, DamagedFilesAreRefusedOrLoadedSafely) {
    std::string file = readFile(compiledProgram(""));
    std::string dir = makeTempDir();
    // Cut anywhere: either a clear refusal or segments that still fit together.
    for (size_t cut : {size_t(4), size_t(20), size_t(64), size_t(200), file.size() / 2, file.size() - 200}) {
        std::string path = writeFile(dir + "/cut" + std::to_string(cut), file.substr(0, cut));
        try {
            LoadedImage image = loadFile(path, LoadOptions{});
            expectNoOverlaps(image);
        } catch (const LoadError &error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
    }
    // The literal is split because E is a hex digit: written in one piece, the escape would read
    // on as \x7fE.
    std::string garbage = "\x7f"
                          "ELF" +
                          std::string(4000, '\xa5');
    EXPECT_THROW(loadFile(writeFile(dir + "/garbage", garbage), LoadOptions{}), LoadError);
}

TEST(ElfLoader, SectionClaimingMoreBytesThanTheFileIsAnError) {
    std::string file = readFile(compiledProgram(""));
    for (const ElfSectionHeader &section : elfSections(file))
        if (section.name == ".rodata") {
            uint64_t huge = uint64_t(1) << 40;
            // Offset 0x20 in a section header is its size. One tebibyte is far beyond the file,
            // while the eight bytes are replaced in place and everything else keeps its offset.
            file.replace(section.headerOffset + 0x20, 8, reinterpret_cast<const char *>(&huge), 8);
        }
    std::string path = writeFile(makeTempDir() + "/huge", file);
    try {
        loadFile(path, LoadOptions{});
        ADD_FAILURE() << "loaded";
    } catch (const LoadError &error) {
        EXPECT_NE(std::string(error.what()).find("section .rodata claims"), std::string::npos)
            << error.what();
    }
}

namespace {

// Overwrites eight bytes without changing the file's length, so offsets found earlier stay valid.
void put64(std::string &file, size_t at, uint64_t value) {
    file.replace(at, 8, reinterpret_cast<const char *>(&value), 8);
}

size_t sectionHeader(const std::string &file, const std::string &name) {
    for (const ElfSectionHeader &section : elfSections(file))
        if (section.name == name)
            return section.headerOffset;
    // Records the failure and returns 0, as ASSERT is not available here. The caller then patches
    // at the start of the file, but the test has already failed.
    ADD_FAILURE() << "no section " << name;
    return 0;
}

// Gives a tag of the dynamic section a new value.
void setDynamic(std::string &file, int64_t tag, uint64_t value) {
    size_t at = sectionHeader(file, ".dynamic");
    uint64_t offset = readAt<uint64_t>(file, at + 0x18), size = readAt<uint64_t>(file, at + 0x20);
    // Entries are 16 bytes, the tag and then its value. The walk covers the whole section and
    // changes each entry with the tag; if the tag is absent, the file stays as it was.
    for (uint64_t entry = offset; entry + 16 <= offset + size; entry += 16)
        if (readAt<int64_t>(file, entry) == tag)
            put64(file, entry + 8, value);
}

void dropSectionHeaders(std::string &file) {
    // Clears the table's offset, then the section count and name table index, two bytes each from
    // 0x3c. After this sectionHeader finds nothing, so every patch that looks up a section has to
    // come first.
    put64(file, 0x28, 0);
    file.replace(0x3c, 4, 4, '\0');
}

struct SymbolDamage {
    const char *what;
    std::function<void(std::string &file)> damage;
};

// So close to the top of the 64-bit range that adding 0x10000 wraps to 0, which catches bounds
// checks that add offset and size without minding overflow.
const uint64_t kFar = 0xFFFFFFFFFFFF0000ull;

const SymbolDamage kSymbolDamage[] = {
    {"symbol table beyond the file",
     [](std::string &f) { put64(f, sectionHeader(f, ".symtab") + 0x18, kFar); }},
    {"symbol table running past the end",
     [](std::string &f) {
         // Only 30 bytes remain from the new offset to the end of the file: one whole 24-byte
         // symbol and 6 bytes of the next, though the size claims nearly the whole file.
         size_t at = sectionHeader(f, ".symtab");
         put64(f, at + 0x18, f.size() - 30);
         put64(f, at + 0x20, f.size() - 1);
     }},
    {"symbol table naming no string table",
     [](std::string &f) { f.replace(sectionHeader(f, ".symtab") + 0x28, 4, "\xff\xff\x00\x00", 4); }},
    {"string table beyond the file",
     [](std::string &f) { put64(f, sectionHeader(f, ".strtab") + 0x18, kFar); }},
    {"dynamic symbols at the file's end",
     [](std::string &f) { put64(f, sectionHeader(f, ".dynsym") + 0x18, f.size() - 8); }},
    {"relocations at no loaded address",
     [](std::string &f) {
         // Both tables get an address and a size that wrap when added together, so the end of each
         // range comes out below its start.
         setDynamic(f, 7, kFar);              // DT_RELA
         setDynamic(f, 8, kFar);              // DT_RELASZ
         setDynamic(f, 23, kFar - 0x1000);    // DT_JMPREL
         setDynamic(f, 2, uint64_t(1) << 40); // DT_PLTRELSZ
     }},
    {"no section headers and a hash table of a billion buckets",
     [](std::string &f) {
         size_t at = readAt<uint64_t>(f, sectionHeader(f, ".gnu.hash") + 0x18);
         // The first word of the table is the bucket count; these bytes are 0x3b9aca00 in
         // little-endian order, or 1,000,000,000. The explicit length is needed because the
         // literal begins with a NUL.
         f.replace(at, 4, "\x00\xca\x9a\x3b", 4);
         dropSectionHeaders(f);
     }},
    {"no section headers and a hash chain without its end",
     [](std::string &f) {
         size_t at = sectionHeader(f, ".gnu.hash");
         uint64_t offset = readAt<uint64_t>(f, at + 0x18), size = readAt<uint64_t>(f, at + 0x20);
         uint32_t buckets = readAt<uint32_t>(f, offset), bloom = readAt<uint32_t>(f, offset + 8);
         // The chains follow a 16-byte header, 8-byte bloom words and 4-byte buckets: with one
         // bloom word and two buckets they start at 16 + 8 + 8 = 32. The last entry of a chain has
         // its low bit set, so with zeros throughout no chain ends.
         for (uint64_t chain = offset + 16 + 8 * bloom + 4 * buckets; chain + 4 <= offset + size; chain += 4)
             f.replace(chain, 4, 4, '\0');
         dropSectionHeaders(f);
     }},
};

class ElfSymbolDamage : public testing::TestWithParam<SymbolDamage> {};

// Damaged symbol tables and dynamic sections lose names, never the load or the segments: the
// segments are those of the undamaged file (without section headers where they were dropped),
// and each name left is one the undamaged file gives at that address.
TEST_P(ElfSymbolDamage, LosesNamesOnly) {
    std::string file = readFile(compiledProgram("")), damaged = file;
    GetParam().damage(damaged);
    // If the damage dropped the section headers, the reference copy loses them too. Otherwise
    // segments built from sections would be compared with segments built without them.
    if (readAt<uint16_t>(damaged, 0x3c) == 0)
        dropSectionHeaders(file);
    std::string dir = makeTempDir();
    LoadedImage whole = loadFile(writeFile(dir + "/whole", file), LoadOptions{}), image;
    try {
        image = loadFile(writeFile(dir + "/damaged", damaged), LoadOptions{});
    } catch (const LoadError &error) {
        FAIL() << GetParam().what << ": " << error.what();
    }
    ASSERT_GE(image.segments.size() + 1, whole.segments.size()); // the imports' segment may go
    // The last segment of the undamaged image, its imports, is left out, since lost symbols can
    // shrink or remove it. Writing i + 1 on the left also keeps an empty list from wrapping below
    // zero.
    for (size_t i = 0; i + 1 < whole.segments.size(); ++i) {
        EXPECT_EQ(image.segments[i].name, whole.segments[i].name);
        EXPECT_EQ(image.segments[i].start, whole.segments[i].start);
        EXPECT_EQ(image.segments[i].end, whole.segments[i].end);
    }
    std::set<std::pair<uint64_t, std::string>> given;
    for (const LoadedName &name : whole.names)
        given.emplace(name.ea, name.name);
    for (const LoadedName &name : image.names) {
        // Names from the extern segment onwards are not compared, as losing an import can shift
        // the slots after it. With no such segment, every name is checked.
        if (segmentNamed(image, "extern") == nullptr || name.ea < segmentNamed(image, "extern")->start) {
            EXPECT_EQ(given.count({name.ea, name.name}), 1u) << name.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Damage, ElfSymbolDamage, testing::ValuesIn(kSymbolDamage),
                         [](const testing::TestParamInfo<SymbolDamage> &info) {
                             // GoogleTest does not accept spaces in a parameter's name, so only
                             // letters and digits are kept: "symbol table beyond the file" becomes
                             // symboltablebeyondthefile. The results must stay distinct, so two
                             // descriptions may not differ in punctuation alone.
                             std::string name;
                             for (const char *c = info.param.what; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

} // namespace
