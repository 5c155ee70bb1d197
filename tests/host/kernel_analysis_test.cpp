// The analysis of a code segment larger than it reads from the database at once: its instructions
// are those of one sweep over the whole segment, whatever lies where one read ends.
#include "host/analysis/disassembler.hpp"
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

constexpr uint64_t kWindow = host::Analysis::kWindowSize;
constexpr uint64_t kStart = 0x10000000;

// Random bytes over two windows and a bit. Where the first window ends, a `movabs rax, imm64`
// starts 5 bytes before, whose immediate from there on reads as another `movabs`, and a `ret`
// follows it; where the second one ends, bytes that decode to nothing run from 2 before to 2
// after, and a `ret` follows.
std::string codeAcrossWindows() {
    std::string code(size_t(2 * kWindow + 123), '\0');
    std::mt19937 random(28);
    for (char &byte : code)
        byte = char(random());
    for (size_t end : {size_t(kWindow), size_t(2 * kWindow)}) {
        code.replace(end - 53, 48, 48, '\x90'); // the sweep reaches what follows however it came
        if (end == kWindow)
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

TEST(Analysis, ALargeSegmentGetsTheInstructionsOfOneSweepOverItWhole) {
    std::string dir = testing_support::makeTempDir();
    std::string code = codeAcrossWindows();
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
    // The fixture shows what it is made for: an instruction across the end of the first window,
    // none at the end of the second.
    ASSERT_TRUE(starts(kWindow - 5) && !starts(kWindow) && starts(kWindow + 5));
    ASSERT_TRUE(!starts(2 * kWindow - 1) && !starts(2 * kWindow) && starts(2 * kWindow + 2));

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
