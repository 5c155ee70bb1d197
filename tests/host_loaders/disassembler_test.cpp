#include "host/analysis/code_runs.hpp"
#include "host/analysis/disassembler.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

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

namespace {

std::string everything(const DecodedInstruction &d) {
    std::ostringstream out;
    out << std::hex << d.ea << "+" << d.size << " " << int(d.flow) << " " << d.branchTarget.value_or(0) << " "
        << d.memoryTarget.value_or(0) << " " << d.immediate.value_or(0) << " " << d.indirectThroughMemory
        << d.branchMarker << d.branchTarget.has_value() << d.memoryTarget.has_value()
        << d.immediate.has_value();
    return out.str();
}

std::vector<std::string> swept(Arch arch, const std::vector<uint8_t> &bytes, unsigned threads, size_t piece) {
    std::vector<std::string> out;
    std::atomic<bool> cancel{false};
    decodeInstructions(
        arch, 0x400000, bytes.data(), bytes.size(), true,
        [&](const DecodedInstruction &d) { out.push_back(everything(d)); }, cancel, {}, threads, piece);
    return out;
}

std::vector<uint8_t> ownCode() {
    std::ifstream in("/proc/self/exe", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(std::min<size_t>(bytes.size(), 1 << 20));
    return bytes;
}

} // namespace

// Pieces are swept on their own and joined where the sweeps meet: the result is the one sweep's,
// for code, for data read as code (long runs before the sweeps meet) and for pieces of one byte.
TEST(DecodeInstructions, PiecesInParallelGiveTheSweepOfOneThread) {
    std::vector<uint8_t> code = ownCode(), noise(1 << 14);
    std::mt19937 random(6);
    for (uint8_t &b : noise)
        b = uint8_t(random());
    struct Case {
        const char *name;
        Arch arch;
        const std::vector<uint8_t> &bytes;
        std::vector<size_t> pieces;
    };
    const Case cases[] = {{"x86-64 code", Arch::X86_64, code, {4096, 65536}},
                          {"x86-64 noise", Arch::X86_64, noise, {7, 4096}},
                          {"x86 noise", Arch::X86, noise, {7, 4096}},
                          {"arm64 noise", Arch::Arm64, noise, {1, 7, 4096}},
                          {"thumb noise", Arch::Thumb, noise, {1, 7, 4096}}};
    for (const Case &c : cases) {
        std::vector<std::string> one = swept(c.arch, c.bytes, 1, 0);
        ASSERT_FALSE(one.empty()) << c.name;
        for (size_t piece : c.pieces)
            for (unsigned threads : {2u, 5u})
                EXPECT_EQ(swept(c.arch, c.bytes, threads, piece), one)
                    << c.name << ", pieces of " << piece << " on " << threads << " threads";
    }
}

TEST(DecodeInstructions, CancelStopsThePieces) {
    std::vector<uint8_t> nops(4 << 20, 0x90);
    std::atomic<bool> cancel{false};
    size_t reported = 0;
    decodeInstructions(
        Arch::X86_64, 0, nops.data(), nops.size(), false,
        [&](const DecodedInstruction &) {
            if (++reported == 1000)
                cancel = true;
        },
        cancel, {}, 4, 1 << 16);
    EXPECT_LT(reported, nops.size());
}

// The instructions are taken in while the helper threads sweep further: a taker that fails stops
// them, and its failure comes out of the call rather than ending the program.
TEST(DecodeInstructions, AFailingTakerStopsThePieces) {
    std::vector<uint8_t> nops(4 << 20, 0x90);
    std::atomic<bool> cancel{false};
    size_t reported = 0;
    EXPECT_THROW(decodeInstructions(
                     Arch::X86_64, 0, nops.data(), nops.size(), false,
                     [&](const DecodedInstruction &) {
                         if (++reported == 300000)
                             throw std::runtime_error("taker failed");
                     },
                     cancel, {}, 4, 1 << 12),
                 std::runtime_error);
    EXPECT_EQ(reported, 300000u);
}

namespace {

// Thunks as PLT entries make them, with and without a branch marker before the jump, calls, and
// bytes that decode to nothing between them.
std::vector<uint8_t> thunksAndGaps(uint64_t start) {
    std::vector<uint8_t> bytes;
    auto rel32 = [&](uint64_t target, uint64_t next) {
        uint32_t d = uint32_t(target - next);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(d >> (8 * i)));
    };
    for (unsigned k = 0; bytes.size() < 3000; ++k) {
        uint64_t slot = start + 0x10000 + 8 * k;
        if (k % 3 != 1)
            bytes.insert(bytes.end(), {0xf3, 0x0f, 0x1e, 0xfa}); // endbr64
        if (k % 3 == 2) {
            bytes.push_back(0xe8); // call the thunk before
            rel32(start + bytes.size() - 40, start + bytes.size() + 4);
        } else {
            bytes.insert(bytes.end(), {0xff, 0x25}); // jmp [rip + d]
            rel32(slot, start + bytes.size() + 4);
        }
        bytes.push_back(0x06); // no instruction in 64-bit code
        bytes.insert(bytes.end(), k % 5, 0x90);
    }
    return bytes;
}

struct Kept {
    std::vector<uint64_t> ends;
    std::unordered_map<uint64_t, uint64_t> jumpsThrough;
    std::vector<Reference> refs;
};

} // namespace

// What the analysis keeps of the listing for its functions, built from runs of pieces decoded
// apart (their references, breaks and jumps found on the threads that decoded them), is what one
// sweep gives instruction by instruction, wherever a piece starts.
TEST(CodeRuns, RunsOfPiecesKeepWhatOneSweepKeeps) {
    const uint64_t start = 0x400000;
    std::vector<uint8_t> bytes = thunksAndGaps(start);
    AddressRanges space({{start, start + 0x20000}});
    std::atomic<bool> cancel{false};
    auto kept = [](CodeRuns &runs, std::vector<Reference> refs) {
        runs.endSegment();
        return Kept{runs.ends(), runs.takeJumpsThrough(), std::move(refs)};
    };
    CodeRuns one;
    std::vector<Reference> oneRefs;
    decodeInstructions(
        Arch::X86_64, start, bytes.data(), bytes.size(), true,
        [&](const DecodedInstruction &insn) {
            one.add(insn);
            collectReferences(insn, space, oneRefs);
        },
        cancel);
    Kept expected = kept(one, oneRefs);
    ASSERT_GT(expected.ends.size(), 100u);
    ASSERT_GT(expected.jumpsThrough.size(), 200u); // jumps and the markers before them
    for (size_t piece : {1u, 3u, 7u, 16u, 17u, 64u, 1000u})
        for (unsigned threads : {2u, 5u}) {
            CodeRuns pieces;
            std::vector<Reference> refs;
            size_t runs = 0;
            decodeInstructionRuns(
                Arch::X86_64, start, bytes.data(), bytes.size(), true, &space,
                [&](const InstructionRun &run) {
                    pieces.add(run);
                    refs.insert(refs.end(), run.refs, run.refs + run.refCount);
                    runs += run.count > 1;
                },
                cancel, {}, threads, piece);
            Kept got = kept(pieces, refs);
            std::string where = "pieces of " + std::to_string(piece) + " on " + std::to_string(threads);
            if (piece >= 16) {
                EXPECT_GT(runs, 0u) << where; // not only single instructions where the sweeps meet
            }
            EXPECT_EQ(got.ends, expected.ends) << where;
            EXPECT_EQ(got.jumpsThrough, expected.jumpsThrough) << where;
            EXPECT_EQ(got.refs, expected.refs) << where;
        }
}
