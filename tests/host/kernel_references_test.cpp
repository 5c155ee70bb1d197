// References and functions of the analysis: found once, kept in the database file, read back by
// target, and found for a database written before they were kept.
#include "host/kernel/display_names.hpp"
#include "host/kernel/reference_blocks.hpp"
#include "host/kernel/session.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/recording_face.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <tuple>

namespace {

using host::Reference;
using host::RefKind;

// 0x401000 start: call thunk; lea rax, [slot]; je thunk; ret; nop
// 0x401010 thunk: jmp [slot], the slot named after an import
const char *const kCode = R"({"arch": "x86_64",
  "segments": [{"name": ".text", "class": "CODE", "type": "SEG_CODE", "start": "0x401000", "end": "0x401020",
                "bytes": "e8 0b 00 00 00 48 8d 05 f4 0f 00 00 74 02 c3 90 ff 25 ea 0f 00 00"},
               {"name": ".got", "class": "DATA", "type": "SEG_DATA", "start": "0x402000", "end": "0x402008"}],
  "names": [{"ea": "0x401000", "name": "start"}, {"ea": "0x402000", "name": "imported_fn"}]})";

// 32-bit: push offset slot; mov eax, [slot]; push 0x10 (a number, no address); ret
const char *const kCode32 = R"({"arch": "x86",
  "segments": [{"name": ".text", "class": "CODE", "type": "SEG_CODE", "start": "0x1000", "end": "0x1010",
                "bytes": "68 00 20 00 00 a1 00 20 00 00 6a 10 c3"},
               {"name": ".data", "class": "DATA", "type": "SEG_DATA", "start": "0x2000", "end": "0x2010"}]})";

struct Opened {
    testing_support::RecordingFace face;
    host::Session session{face};

    Opened(const std::string &json, bool references = true,
           const std::string &dir = testing_support::makeTempDir()) {
        host::OpenOptions options;
        options.input = testing_support::writeFile(dir + "/code.json", json);
        options.dbPath = dir + "/code.qdb";
        options.references = references;
        if (host::Result<void> opened = session.open(options); !opened)
            throw std::runtime_error(opened.error());
        session.analysis().wait();
    }
};

std::vector<Reference> to(host::Store &store, ea_t ea) {
    return store.referencesTo(ea);
}

TEST(References, TheAnalysisFindsCallsJumpsDataAndThunks) {
    Opened o(kCode);
    host::Store &store = o.session.store();
    EXPECT_EQ(to(store, 0x401010), (std::vector<Reference>{{0x401000, 0x401010, RefKind::Call},
                                                           {0x40100C, 0x401010, RefKind::Jump}}));
    EXPECT_EQ(to(store, 0x402000), (std::vector<Reference>{{0x401005, 0x402000, RefKind::Data},
                                                           {0x401010, 0x402000, RefKind::Data}}));
    EXPECT_TRUE(to(store, 0x40100E).empty());

    const host::Database &db = o.session.database();
    ASSERT_EQ(db.functions().size(), 2u);
    const host::Function &start = db.functions().at(0x401000), &thunk = db.functions().at(0x401010);
    EXPECT_EQ(start.end, 0x401010u) << "up to the next function";
    EXPECT_EQ(start.importSlot, BADADDR);
    EXPECT_EQ(thunk.end, 0x401016u) << "up to the last instruction";
    EXPECT_EQ(thunk.importSlot, 0x402000u);
    EXPECT_EQ(host::nameOf(db, 0x401010), "imported_fn") << "a thunk reads as its import";
    EXPECT_EQ(host::functionOffset(db, 0x40100C), "start+0xC");
    EXPECT_EQ(host::functionOffset(db, 0x401018), "");
}

TEST(References, ThirtyTwoBitAbsoluteOperandsAndAddressImmediates) {
    Opened o(kCode32);
    EXPECT_EQ(to(o.session.store(), 0x2000),
              (std::vector<Reference>{{0x1000, 0x2000, RefKind::Data}, {0x1005, 0x2000, RefKind::Data}}));
    EXPECT_TRUE(to(o.session.store(), 0x10).empty());
}

