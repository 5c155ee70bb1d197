/*
 * Writes small JSON descriptions to temporary files, loads them through the general loadFile entry
 * point and compares the resulting image, or the text of the LoadError, with what is expected.
 * Descriptions that stand alone go through loadText, and the malformed ones through loadError on
 * top of it. Tests whose segments take bytes from another file write both files into one directory
 * themselves, because such paths are resolved relative to the description.
 */
#include "host/loaders/image.hpp"
#include "host/loaders/loaders.hpp"
#include "sdk/segments.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

using namespace host;
using namespace testing_support;

namespace {

// The default name matters to callers: the malformed cases look for "db.json" in the message.
LoadedImage loadText(const std::string &json, const std::string &name = "db.json") {
    return loadFile(writeFile(makeTempDir() + "/" + name, json), LoadOptions{});
}

// What a segment's file range reads as now.
std::vector<uint8_t> rangeBytes(const FileRange &range) {
    // Sized by the range and not by the segment, so the result shows how many bytes the file
    // really supplies.
    std::vector<uint8_t> bytes(size_t(range.size));
    readFileRange(range, 0, bytes.data(), bytes.size());
    return bytes;
}

// Gives a text for success too, so a description that loads by mistake fails the caller's search
// with "(loaded)" as the message. Exceptions other than LoadError pass through and fail the test.
std::string loadError(const std::string &json) {
    try {
        loadText(json);
    } catch (const LoadError &error) {
        return error.what();
    }
    return "(loaded)";
}

} // namespace

TEST(JsonLoader, ReadsSegmentsItemsCommentsAndArch) {
    // Addresses come in three forms here: hexadecimal strings, plain numbers and a decimal string.
    // The \n in "bytes" is a JSON escape, since the C++ literal is raw, so the loader sees a real
    // line break between the digits.
    LoadedImage image = loadText(R"({
        "arch": "x86_64",
        "segments": [
            {"name": ".text", "class": "CODE", "type": 2, "start": "0x401000", "end": "0x401008",
             "bytes": "48 8b 05\n 90"},
            {"type": "SEG_BSS", "start": 4096, "end": 4096},
            {"name": "hi", "type": "SEG_DATA", "start": "0xFFFFFFFF00000000", "end": "18446744069414584336"}
        ],
        "items": [{"ea": "0x401000", "size": 3, "kind": "code"}, {"ea": 4198403}],
        "comments": [{"ea": "0x401003", "text": "nop", "repeatable": true}, {"ea": "0x401000", "text": ""}]
    })");
    EXPECT_EQ(image.format, "JSON");
    EXPECT_EQ(image.arch, Arch::X86_64);
    // The description does not set "analyse", so this is a default. The test of segment types,
    // which names no architecture, gets false.
    EXPECT_TRUE(image.analyse);
    ASSERT_EQ(image.segments.size(), 3u);

    const LoadedSegment &text = image.segments[0];
    EXPECT_EQ(text.name, ".text");
    EXPECT_EQ(text.cls, "CODE");
    EXPECT_EQ(text.type, SEG_CODE);
    EXPECT_EQ(text.start, 0x401000u);
    EXPECT_EQ(text.end, 0x401008u);
    EXPECT_EQ(text.bytes, (std::vector<uint8_t>{0x48, 0x8b, 0x05, 0x90})); // the rest reads as 0

    const LoadedSegment &empty = image.segments[1];
    // A missing "name" or "class" gives an empty string and no error.
    EXPECT_EQ(empty.name, "");
    EXPECT_EQ(empty.cls, "");
    EXPECT_EQ(empty.type, SEG_BSS);
    EXPECT_EQ(empty.start, empty.end);

    // Both addresses lie above the signed 64-bit range; the decimal string 18446744069414584336 is
    // the start plus 16.
    EXPECT_EQ(image.segments[2].start, 0xFFFFFFFF00000000u);
    EXPECT_EQ(image.segments[2].end, 0xFFFFFFFF00000010u);

    ASSERT_EQ(image.items.size(), 2u);
    EXPECT_EQ(image.items[0].kind, ItemKind::Code);
    EXPECT_EQ(image.items[0].size, 3u);
    // The second item gives only its address, 4198403 or 0x401003, so its kind and its size of 1
    // are defaults.
    EXPECT_EQ(image.items[1].kind, ItemKind::Data);
    EXPECT_EQ(image.items[1].ea, 0x401003u);
    EXPECT_EQ(image.items[1].size, 1u);

    // The comment with empty text is kept, although a name with empty text is refused.
    ASSERT_EQ(image.comments.size(), 2u);
    EXPECT_EQ(image.comments[0].text, "nop");
    EXPECT_TRUE(image.comments[0].repeatable);
    EXPECT_FALSE(image.comments[1].repeatable);
}

