// The analysis decodes x86 with Zydis and the listing shows it with Capstone's text: both must
// see the same instructions, flows and operand addresses in real code.
#include "host/analysis/capstone_operands.hpp"
#include "host/analysis/disassembler.hpp"
#include "host/analysis/references.hpp"

#include <capstone/capstone.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace host;

namespace {

// What the analysis keeps of an instruction: its place and flow, the slot a jump goes through,
// and the references it makes into the image.
std::string described(const DecodedInstruction &d, const AddressRanges &space) {
    // The text opens with the address in hex followed by "+", and expectSame parses that prefix
    // back to order the two lists, so the format has to stay. std::hex is sticky, so sizes, flow
    // and reference kinds print in hex too.
    std::ostringstream out;
    out << std::hex << d.ea << "+" << d.size << " flow " << int(d.flow);
    if (d.flow == Flow::Jump && d.indirectThroughMemory && d.memoryTarget)
        out << " through " << *d.memoryTarget;
    if (d.branchMarker)
        out << " marker";
    // References are appended in the order they are collected, so two decoders that find the same
    // ones in another order also count as different.
    std::vector<Reference> refs;
    collectReferences(d, space, refs);
    for (const Reference &r : refs)
        out << " to " << r.to << " kind " << int(r.kind);
    return out.str();
}

std::vector<std::string> withZydis(Arch arch, uint64_t start, const std::vector<uint8_t> &bytes,
                                   const AddressRanges &space) {
    std::vector<std::string> out;
    std::atomic<bool> cancel{false};
    decodeInstructions(
        arch, start, bytes.data(), bytes.size(), true,
        [&](const DecodedInstruction &d) { out.push_back(described(d, space)); }, cancel);
    return out;
}

std::vector<std::string> withCapstone(Arch arch, uint64_t start, const std::vector<uint8_t> &bytes,
                                      const AddressRanges &space) {
    // Nothing sets cancel, so the whole buffer is decoded before the list is returned.
    std::vector<std::string> out;
    csh handle = 0;
    // A failed open returns an empty list, which expectSame then reports as one difference per
    // Zydis instruction instead of passing quietly.
    if (cs_open(CS_ARCH_X86, arch == Arch::X86 ? CS_MODE_32 : CS_MODE_64, &handle) != CS_ERR_OK)
        return out;
    // Detail has to be switched on before cs_malloc, which allocates the operand detail only if
    // the option is already set; without it an instruction carries no operands to describe.
    cs_option(handle, CS_OPT_DETAIL, CS_OPT_ON);
    cs_insn *insn = cs_malloc(handle);
    const uint8_t *code = bytes.data();
    size_t left = bytes.size();
    uint64_t address = start;
    while (left > 0) {
        // On success the call itself moves code, left and address past the instruction. On failure
        // it leaves them alone, so the other branch steps one byte by hand; without that step the
        // loop would never end. In 64-bit code the bytes 06 55 give nothing at the first address
        // and a push at the second.
        if (cs_disasm_iter(handle, &code, &left, &address, insn)) {
            out.push_back(described(describeInstruction(CS_ARCH_X86, *insn), space));
        } else {
            ++code, --left, ++address;
        }
    }
    cs_free(insn, 1);
    cs_close(&handle);
    return out;
}

// Walks both lists like a merge, ordered by address. If Zydis gives 1000+2, 1002+1 and Capstone
// 1000+1, 1001+1, 1002+1, the first pair differs at one address and both step; then 1001 is behind
// and steps alone; then 1002 matches. That makes two differences, and the lists are back in step.
void expectSame(const std::vector<std::string> &zydis, const std::vector<std::string> &capstone,
                const std::string &what, uint64_t start, const std::vector<uint8_t> &bytes) {
    // Turns a description back into an offset in the buffer and prints up to eight bytes from
    // there, fewer at the end of the buffer.
    auto bytesAt = [&](const std::string &s) {
        uint64_t at = std::stoull(s.substr(0, s.find('+')), nullptr, 16) - start;
        std::ostringstream out;
        for (uint64_t i = at; i < at + 8 && i < bytes.size(); ++i)
            out << std::hex << int(bytes[i]) << ' ';
        return out.str();
    };
    size_t shown = 0;
    size_t z = 0, c = 0;
    size_t differ = 0;
    while (z < zydis.size() || c < capstone.size()) {
        if (z < zydis.size() && c < capstone.size() && zydis[z] == capstone[c]) {
            ++z, ++c;
            continue;
        }
        ++differ;
        // Only the first 40 differences are printed, while differ goes on counting, so the final
        // check still gives the full number.
        if (shown++ < 40)
            ADD_FAILURE() << what << ": Zydis " << (z < zydis.size() ? zydis[z] : "-") << " / Capstone "
                          << (c < capstone.size() ? capstone[c] : "-") << " at "
                          << bytesAt(z < zydis.size() ? zydis[z] : capstone[c]);
        // Step the one behind, so one disagreement is reported once.
        auto ea = [](const std::string &s) { return std::stoull(s.substr(0, s.find('+')), nullptr, 16); };
        // A list that has run out counts as the highest address, so the other one is stepped to
        // its end.
        uint64_t zEa = z < zydis.size() ? ea(zydis[z]) : ~uint64_t(0);
        uint64_t cEa = c < capstone.size() ? ea(capstone[c]) : ~uint64_t(0);
        // Each comparison adds 0 or 1. At least one of them holds, so every round makes progress,
        // and equal addresses move both lists.
        z += zEa <= cEa;
        c += cEa <= zEa;
    }
    EXPECT_EQ(differ, 0u) << what << " of " << capstone.size();
}

void expectSameOnCode(const std::string &path) {
    LoadedImage image = loadFile(path, {});
    ASSERT_TRUE(image.arch == Arch::X86_64 || image.arch == Arch::X86) << path;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (const LoadedSegment &s : image.segments)
        ranges.emplace_back(s.start, s.end);
    // The ranges cover all segments, not just code, so references from code into data are compared
    // as well.
    AddressRanges space(ranges);
    size_t checked = 0;
    for (const LoadedSegment &s : image.segments) {
        if (s.cls != "CODE")
            continue;
        std::vector<uint8_t> bytes = s.bytes;
        // A segment may name its place in the file instead of holding a copy; its bytes are then
        // read from there. The buffer is resized first because read fills existing storage.
        if (s.file.size) {
            std::ifstream in(s.file.path, std::ios::binary);
            in.seekg(std::streamoff(s.file.offset));
            bytes.resize(s.file.size);
            in.read(reinterpret_cast<char *>(bytes.data()), std::streamsize(bytes.size()));
        }
        expectSame(withZydis(image.arch, s.start, bytes, space),
                   withCapstone(image.arch, s.start, bytes, space), path + " " + s.name, s.start, bytes);
        checked += bytes.size();
    }
    // Without this, an image in which no code segment was found would pass with nothing compared.
    EXPECT_GT(checked, 0u) << path;
}

} // namespace

