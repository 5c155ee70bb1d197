// A processor fault inside area.scan ends the scan with ERROR_INTERNAL_FATAL_ERROR.
#include "tests/support/engine_harness.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>

namespace engine_test {

using namespace engine_harness;
namespace {

// The scanner gets a readable block; area.scan, asking for the first block again while the
// conditions run, gets one whose bytes cannot be read.
struct TrapBlocks {
    // Both blocks give this size and base 0, so to a reader they look like the same block until
    // its bytes are touched.
    static constexpr size_t size = 1 << 16;
    // Members are initialised in the order of their declaration, so the two buffers must stay
    // above the blocks that point to them.
    std::vector<uint8_t> readable = std::vector<uint8_t>(size, 0);
    void *unreadable = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    YR_MEMORY_BLOCK good{size, 0, readable.data(), fetch};
    YR_MEMORY_BLOCK trap{size, 0, unreadable, fetch};
    int firstCalls = 0;

    // A copy of this object would unmap the same pages a second time, so it must not be copied.
    ~TrapBlocks() { munmap(unreadable, size); }

    // Hands out the pointer without reading through it, so the fault comes later, at the first
    // access to the bytes.
    static const uint8_t *fetch(YR_MEMORY_BLOCK *block) {
        return static_cast<const uint8_t *>(block->context);
    }
    static YR_MEMORY_BLOCK *first(YR_MEMORY_BLOCK_ITERATOR *iterator) {
        auto *blocks = static_cast<TrapBlocks *>(iterator->context);
        return blocks->firstCalls++ == 0 ? &blocks->good : &blocks->trap;
    }
    static YR_MEMORY_BLOCK *next(YR_MEMORY_BLOCK_ITERATOR *) { return nullptr; }
};

TEST(AreaFault, UnreadableBlockEndsTheScanAndLeavesTheEngineUsable) {
    Compiled compiled =
        compileRules("import \"area\"\n"
                     "rule always { condition: true }\n"
                     "rule area_found { condition: area.scan(100, 32, 2, 64, \"\\x11\\x22\\x33\\x44"
                     "\\x55\\x66\\x77\\x88\") }\n");
    ASSERT_TRUE(compiled.rules);

    TrapBlocks blocks;
    ASSERT_NE(blocks.unreadable, MAP_FAILED);
    YR_MEMORY_BLOCK_ITERATOR iterator{&blocks, TrapBlocks::first, TrapBlocks::next, nullptr, ERROR_SUCCESS};
    std::vector<std::string> matching;
    // The flag turns off the library's own fault handling around the scan, so the error code has
    // to come from handling closer to the read.
    EXPECT_EQ(yr_rules_scan_mem_blocks(compiled.rules.get(), &iterator, SCAN_FLAGS_NO_TRYCATCH,
                                       collectMatchingRules, &matching, 0),
              ERROR_INTERNAL_FATAL_ERROR);
    EXPECT_EQ(blocks.firstCalls, 2) << "area.scan did not read the trap block";
    // Even the rule that is true without area.scan goes unreported.
    EXPECT_TRUE(matching.empty());

    // The same compiled rules must work again: 90 lies in the window from 36 up to 164, and this
    // value and the centre make the two required.
    auto buffer = makeBuffer(256, {{90, "\x11\x22\x33\x44"}});
    EXPECT_EQ(scanBuffer(compiled.rules.get(), buffer).matching,
              (std::vector<std::string>{"always", "area_found"}));
}

} // namespace
} // namespace engine_test
