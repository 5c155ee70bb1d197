/*
 * Writes small files to a temporary directory, hands them to loadFile and checks either the reason
 * for a refusal or the image that comes back. Refusals arrive as LoadError, which loadError turns
 * into text for comparison with the start of the expected message. Files of no known format must
 * come back as raw images at the base set in LoadOptions, while a garbled PE may go either way.
 */
#include "host/loaders/image.hpp"
#include "sdk/segments.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

using namespace host;
using namespace testing_support;

namespace {

// The text for a successful load matches none of the expected messages, so an input that loads by
// mistake fails its comparison.
std::string loadError(const std::string &path, const LoadOptions &options = {}) {
    try {
        loadFile(path, options);
    } catch (const LoadError &error) {
        return error.what();
    }
    return "(loaded)";
}

} // namespace

TEST(LoadFile, UnloadableInputsSayWhy) {
    std::string dir = makeTempDir();
    // The bad fat header announces two slices, whose 20-byte entries need 40 bytes, but 20 follow.
    // Its explicit length of 8 keeps the zero bytes that would otherwise end the literal.
    const std::pair<std::string, std::string> cases[] = {
        {dir + "/missing.bin", "cannot open " + dir + "/missing.bin: No such file or directory"},
        {dir, dir + " is a directory"},
        {writeFile(dir + "/empty.bin", ""), dir + "/empty.bin is empty"},
        {writeFile(dir + "/bad.elf", "\x7f"
                                     "ELF\x02\x01\x01"),
         dir + "/bad.elf: not a valid ELF file: its header is cut short"},
        {writeFile(dir + "/bad.macho", "\xcf\xfa\xed\xfe" + std::string(100, '\xee')),
         dir + "/bad.macho: not a valid Mach-O file"},
        {writeFile(dir + "/bad.fat", std::string("\xca\xfe\xba\xbe\0\0\0\x02", 8) + std::string(20, '\0')),
         dir + "/bad.fat: not a valid Mach-O file: its fat header is cut short"},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(loadError(path).substr(0, expected.size()), expected) << path;
}

TEST(LoadFile, PeSignatureWithGarbageIsRefusedOrSafe) {
    std::string file(0x400, '\xcc');
    file.replace(0, 2, "MZ");
    // Little-endian 0x80, the offset where the signature goes; the header fields after the
    // signature are all 0xcc.
    file.replace(0x3c, 4, std::string("\x80\0\0\0", 4));
    file.replace(0x80, 4, std::string("PE\0\0", 4));
    std::string path = writeFile(makeTempDir() + "/garbage.exe", file);
    try {
        LoadedImage image = loadFile(path, LoadOptions{});
        EXPECT_EQ(image.format, "PE");
    } catch (const LoadError &error) {
        EXPECT_NE(std::string(error.what()).find("garbage.exe"), std::string::npos);
    }
}

TEST(LoadFile, UnrecognisedFilesLoadRawAtTheBase) {
    std::string dir = makeTempDir();
    // "MZ" without a PE header and a class file's magic are no executables of ours.
    for (std::string content : {std::string("plain bytes \x01\x02"), std::string("MZ\x90\x00 dos stub", 14),
                                std::string("\xca\xfe\xba\xbe\x00\x00\x00\x34 class", 14)}) {
        // Each content is 14 bytes long, so the segment must end at 0x1000e. The "MZ" one reaches
        // 14 by counting its literal's closing zero.
        LoadOptions options;
        options.rawBase = 0x10000;
        LoadedImage image = loadFile(writeFile(dir + "/blob.bin", content), options);
        EXPECT_EQ(image.format, "raw");
        ASSERT_EQ(image.segments.size(), 1u);
        const LoadedSegment &segment = image.segments[0];
        EXPECT_EQ(segment.name, ".raw");
        EXPECT_EQ(segment.cls, "DATA");
        EXPECT_EQ(segment.type, SEG_DATA);
        EXPECT_EQ(segment.start, 0x10000u);
        EXPECT_EQ(segment.end, 0x10000u + content.size());
        EXPECT_EQ(std::string(segment.bytes.begin(), segment.bytes.end()), content);
    }
}

TEST(LoadFile, ForcedRawAndBasesThatDoNotFit) {
    std::string path = writeFile(makeTempDir() + "/db.json", R"({"segments": []})");
    LoadOptions raw;
    raw.forceRaw = true;
    EXPECT_EQ(loadFile(path, raw).format, "raw");
    // forceRaw is still set; 16 bytes from this base would run past the top of the 64-bit address
    // space.
    raw.rawBase = UINT64_MAX - 4;
    EXPECT_NE(loadError(path, raw).find("does not fit at base address"), std::string::npos);
}
