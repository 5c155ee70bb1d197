#include "host/loaders/image.hpp"
#include "sdk/segments.hpp"
#include "tests/host_loaders/image_checks.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

#include <cstring>

using namespace host;
using namespace testing_support;

namespace {

constexpr uint64_t kImageBase = 0x140000000;

struct PeSection {
    const char *name;
    uint32_t virtualSize, virtualAddress, rawSize, rawOffset, characteristics;
};

template <class T> void put(std::string &file, size_t at, T value) {
    std::memcpy(&file[at], &value, sizeof value);
}

// A minimal PE32+ image: headers in the first 0x200 bytes, then each section's raw data.
std::string makePe(const std::vector<PeSection> &sections, size_t fileSize) {
    std::string file(fileSize, '\0');
    for (size_t i = 0; i < fileSize; ++i)
        file[i] = char(i * 7 + 3);
    std::memset(&file[0], 0, 0x200);
    file[0] = 'M';
    file[1] = 'Z';
    put<uint32_t>(file, 0x3c, 0x40);
    std::memcpy(&file[0x40], "PE\0\0", 4);
    put<uint16_t>(file, 0x44, 0x8664); // AMD64
    put<uint16_t>(file, 0x46, uint16_t(sections.size()));
    put<uint16_t>(file, 0x54, 0xf0); // size of the optional header
    put<uint16_t>(file, 0x56, 0x22); // executable, large address aware
    size_t opt = 0x58;
    put<uint16_t>(file, opt, 0x20b);       // PE32+
    put<uint32_t>(file, opt + 16, 0x1000); // entry point
    put<uint32_t>(file, opt + 20, 0x1000); // base of code
    put<uint64_t>(file, opt + 24, kImageBase);
    put<uint32_t>(file, opt + 32, 0x1000); // section alignment
    put<uint32_t>(file, opt + 36, 0x200);  // file alignment
    put<uint16_t>(file, opt + 40, 6);      // OS version
    put<uint16_t>(file, opt + 48, 6);      // subsystem version
    put<uint32_t>(file, opt + 56, 0x4000); // size of image
    put<uint32_t>(file, opt + 60, 0x200);  // size of headers
    put<uint16_t>(file, opt + 68, 3);      // console subsystem
    put<uint32_t>(file, opt + 108, 16);    // data directories (all empty)
    size_t table = opt + 0xf0;
    for (size_t i = 0; i < sections.size(); ++i) {
        size_t at = table + i * 40;
        const PeSection &s = sections[i];
        std::strncpy(&file[at], s.name, 8);
        put(file, at + 8, s.virtualSize);
        put(file, at + 12, s.virtualAddress);
        put(file, at + 16, s.rawSize);
        put(file, at + 20, s.rawOffset);
        put(file, at + 36, s.characteristics);
    }
    return file;
}

const std::vector<PeSection> kSections = {
    {".text", 0x10, 0x1000, 0x200, 0x200, 0x60000020},  // code, execute, read
    {".data", 0x300, 0x2000, 0x200, 0x400, 0xc0000040}, // initialised data, larger in memory
    {".bss", 0x100, 0x3000, 0, 0, 0xc0000080},          // uninitialised data
};

std::vector<uint8_t> fileBytes(const std::string &file, size_t offset, size_t size) {
    return std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + size);
}

} // namespace

TEST(PeLoader, SectionsAtImageBasePlusRvaWithHeader) {
    std::string file = makePe(kSections, 0x600);
    LoadedImage image = loadFile(writeFile(makeTempDir() + "/tiny.exe", file), LoadOptions{});
    EXPECT_EQ(image.format, "PE");
    EXPECT_EQ(image.arch, Arch::X86_64);
    EXPECT_EQ(image.entry, std::optional<uint64_t>(kImageBase + 0x1000));
    expectNoOverlaps(image);
    ASSERT_EQ(image.segments.size(), 4u);

    struct Expected {
        const char *name, *cls;
        uint8_t type;
        uint64_t start, end;
        std::vector<uint8_t> bytes;
    };
    const Expected expected[] = {
        {"HEADER", "HEADER", SEG_DATA, kImageBase, kImageBase + 0x200, fileBytes(file, 0, 0x200)},
        {".text", "CODE", SEG_CODE, kImageBase + 0x1000, kImageBase + 0x1010, fileBytes(file, 0x200, 0x10)},
        {".data", "DATA", SEG_DATA, kImageBase + 0x2000, kImageBase + 0x2300, fileBytes(file, 0x400, 0x200)},
        {".bss", "BSS", SEG_BSS, kImageBase + 0x3000, kImageBase + 0x3100, {}},
    };
    for (const Expected &e : expected) {
        const LoadedSegment *segment = segmentNamed(image, e.name);
        ASSERT_NE(segment, nullptr) << e.name;
        EXPECT_EQ(segment->cls, e.cls) << e.name;
        EXPECT_EQ(segment->type, e.type) << e.name;
        EXPECT_EQ(segment->start, e.start) << e.name;
        EXPECT_EQ(segment->end, e.end) << e.name;
        EXPECT_TRUE(segment->bytes == e.bytes) << e.name;
    }
    EXPECT_EQ(segmentNamed(image, "HEADER")->bytes[0], 'M');

    LoadOptions noHeader;
    noHeader.header = false;
    EXPECT_EQ(segmentNamed(loadFile(writeFile(makeTempDir() + "/tiny.exe", file), noHeader), "HEADER"),
              nullptr);
}

