#include "host/analysis/disassembler.hpp"

#include <gtest/gtest.h>

using namespace host;

namespace {

struct Found {
    uint64_t ea, size;
    bool operator==(const Found &other) const { return ea == other.ea && size == other.size; }
};

std::ostream &operator<<(std::ostream &out, const Found &f) {
    return out << std::hex << f.ea << "+" << f.size;
}

std::vector<Found> instructions(Arch arch, uint64_t start, const std::vector<uint8_t> &bytes) {
    std::vector<Found> found;
    std::atomic<bool> cancel{false};
    findInstructions(
        arch, start, bytes.data(), bytes.size(),
        [&](const LoadedItem &item) {
            EXPECT_EQ(item.kind, ItemKind::Code);
            found.push_back({item.ea, item.size});
        },
        cancel);
    return found;
}

} // namespace

TEST(FindInstructions, ReportsEachInstructionAndStepsOverUndecodableBytes) {
    struct Case {
        const char *name;
        Arch arch;
        std::vector<uint8_t> bytes;
        std::vector<Found> expected;
    };
    const Case cases[] = {
        // push rbp; mov rbp, rsp; (0x06 is no x86-64 instruction); mov eax, 1; ret
        {"x86-64",
         Arch::X86_64,
         {0x55, 0x48, 0x89, 0xe5, 0x06, 0xb8, 1, 0, 0, 0, 0xc3},
         {{0x1000, 1}, {0x1001, 3}, {0x1005, 5}, {0x100a, 1}}},
        // push es is valid in 32-bit code
        {"x86", Arch::X86, {0x06, 0x55, 0xc3}, {{0x1000, 1}, {0x1001, 1}, {0x1002, 1}}},
        // nop; (undefined word); ret; a trailing half word
        {"arm64",
         Arch::Arm64,
         {0x1f, 0x20, 0x03, 0xd5, 0, 0, 0, 0, 0xc0, 0x03, 0x5f, 0xd6, 0x1f, 0x20},
         {{0x1000, 4}, {0x1008, 4}}},
        // mov r0, r0; bx lr
        {"arm", Arch::Arm, {0x00, 0x00, 0xa0, 0xe1, 0x1e, 0xff, 0x2f, 0xe1}, {{0x1000, 4}, {0x1004, 4}}},
        // nop; bl (32-bit); bx lr
        {"thumb",
         Arch::Thumb,
         {0x00, 0xbf, 0x00, 0xf0, 0x00, 0xf8, 0x70, 0x47},
         {{0x1000, 2}, {0x1002, 4}, {0x1006, 2}}},
        {"unknown", Arch::Unknown, {0x90, 0x90}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(instructions(c.arch, 0x1000, c.bytes), c.expected) << c.name;
}

TEST(FindInstructions, CancelStopsEarlyAndProgressIsSparse) {
    std::vector<uint8_t> nops(3 << 20, 0x90);
    std::atomic<bool> cancel{false};
    size_t items = 0;
    std::vector<std::pair<size_t, size_t>> progress;
    findInstructions(
        Arch::X86_64, 0, nops.data(), nops.size(), [&](const LoadedItem &) { ++items; }, cancel,
        [&](size_t done, size_t total) { progress.emplace_back(done, total); });
    EXPECT_EQ(items, nops.size());
    ASSERT_FALSE(progress.empty());
    EXPECT_LE(progress.size(), 4u); // about once per megabyte
    EXPECT_EQ(progress.back(), std::make_pair(nops.size(), nops.size()));

    items = 0;
    findInstructions(
        Arch::X86_64, 0, nops.data(), nops.size(),
        [&](const LoadedItem &) {
            if (++items == 1000)
                cancel = true;
        },
        cancel);
    EXPECT_LT(items, 10000u);
}