// This test's own code, 32-bit code the build's packages bring, and any file named in
// QUARRY_DECODERS_FILE (a way to check a large library by hand).
TEST(Decoders, AgreeOnRealCode) {
    expectSameOnCode("/proc/self/exe");
    const char *x86 = "/usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.asan-i386.so";
    // The library is optional: where it is not installed, this part is left out without a failure.
    if (std::ifstream(x86).good())
        expectSameOnCode(x86);
    if (const char *more = std::getenv("QUARRY_DECODERS_FILE"))
        expectSameOnCode(more);
}

TEST(Decoders, AgreeOnArbitraryBytes) {
    // A fixed seed gives the same bytes on every run, so a difference can be reproduced.
    std::mt19937 random(28);
    std::vector<uint8_t> bytes(1 << 18);
    for (uint8_t &b : bytes)
        b = uint8_t(random());
    AddressRanges space({{0x1000, 0x1000 + bytes.size()}});
    for (Arch arch : {Arch::X86, Arch::X86_64})
        expectSame(withZydis(arch, 0x1000, bytes, space), withCapstone(arch, 0x1000, bytes, space),
                   arch == Arch::X86 ? "x86" : "x86-64", 0x1000, bytes);
}

TEST(Decoders, AgreeWhereTheyReadBytesDifferently) {
    struct Case {
        const char *name;
        Arch arch;
        std::vector<uint8_t> bytes;
    };
    // Every case is decoded from 0x1000. In the first, each branch goes back to the start: e2 fe
    // ends at 0x1002 and jumps by -2, e1 fc ends at 0x1004 and jumps by -4, and so on, giving
    // 0x1000 four times.
    const Case cases[] = {
        {"loop, loope, loopne, jrcxz", Arch::X86_64, {0xe2, 0xfe, 0xe1, 0xfc, 0xe0, 0xfa, 0xe3, 0xf8}},
        {"xbegin, xabort, xend", Arch::X86_64, {0xc7, 0xf8, 0, 0, 0, 0, 0xc6, 0xf8, 0xff, 0x0f, 0x01, 0xd5}},
        {"jmp and call with an operand-size prefix",
         Arch::X86_64,
         {0x66, 0xe9, 0x10, 0x20, 0, 0, 0x66, 0xe8, 1, 2}},
        {"16-bit jmp in 32-bit code", Arch::X86, {0x66, 0xe9, 0x10, 0x20, 0x66, 0xeb, 0xfe}},
        {"rdpkru, wrpkru", Arch::X86_64, {0x0f, 0x01, 0xee, 0x0f, 0x01, 0xef}},
        {"hint space and reserved nops",
         Arch::X86_64,
         {0x0f, 0x1e, 0xfa, 0x0f, 0x1f, 0xf7, 0x0f, 0x1f, 0x40, 0}},
        {"ud0, ud1", Arch::X86_64, {0x0f, 0xff, 0xc8, 0x0f, 0xb9, 0xc8}},
        {"segment register with REX.R", Arch::X86_64, {0x44, 0x8c, 0x8e, 1, 2, 3, 4, 0x44, 0x8e, 0xd8}},
        {"far jmp and call", Arch::X86, {0xea, 0x00, 0x20, 0, 0, 0x10, 0, 0x9a, 0x00, 0x30, 0, 0, 0x10, 0}},
        {"16-bit addresses", Arch::X86, {0x67, 0xa1, 0x34, 0x12, 0x67, 0x8b, 0x06, 0x00, 0x20}},
        {"narrow negative immediates",
         Arch::X86_64,
         {0x66, 0x83, 0xf8, 0xff, 0x83, 0xf8, 0xff, 0x83, 0xe0, 0xf8, 0x48, 0x83, 0xe4, 0xf0, 0xb8,
          0,    0,    0,    0x80, 0xc7, 0x44, 0x24, 8,    0,    0,    0,    0x80, 0x80, 0xf9, 0xcf}},
        {"vex and evex", Arch::X86_64, {0xc4, 0xe1, 0xfb, 0x92, 0xcb, 0x62, 0xf1, 0x7f, 0xc9, 0x6f, 0x0f}},
    };
    // Wide enough that every reading of an immediate above lands in it.
    AddressRanges space({{0x1000, 0x10000}, {0xffffff00, 0x100000000}, {0xffffffffffffff00, ~uint64_t(0)}});
    for (const Case &c : cases)
        expectSame(withZydis(c.arch, 0x1000, c.bytes, space), withCapstone(c.arch, 0x1000, c.bytes, space),
                   c.name, 0x1000, c.bytes);
}
