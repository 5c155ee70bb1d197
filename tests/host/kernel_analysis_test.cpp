// The analysis of a code segment that it reads from the database a piece at a time: its
// instructions are those of one sweep over the whole segment, whatever lies where the database's
// chunks and the pieces end.
#include "host/analysis/disassembler.hpp"
#include "host/kernel/chunk_reader.hpp"
#include "host/kernel/session.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/recording_face.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kChunk = host::kChunkSize;
constexpr uint64_t kStart = 0x10000000;

// Random bytes over four chunks of the database and a bit. Where the first and the third chunk
// end, a `movabs rax, imm64` starts 5 bytes before, whose immediate from there on reads as
// another `movabs`, and a `ret` follows it; where the second one ends, bytes that decode to
// nothing run from 2 before to 2 after, and a `ret` follows.
std::string codeAcrossChunks() {
    std::string code(size_t(4 * kChunk + 123), '\0');
    std::mt19937 random(28);
    for (char &byte : code)
        byte = char(random());
    for (size_t end : {size_t(kChunk), size_t(2 * kChunk), size_t(3 * kChunk)}) {
        code.replace(end - 53, 48, 48, '\x90'); // the sweep reaches what follows however it came
        if (end != 2 * kChunk)
            code.replace(end - 5, 11, std::string("\x48\xb8\x00\x00\x00\x48\xb8\x00\x00\x00\xc3", 11));
        else
            code.replace(end - 5, 8,
                         std::string("\x90\x90\x90\x06\x06\x06\x06\xc3", 8)); // no push es in 64-bit
    }
    return code;
}

std::vector<uint64_t> sweptWhole(const std::string &code) {
    std::vector<uint64_t> starts;
    std::atomic<bool> cancel{false};
    host::decodeInstructions(
        host::Arch::X86_64, kStart, reinterpret_cast<const uint8_t *>(code.data()), code.size(), false,
        [&](const host::DecodedInstruction &insn) { starts.push_back(insn.ea); }, cancel);
    return starts;
}

TEST(Analysis, ASegmentReadInPiecesGetsTheInstructionsOfOneSweepOverItWhole) {
    std::string dir = testing_support::makeTempDir();
    std::string code = codeAcrossChunks();
    testing_support::writeFile(dir + "/code.bin", code);
    std::string json =
        R"({"arch": "x86_64", "segments": [{"name": ".text", "class": "CODE", "type": "SEG_CODE",
        "start": ")" +
        std::to_string(kStart) + R"(", "end": ")" + std::to_string(kStart + code.size()) +
        R"(", "file": {"path": "code.bin"}}]})";
    std::vector<uint64_t> expected = sweptWhole(code);
    auto starts = [&](uint64_t offset) {
        return std::binary_search(expected.begin(), expected.end(), kStart + offset);
    };
    // The fixture shows what it is made for: instructions across the end of a chunk, none at the
    // end of another.
    for (uint64_t end : {kChunk, 3 * kChunk})
        ASSERT_TRUE(starts(end - 5) && !starts(end) && starts(end + 5)) << end;
    ASSERT_TRUE(!starts(2 * kChunk - 1) && !starts(2 * kChunk) && starts(2 * kChunk + 2));

    testing_support::RecordingFace face;
    host::Session session(face);
    host::OpenOptions options;
    options.input = testing_support::writeFile(dir + "/code.json", json);
    options.references = false;
    if (host::Result<void> opened = session.open(options); !opened)
        FAIL() << opened.error();
    session.analysis().wait();
    const host::ItemFlags &flags = session.database().segment(0).flags;
    std::vector<uint64_t> found;
    for (uint64_t offset = 0; offset < code.size(); ++offset)
        if (flags.at(offset) == host::ItemClass::Code && flags.headOf(offset) == offset)
            found.push_back(kStart + offset);
    EXPECT_EQ(found.size(), expected.size());
    EXPECT_TRUE(found == expected);
}

} // namespace