TEST(JsonLoader, EverySegmentTypeByNameAndNumber) {
    const std::pair<const char *, uint8_t> types[] = {
        {"SEG_NORM", SEG_NORM},
        {"SEG_XTRN", SEG_XTRN},
        {"SEG_CODE", SEG_CODE},
        {"SEG_DATA", SEG_DATA},
        {"SEG_IMP", SEG_IMP},
        {"SEG_GRP", SEG_GRP},
        {"SEG_NULL", SEG_NULL},
        {"SEG_UNDF", SEG_UNDF},
        {"SEG_BSS", SEG_BSS},
        {"SEG_ABSSYM", SEG_ABSSYM},
        {"SEG_COMM", SEG_COMM},
        {"SEG_IMEM", SEG_IMEM},
        {"5", 5},
        {"13", 13},
        {"255", 255},
    };
    std::string segments;
    int n = 0;
    for (const auto &[name, code] : types) {
        // Names become JSON strings while digits stay bare, so both forms of "type" are tried.
        std::string type = std::isdigit(name[0]) ? name : std::string("\"") + name + "\"";
        // Each segment is one byte long and starts 16 after the one before, for instance 32 to 33
        // for the third, so none overlap.
        segments += std::string(n ? "," : "") + R"({"type": )" + type + R"(, "start": )" +
                    std::to_string(n * 16) + R"(, "end": )" + std::to_string(n * 16 + 1) + "}";
        ++n;
    }
    LoadedImage image = loadText(R"({"segments": [)" + segments + "]}");
    ASSERT_EQ(image.segments.size(), std::size(types));
    for (size_t i = 0; i < std::size(types); ++i)
        EXPECT_EQ(image.segments[i].type, types[i].second) << types[i].first;
    EXPECT_EQ(image.arch, Arch::Unknown);
    EXPECT_FALSE(image.analyse);
}

TEST(JsonLoader, BytesFromARangeOfAFileBesideIt) {
    std::string dir = makeTempDir();
    std::string blob;
    // The byte at offset i has the value i, so the values read back show which offsets they came
    // from.
    for (int i = 0; i < 256; ++i)
        blob += char(i);
    writeFile(dir + "/data/blob.bin", blob);
    // "part" spans 10 bytes, but only 6 are left after offset 250, so its range shrinks to 250
    // through 255. "sized" also spans 10, but its "size" limits it to the 4 bytes from 16.
    std::string json = R"({"segments": [
        {"name": "whole", "type": 3, "start": 0, "end": 1000, "file": {"path": "data/blob.bin"}},
        {"name": "part", "type": 3, "start": 4096, "end": 4106, "file": {"path": "data/blob.bin", "offset": 250}},
        {"name": "sized", "type": 3, "start": 8192, "end": 8202, "file": {"path": "data/blob.bin", "offset": 16, "size": 4}}
    ]})";
    LoadedImage image = loadFile(writeFile(dir + "/db.json", json), LoadOptions{});
    ASSERT_EQ(image.segments.size(), 3u);
    std::vector<uint8_t> whole = rangeBytes(image.segments[0].file);
    EXPECT_EQ(whole.size(), 256u); // file shorter than the segment: rest is 0
    EXPECT_EQ(whole.back(), 255);
    EXPECT_EQ(rangeBytes(image.segments[1].file), (std::vector<uint8_t>{250, 251, 252, 253, 254, 255}));
    EXPECT_EQ(rangeBytes(image.segments[2].file), (std::vector<uint8_t>{16, 17, 18, 19}));
    for (const LoadedSegment &segment : image.segments)
        EXPECT_TRUE(segment.bytes.empty()) << segment.name; // read only when the database is written

    // With the file cut to 200 bytes, offset 250 no longer exists. The range was valid at load
    // time, so the later read has to notice the change and throw.
    writeFile(dir + "/data/blob.bin", blob.substr(0, 200));
    uint8_t byte = 0;
    EXPECT_THROW(readFileRange(image.segments[1].file, 0, &byte, 1), LoadError);
}

