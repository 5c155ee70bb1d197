/*
 * Builds tiny 64-bit Mach-O files byte by byte in a string, loads them through loadFile and checks
 * the segments and names that result. makeMachO lays down the header, then chains two putSegment
 * calls, each returning the offset where the next load command starts. An optional symbol table
 * command follows, and the total size of the commands is filled in last because it depends on
 * where they end. The tests load this image plain, wrapped as a slice of a fat file, and with
 * symbols.
 */
#include "host/loaders/image.hpp"
#include "sdk/segments.hpp"
#include "tests/host_loaders/image_checks.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

#include <cstring>

using namespace host;
using namespace testing_support;

namespace {

constexpr uint64_t kText = 0x100000000;

// The type of the value decides how many bytes are written, so literals and size_t values need an
// explicit T to match the width of their field. Bytes go out in the host's order, which has to be
// little-endian for these files. The caller must make the string large enough beforehand.
template <class T> void put(std::string &file, size_t at, T value) {
    std::memcpy(&file[at], &value, sizeof value);
}

// The member types have the widths of the fields in the file, since putSegment passes them to put
// without naming a type.
struct MachSection {
    const char *name;
    uint64_t addr, size;
    uint32_t offset, flags;
};

// One LC_SEGMENT_64 command with its sections; returns where the next command goes.
size_t putSegment(std::string &file, size_t at, const char *name, uint64_t vmaddr, uint64_t vmsize,
                  uint64_t fileoff, uint64_t filesize, const std::vector<MachSection> &sections) {
    put<uint32_t>(file, at, 0x19);
    // The command's size covers its section headers: 72 + 80 = 152 bytes for __TEXT with one
    // section, 72 + 160 = 232 for __DATA with two.
    put<uint32_t>(file, at + 4, uint32_t(72 + 80 * sections.size()));
    // strncpy fills the rest of the 16-byte field with zeros and adds no terminator to a name of
    // full length.
    std::strncpy(&file[at + 8], name, 16);
    put(file, at + 24, vmaddr);
    put(file, at + 32, vmsize);
    put(file, at + 40, fileoff);
    put(file, at + 48, filesize);
    // Both protections are read and execute, for __DATA too, so the DATA class expected of __data
    // cannot follow from its segment's protection.
    put<uint32_t>(file, at + 56, 5);
    put<uint32_t>(file, at + 60, 5);
    put<uint32_t>(file, at + 64, uint32_t(sections.size()));
    for (size_t i = 0; i < sections.size(); ++i) {
        size_t s = at + 72 + 80 * i;
        std::strncpy(&file[s], sections[i].name, 16);
        // A section header repeats the name of its segment after its own.
        std::strncpy(&file[s + 16], name, 16);
        put(file, s + 32, sections[i].addr);
        put(file, s + 40, sections[i].size);
        put(file, s + 48, sections[i].offset);
        // The alignment is stored as a power of two: 4 means 16 bytes.
        put<uint32_t>(file, s + 52, 4);
        put(file, s + 64, sections[i].flags);
    }
    return at + 72 + 80 * sections.size();
}

// With symbols: an LC_SYMTAB whose table and strings lie in the header's bytes.
std::string makeMachO(bool symbols = false) {
    std::string file(0x1100, '\0');
    // The pattern repeats after 256 bytes, so content taken from a wrong offset shows up unless it
    // is off by a multiple of 256. Everything below 0x800 stays zero until headers and tables are
    // written there.
    for (size_t i = 0x800; i < file.size(); ++i)
        file[i] = char(i * 13 + 1);
    put<uint32_t>(file, 0, 0xfeedfacf);
    put<uint32_t>(file, 4, 0x01000007); // x86-64
    put<uint32_t>(file, 8, 3);
    put<uint32_t>(file, 12, 2); // executable
    put<uint32_t>(file, 16, symbols ? 3 : 2);
    // The segment maps the file from offset 0, so the headers are part of it, and __text starts
    // 0x800 bytes in. That gap is what the loader reports as HEADER.
    size_t end = putSegment(file, 32, "__TEXT", kText, 0x2000, 0, 0x1000,
                            {{"__text", kText + 0x800, 0x20, 0x800, 0x80000400}});
    // __bss has the zero-fill type 1 and takes no bytes from the file, hence its offset 0.
    end = putSegment(file, end, "__DATA", kText + 0x2000, 0x1000, 0x1000, 0x100,
                     {{"__data", kText + 0x2000, 0x40, 0x1000, 0}, {"__bss", kText + 0x2100, 0x80, 0, 1}});
    if (symbols) {
        struct Symbol {
            const char *name;
            uint8_t type, section;
            uint64_t value;
        };
        // Type 0x0e marks a symbol defined in a section and bit 0x01 an external one, which gives
        // 0x0f for _main. Bits under the mask 0xe0 mark debugger entries, as in 0x24.
        const Symbol table[] = {
            {"_main", 0x0f, 1, kText + 0x800},     // defined in __text, external
            {"_counter", 0x0e, 2, kText + 0x2010}, // defined in __data, private
            {"_debug", 0x24, 1, kText + 0x804},    // a debugger's entry: no name of the program
            {"_puts", 0x01, 0, 0},                 // undefined
        };
        // Four 16-byte entries end at 0x440, before the strings at 0x480, and both lie clear of
        // the commands, which end at 0x1b8.
        const size_t symoff = 0x400, stroff = 0x480;
        // The leading zero byte makes offset 0 the empty name, so _main gets offset 1 and _counter
        // offset 7.
        std::string strings(1, '\0');
        for (size_t i = 0; i < std::size(table); ++i) {
            size_t n = symoff + 16 * i;
            put<uint32_t>(file, n, uint32_t(strings.size()));
            put<uint8_t>(file, n + 4, table[i].type);
            put<uint8_t>(file, n + 5, table[i].section);
            put<uint64_t>(file, n + 8, table[i].value);
            strings += std::string(table[i].name) + '\0';
        }
        std::memcpy(&file[stroff], strings.data(), strings.size());
        put<uint32_t>(file, end, 0x2); // LC_SYMTAB
        put<uint32_t>(file, end + 4, 24);
        put<uint32_t>(file, end + 8, uint32_t(symoff));
        put<uint32_t>(file, end + 12, uint32_t(std::size(table)));
        put<uint32_t>(file, end + 16, uint32_t(stroff));
        put<uint32_t>(file, end + 20, uint32_t(strings.size()));
        end += 24;
    }
    // The 32-byte file header does not count: the two segments take 152 + 232 = 384 bytes, and the
    // symbol command raises that to 408.
    put<uint32_t>(file, 20, uint32_t(end - 32));
    return file;
}

} // namespace