TEST(PeLoader, OverlappingAndTruncatedSectionsStaySafe) {
    std::vector<PeSection> sections = kSections;
    sections.push_back({".dup", 0x20, 0x1008, 0x20, 0x200, 0x40000040}); // reaches past .text's end
    sections.push_back({".in", 0x4, 0x2004, 0x4, 0x400, 0x40000040});    // wholly inside .data
    std::string file = makePe(sections, 0x480);                          // .data's raw bytes cut short
    LoadedImage image = loadFile(writeFile(makeTempDir() + "/odd.exe", file), LoadOptions{});
    expectNoOverlaps(image);
    EXPECT_EQ(segmentNamed(image, ".in"), nullptr);
    const LoadedSegment *dup = segmentNamed(image, ".dup");
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup->start, kImageBase + 0x1010);
    EXPECT_TRUE(dup->bytes == fileBytes(file, 0x208, 0x18));
    EXPECT_EQ(segmentNamed(image, ".data")->bytes.size(), 0x80u);
}

TEST(PeLoader, SegmentsInPlaceNameTheBytesTheyWouldCopy) {
    std::vector<PeSection> odd = kSections;
    odd.push_back({".dup", 0x20, 0x1008, 0x20, 0x200, 0x40000040});
    odd.push_back({".in", 0x4, 0x2004, 0x4, 0x400, 0x40000040});
    std::string dir = makeTempDir();
    expectBytesInPlaceAsCopied(writeFile(dir + "/tiny.exe", makePe(kSections, 0x600)));
    // Clipped at the front, left out, and cut short by the end of the file.
    expectBytesInPlaceAsCopied(writeFile(dir + "/odd.exe", makePe(odd, 0x480)));
}

// An export directory and an import descriptor in .data: the export is a name at its code, the
// import a name at its slot of the import address table.
TEST(PeLoader, ExportsAndImportsBecomeNames) {
    std::string file = makePe(kSections, 0x600);
    const size_t opt = 0x58, data = 0x400; // .data: RVA 0x2000 at file offset 0x400
    auto at = [&](uint32_t rva) { return data + (rva - 0x2000); };
    put<uint32_t>(file, opt + 112, 0x2000); // export directory
    put<uint32_t>(file, opt + 116, 0x90);
    put<uint32_t>(file, opt + 120, 0x2100); // import directory
    put<uint32_t>(file, opt + 124, 40);
    std::memset(&file[data], 0, 0x200);
    put<uint32_t>(file, at(0x2000) + 12, 0x2080); // the library's name
    put<uint32_t>(file, at(0x2000) + 16, 1);      // ordinal base
    put<uint32_t>(file, at(0x2000) + 20, 1);      // functions
    put<uint32_t>(file, at(0x2000) + 24, 1);      // names
    put<uint32_t>(file, at(0x2000) + 28, 0x2040);
    put<uint32_t>(file, at(0x2000) + 32, 0x2048);
    put<uint32_t>(file, at(0x2000) + 36, 0x2050);
    put<uint32_t>(file, at(0x2040), 0x1004); // in .text
    put<uint32_t>(file, at(0x2048), 0x2060);
    std::strcpy(&file[at(0x2060)], "exported_fn");
    std::strcpy(&file[at(0x2080)], "tiny.dll");
    put<uint32_t>(file, at(0x2100), 0x2140);      // lookup table
    put<uint32_t>(file, at(0x2100) + 12, 0x2180); // the imported library's name
    put<uint32_t>(file, at(0x2100) + 16, 0x2160); // address table
    put<uint64_t>(file, at(0x2140), 0x21A0);      // by name
    put<uint64_t>(file, at(0x2160), 0x21A0);
    std::strcpy(&file[at(0x2180)], "KERNEL32.dll");
    std::strcpy(&file[at(0x21A2)], "ExitProcess");

    LoadedImage image = loadFile(writeFile(makeTempDir() + "/names.exe", file), LoadOptions{});
    std::map<std::string, uint64_t> names;
    for (const LoadedName &n : image.names)
        names[n.name] = n.ea;
    EXPECT_EQ(names, (std::map<std::string, uint64_t>{{"exported_fn", kImageBase + 0x1004},
                                                      {"ExitProcess", kImageBase + 0x2160}}));
}