TEST(JsonLoader, RecognisedByItsFirstByteWithoutTheSuffix) {
    // Neither suffix nor first byte gives the format away at once: the brace follows blanks and a
    // line break. An empty segment array is accepted.
    LoadedImage image = loadText("  \n{\"segments\": []}", "description.txt");
    EXPECT_EQ(image.format, "JSON");
    EXPECT_TRUE(image.segments.empty());
}

TEST(JsonLoader, MalformedDescriptionsNameTheProblem) {
    // Each pair holds a description and a fragment its error must contain. Several sit just past a
    // limit: "0x10000000000000000" is one more than 64 bits hold, type 256 follows the accepted
    // 255, and an item at 6 of size 3 ends at 9 in a segment ending at 8. Ends are exclusive, so a
    // name at 8 lies outside too. An empty segment inside another counts as an overlap, and an
    // empty "bytes" still conflicts with "file".
    const std::pair<const char *, const char *> cases[] = {
        {"{\"segments\": [", "malformed JSON"},
        {"[]", "must be a JSON object"},
        {"{}", "\"segments\" must be an array"},
        {R"({"arch": "mips", "segments": []})", "\"arch\" must be one of"},
        {R"({"analyse": 1, "segments": []})", "\"analyse\" must be true or false"},
        {R"({"segments": [7]})", "segments[0]: must be an object"},
        {R"({"segments": [{"type": 2, "start": 16, "end": 8}]})", "segments[0]: \"end\" is below \"start\""},
        {R"({"segments": [{"type": 2, "start": -1, "end": 8}]})", "segments[0]: \"start\" must be a number"},
        {R"({"segments": [{"type": 2, "start": 1.5, "end": 8}]})", "\"start\" must be a number"},
        {R"({"segments": [{"type": 2, "start": "0x10000000000000000", "end": 8}]})",
         "\"start\" must be a number"},
        {R"({"segments": [{"type": 2, "start": "12ab", "end": 8}]})", "\"start\" must be a number"},
        {R"({"segments": [{"type": 2, "start": 0}]})", "\"end\" must be a number"},
        {R"({"segments": [{"type": "SEG_FOO", "start": 0, "end": 1}]})", "\"type\" must be"},
        {R"({"segments": [{"type": 256, "start": 0, "end": 1}]})", "\"type\" must be"},
        {R"({"segments": [{"start": 0, "end": 1}]})", "\"type\" must be"},
        {R"({"segments": [{"type": 2, "name": 5, "start": 0, "end": 1}]})", "\"name\" must be a string"},
        {R"({"segments": [{"type": 2, "start": 0, "end": 4, "bytes": "0g"}]})",
         "segments[0]: \"bytes\" must be"},
        {R"({"segments": [{"type": 2, "start": 0, "end": 4, "bytes": "123"}]})", "\"bytes\" must be"},
        {R"({"segments": [{"type": 2, "start": 0, "end": 2, "bytes": "01 02 03"}]})", "3 bytes do not fit"},
        {R"({"segments": [{"type": 2, "start": 0, "end": 2, "bytes": "", "file": {"path": "x"}}]})",
         "not both"},
        {R"({"segments": [{"type": 2, "start": 0, "end": 2, "file": {"path": "missing.bin"}}]})",
         "segments[0]: cannot open"},
        {R"({"segments": [{"type": 2, "start": 0, "end": 2, "file": {}}]})", "\"file\" needs a \"path\""},
        {R"({"segments": [{"type": 2, "start": 0, "end": 2, "file": {"path": "."}}]})", "is a directory"},
        {R"({"segments": [{"type": 2, "start": 0, "end": 8}, {"type": 2, "start": 0, "end": 2},
             {"type": 2, "start": 7, "end": 9}]})",
         "segments[0] and segments[1] overlap"},
        {R"({"segments": [{"type": 2, "start": 0, "end": 8}, {"type": 2, "start": 4, "end": 4}]})",
         "segments[0] and segments[1] overlap"},
        {R"({"segments": [{"type": 2, "start": 0, "end": 8}], "items": [{"ea": 6, "size": 3}]})",
         "items[0]: the item must"},
        {R"({"segments": [{"type": 2, "start": 0, "end": 8}], "items": [{"ea": 6, "size": 0}]})",
         "items[0]:"},
        {R"({"segments": [{"type": 2, "start": 0, "end": 8}], "items": [{"ea": 0, "kind": "text"}]})",
         "\"kind\" must be"},
        {R"({"segments": [{"type": 2, "start": 0, "end": 8}], "items": {}})", "\"items\" must be an array"},
        {R"({"segments": [{"type": 2, "start": 0, "end": 8}], "comments": [{"ea": 9, "text": "x"}]})",
         "comments[0]: the address lies in no segment"},
        {R"({"segments": [{"type": 2, "start": 0, "end": 8}], "comments": [{"ea": 1}]})", "\"text\" must be"},
        {R"({"segments": [{"type": 2, "start": 0, "end": 8}], "names": [{"ea": 8, "name": "x"}]})",
         "names[0]: the address lies in no segment"},
        {R"({"segments": [{"type": 2, "start": 0, "end": 8}], "names": [{"ea": 1, "name": ""}]})",
         "names[0]: \"name\" must be a text that is not empty"},
    };
    for (const auto &[json, expected] : cases) {
        std::string message = loadError(json);
        EXPECT_NE(message.find(expected), std::string::npos) << json << "\n  gave: " << message;
        // Whatever the problem, the message must also say which description it is in.
        EXPECT_NE(message.find("db.json"), std::string::npos) << message;
    }
}

TEST(JsonLoader, FileRangesOutsideTheFileAreRefused) {
    std::string dir = makeTempDir();
    writeFile(dir + "/blob.bin", "0123456789");
    // The file has 10 bytes and the segment 16. Offset 11 is past the end, 8 plus 3 reaches 11,
    // and size 100 breaks both limits but must be reported against the segment.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"path": "blob.bin", "offset": 11})", "offset 11 is beyond the end"},
        {R"({"path": "blob.bin", "offset": 8, "size": 3})", "run past the end"},
        {R"({"path": "blob.bin", "size": 100})", "exceeds the segment's 16 bytes"},
    };
    for (const auto &[file, expected] : cases) {
        std::string json =
            std::string(R"({"segments": [{"type": 3, "start": 0, "end": 16, "file": )") + file + "}]}";
        try {
            loadFile(writeFile(dir + "/db.json", json), LoadOptions{});
            // Reached only if no exception came. It records a failure without throwing, so the
            // remaining cases still run.
            ADD_FAILURE() << file << " loaded";
        } catch (const LoadError &error) {
            EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
        }
    }
}