TEST(MachOLoader, SectionsOfItsSegmentsWithHeader) {
    std::string file = makeMachO();
    LoadedImage image = loadFile(writeFile(makeTempDir() + "/tiny", file), LoadOptions{});
    EXPECT_EQ(image.format, "Mach-O");
    EXPECT_EQ(image.arch, Arch::X86_64);
    expectNoOverlaps(image);
    struct Expected {
        const char *name, *cls;
        uint8_t type;
        uint64_t start, end, offset, bytes;
    };
    const Expected expected[] = {
        {"HEADER", "HEADER", SEG_DATA, kText, kText + 0x800, 0, 0x800},
        {"__text", "CODE", SEG_CODE, kText + 0x800, kText + 0x820, 0x800, 0x20},
        {"__data", "DATA", SEG_DATA, kText + 0x2000, kText + 0x2040, 0x1000, 0x40},
        {"__bss", "BSS", SEG_BSS, kText + 0x2100, kText + 0x2180, 0, 0},
    };
    // The count rules out extra segments, as the loop looks up just the expected ones by name.
    ASSERT_EQ(image.segments.size(), std::size(expected));
    for (const Expected &e : expected) {
        const LoadedSegment *segment = segmentNamed(image, e.name);
        ASSERT_NE(segment, nullptr) << e.name;
        EXPECT_EQ(segment->cls, e.cls) << e.name;
        EXPECT_EQ(segment->type, e.type) << e.name;
        EXPECT_EQ(segment->start, e.start) << e.name;
        EXPECT_EQ(segment->end, e.end) << e.name;
        EXPECT_EQ(std::string(segment->bytes.begin(), segment->bytes.end()), file.substr(e.offset, e.bytes))
            << e.name;
    }
}

TEST(MachOLoader, FatFileLoadsItsSlice) {
    std::string slice = makeMachO();
    std::string fat(0x1000, '\0');
    // Fat headers are big-endian whatever the slice uses, so the bytes are spelled out instead of
    // going through put. The final 12 is the alignment as a power of two, 0x1000, which agrees
    // with the slice's offset.
    const unsigned char header[] = {0xca, 0xfe, 0xba, 0xbe, 0, 0, 0, 1,                // one slice
                                    0x01, 0,    0,    0x07, 0, 0, 0, 3, 0, 0, 0x10, 0, // x86-64 at 0x1000
                                    0,    0,    0x11, 0,    0, 0, 0, 12};              // 0x1100 bytes
    std::memcpy(&fat[0], header, sizeof header);
    LoadedImage image = loadFile(writeFile(makeTempDir() + "/fat", fat + slice), LoadOptions{});
    ASSERT_NE(segmentNamed(image, "__text"), nullptr);
    // 0xcf is the first byte of the slice's own magic; 0xca here would mean that HEADER was taken
    // from the start of the fat file.
    EXPECT_EQ(segmentNamed(image, "HEADER")->bytes[0], 0xcf);
    EXPECT_EQ(
        std::string(segmentNamed(image, "__text")->bytes.begin(), segmentNamed(image, "__text")->bytes.end()),
        slice.substr(0x800, 0x20));
}

TEST(MachOLoader, SymbolsDefinedInSectionsBecomeNames) {
    LoadedImage image = loadFile(writeFile(makeTempDir() + "/named", makeMachO(true)), LoadOptions{});
    std::map<std::string, uint64_t> names;
    for (const LoadedName &n : image.names)
        names[n.name] = n.ea;
    // The exact match also proves that _debug and _puts were left out, and that names keep their
    // leading underscore.
    EXPECT_EQ(names,
              (std::map<std::string, uint64_t>{{"_main", kText + 0x800}, {"_counter", kText + 0x2010}}));
}