TEST(References, SwitchedOffTheAnalysisFindsInstructionsOnly) {
    Opened o(kCode, false);
    EXPECT_TRUE(to(o.session.store(), 0x401010).empty());
    EXPECT_TRUE(o.session.database().functions().empty());
    EXPECT_EQ(o.session.database().itemClass(0x401010), host::ItemClass::Code);
}

TEST(References, KeptInTheFileAndFoundForAnOlderDatabase) {
    std::string dir = testing_support::makeTempDir();
    { Opened first(kCode, true, dir); }
    {
        Opened again(kCode, true, dir); // the existing database, not analysed again
        EXPECT_EQ(again.session.database().functions().size(), 2u);
        EXPECT_EQ(to(again.session.store(), 0x401010).size(), 2u);
    }
    // As written before references were kept: no tables for them.
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir + "/code.qdb").c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(
        sqlite3_exec(raw, "DROP TABLE xref_blocks; DROP TABLE function_blocks", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(raw);
    Opened old(kCode, true, dir);
    EXPECT_EQ(old.session.database().functions().size(), 2u);
    EXPECT_EQ(to(old.session.store(), 0x402000).size(), 2u);
}

// The block that may hold target's references, as the store picks it.
std::vector<Reference> lookUp(const std::vector<host::ReferenceBlock> &blocks, uint64_t target) {
    std::vector<Reference> out;
    auto after =
        std::upper_bound(blocks.begin(), blocks.end(), target,
                         [](uint64_t t, const host::ReferenceBlock &b) { return t < b.firstTarget; });
    if (after != blocks.begin()) {
        const host::ReferenceBlock &b = *std::prev(after);
        host::unpackReferencesTo(b.firstTarget, b.data.data(), b.data.size(), target, out);
    }
    return out;
}

TEST(ReferenceBlocks, EveryTargetReadsBackWhateverTheBlockItLandsIn) {
    // Targets every 16 bytes with sources before and after them, and one with 10,000 references.
    std::vector<Reference> refs;
    for (uint64_t t = 0x10000; t < 0x30000; t += 16)
        for (uint64_t k = 0; k < t % 5; ++k)
            refs.push_back({t + (k % 2 ? 0x400 * k : -0x300 * k), t, RefKind(k % 3)});
    for (uint64_t k = 0; k < 10000; ++k)
        refs.push_back({0x40000 + 7 * k, 0x38000, RefKind::Data});
    host::sortReferences(refs);
    std::vector<host::ReferenceBlock> blocks = host::packReferences(refs);
    ASSERT_GT(blocks.size(), 2u);
    for (uint64_t t : {uint64_t(0x10000), uint64_t(0x10010), uint64_t(0x1A2B0), uint64_t(0x2FFF0),
                       uint64_t(0x38000), uint64_t(0x10008), uint64_t(0x50000)}) {
        SCOPED_TRACE(t);
        std::vector<Reference> expected;
        std::copy_if(refs.begin(), refs.end(), std::back_inserter(expected),
                     [&](const Reference &r) { return r.to == t; });
        EXPECT_EQ(lookUp(blocks, t), expected);
    }
    // A block cut short gives what it holds before the cut, and never reads past it.
    const host::ReferenceBlock &last = blocks.back();
    std::vector<Reference> cut;
    host::unpackReferencesTo(last.firstTarget, last.data.data(), last.data.size() / 2, 0x38000, cut);
    EXPECT_GT(cut.size(), 0u);
    EXPECT_LT(cut.size(), 10000u);
}

// A large set is packed on several threads into the blocks one thread makes, and each of its
// targets reads back: spread targets, a run of one target longer than a block, and sources on
// both sides of their targets.
TEST(ReferenceBlocks, PackedOnThreadsAsOnOne) {
    std::mt19937_64 random(27);
    std::vector<Reference> refs;
    for (int i = 0; i < 300000; ++i) {
        uint64_t to = 0x400000 + random() % 0x200000;
        refs.push_back({to + random() % 0x20000 - 0x10000, to, RefKind(random() % 3)});
    }
    for (uint64_t k = 0; k < 20000; ++k)
        refs.push_back({0x900000 + 5 * k, 0x480000, RefKind::Call});
    host::sortReferences(refs);
    std::vector<host::ReferenceBlock> one = host::packReferences(refs), eight = host::packReferences(refs, 8);
    ASSERT_EQ(one.size(), eight.size());
    for (size_t b = 0; b < one.size(); ++b) {
        EXPECT_EQ(one[b].firstTarget, eight[b].firstTarget);
        EXPECT_EQ(one[b].data, eight[b].data);
    }
    for (size_t i = 0; i < refs.size(); i += 997) {
        uint64_t t = refs[i].to;
        std::vector<Reference> expected;
        std::copy_if(refs.begin(), refs.end(), std::back_inserter(expected),
                     [&](const Reference &r) { return r.to == t; });
        ASSERT_EQ(lookUp(eight, t), expected) << std::hex << t;
    }
}

// Large sets are sorted bucket by bucket on several threads: the result is one plain sort's, with
// the lower kind kept where two references join the same addresses, for targets close together,
// spread over the whole address space, on a few targets and all on one, whether they come in any
// order or in the order the analysis collects them.
TEST(SortReferences, BucketsOnThreadsGiveOnePlainSort) {
    std::mt19937_64 random(28);
    auto plain = [](std::vector<Reference> refs) {
        std::sort(refs.begin(), refs.end(), [](const Reference &a, const Reference &b) {
            return std::tie(a.to, a.from, a.kind) < std::tie(b.to, b.from, b.kind);
        });
        refs.erase(std::unique(refs.begin(), refs.end(),
                               [](const Reference &a, const Reference &b) {
                                   return a.to == b.to && a.from == b.from;
                               }),
                   refs.end());
        return refs;
    };
    const std::pair<const char *, uint64_t> spreads[] = {
        {"close", 0x5000}, {"everywhere", ~uint64_t(0)}, {"one", 1}, {"a few", 3}, {"a megabyte", 0x100000}};
    for (const auto &[name, spread] : spreads) {
        SCOPED_TRACE(name);
        std::vector<Reference> refs;
        for (size_t i = 0; i < 300000; ++i) {
            uint64_t to = 0x400000 + (spread == ~uint64_t(0) ? random() - 0x400000 : random() % spread);
            refs.push_back({0x400000 + random() % 0x3000, to, RefKind(2 - random() % 3)});
            if (i % 7 == 0)
                refs.push_back({refs.back().from, to, RefKind(random() % 3)});
        }
        // As the analysis collects them too: by source, the lower kinds of one source first.
        std::vector<Reference> inSourceOrder = refs;
        std::sort(inSourceOrder.begin(), inSourceOrder.end(), [](const Reference &a, const Reference &b) {
            return std::tie(a.from, a.kind) < std::tie(b.from, b.kind);
        });
        std::vector<Reference> expected = plain(refs);
        ASSERT_LT(expected.size(), refs.size()); // repeats were dropped
        for (const std::vector<Reference> *input : {&refs, &inSourceOrder})
            for (unsigned threads : {1u, 4u}) {
                std::vector<Reference> sorted = *input;
                host::sortReferences(sorted, threads);
                EXPECT_EQ(sorted, expected)
                    << threads << " threads, " << (input == &refs ? "any order" : "in source order");
            }
    }
}

TEST(DisplayNames, DemanglesOnlyWhatIsMangled) {
    const std::pair<const char *, const char *> cases[] = {
        {"_ZN4llvm14DomTreeBuilder9CalculateEv", "llvm::DomTreeBuilder::Calculate()"},
        {"main", "main"},
        {"_Z", "_Z"},
        {"_Zbroken", "_Zbroken"},
    };
    for (auto [name, shown] : cases)
        EXPECT_EQ(host::demangle(name), shown) << name;
}

} // namespace
