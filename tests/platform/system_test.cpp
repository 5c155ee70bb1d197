/*
 * Checks the platform layer's system functions: error texts, aligned memory, file opening, module
 * paths, the clock, the processor count and debug output. Most tests call the functions in
 * process. Behaviour that belongs to a whole process, such as its affinity mask or its standard
 * error, is watched from outside: the test starts its own executable again with
 * CHILD_MODE_VARIABLE set and reads what that child printed.
 */
#include "tests/platform/faults.hpp"

#include "platform/system.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/process.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <thread>

using testing_support::runProcess;

TEST(System, ErrorTextsForErrnoWin32AndOwnCodes) {
    struct Case {
        uint32_t code;
        size_t size;
        const char *text; // null: no text
    };
    // 0x80070002 wraps the Win32 code 2 in an HRESULT and must read like ENOENT, which is also 2.
    // A size of 5 leaves room for four characters and the terminator, hence "No s".
    const Case cases[] = {
        {ENOENT, 1024, "No such file or directory"},
        {0x80070002u, 1024, "No such file or directory"},
        {0x80004005u, 1024, "Unspecified error"},
        {0x8000000Au, 1024, "The data necessary to complete this operation is not yet available"},
        {ENOENT, 5, "No s"},
        {0x80070FFFu, 1024, nullptr},
        {4000, 1024, nullptr},
        {0x12345678u, 1024, nullptr},
    };
    for (const Case &c : cases) {
        char out[1024];
        // The marker shows that a failed lookup leaves the caller's buffer alone.
        std::strcpy(out, "untouched");
        bool found = platform::systemErrorText(c.code, out, c.size);
        EXPECT_EQ(found, c.text != nullptr) << std::hex << c.code;
        EXPECT_STREQ(out, c.text ? c.text : "untouched") << std::hex << c.code;
    }
}

TEST(System, AlignedAllocationHonoursTheAlignment) {
    for (size_t alignment : {16, 32, 64, 4096}) {
        void *memory = platform::alignedAlloc(100, alignment);
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % alignment, 0u) << alignment;
        std::memset(memory, 0xAB, 100);
        platform::alignedFree(memory);
    }
    EXPECT_EQ(platform::alignedAlloc(16, 24), nullptr); // not a power of two
}

TEST(System, OpensUtf16PathsAndRefusesWhatCannotBeRead) {
    std::string folder = testing_support::makeTempDir();
    testing_support::writeFile(folder + "/règles ✓ 𝄞.yar", "rule a { condition: true }");
    std::u16string wideFolder(folder.begin(), folder.end()); // the temporary folder is ASCII
    std::u16string path = wideFolder + u"/règles ✓ 𝄞.yar";

    FILE *file = platform::openForSequentialRead(path.c_str());
    ASSERT_NE(file, nullptr);
    char text[64] = {};
    // Reading one byte less than the zeroed buffer holds keeps a terminator for the string
    // comparison below.
    EXPECT_EQ(std::fread(text, 1, sizeof text - 1, file), 26u);
    EXPECT_STREQ(text, "rule a { condition: true }");
    std::fclose(file);

    struct Refusal {
        std::u16string path;
        int error;
    };
    // Linux lets a directory be opened for reading, so EISDIR takes a check beyond the open
    // itself.
    const Refusal refusals[] = {
        {wideFolder + u"/missing.yar", ENOENT},
        {wideFolder, EISDIR},
        {wideFolder + u"/\xD800.yar", EILSEQ}, // unpaired surrogate
    };
    for (const Refusal &r : refusals) {
        // Cleared so that the error of the previous case cannot pass for this one.
        errno = 0;
        EXPECT_EQ(platform::openForSequentialRead(r.path.c_str()), nullptr);
        EXPECT_EQ(errno, r.error);
    }
}

TEST(System, ModulePathIsTheAbsolutePathOfTheHoldingObject) {
    EXPECT_EQ(platform::modulePathOf(reinterpret_cast<const void *>(&selfPath)), selfPath());
    std::string library = platform::modulePathOf(dlsym(RTLD_DEFAULT, "gnu_get_libc_version"));
    EXPECT_EQ(library.front(), '/');
    EXPECT_NE(library.find("libc.so"), std::string::npos) << library;
    // A stack address lies in no loaded object, and the answer is then an empty string.
    int onTheStack = 0;
    EXPECT_EQ(platform::modulePathOf(&onTheStack), "");
}

TEST(System, ClockCountsNanosecondsThroughASleep) {
    EXPECT_EQ(platform::counterFrequency(), 1000000000);
    int64_t before = platform::counterTicks();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Only a lower bound is checked, because a sleep may overrun.
    EXPECT_GE(platform::counterTicks() - before, 20 * 1000000);
}

TEST(System, ProcessorCountFollowsTheAffinityMask) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int first = 0;
    // CPU 0 may be outside the mask, and taskset could not pin the child to a forbidden one. The
    // loop ends because a running thread has at least one allowed CPU.
    while (!CPU_ISSET(first, &allowed))
        ++first;
    auto pinned = runProcess({"taskset", "-c", std::to_string(first), selfPath()},
                             {{CHILD_MODE_VARIABLE, "processors"}}, 30);
    EXPECT_EQ(pinned.out, "1\n") << pinned.err;
    EXPECT_GE(platform::logicalProcessorCount(), 1u);
}

TEST(System, DebugOutputGoesToStandardErrorAsGiven) {
    auto debug = runProcess({selfPath()}, {{CHILD_MODE_VARIABLE, "debug-output"}}, 30);
    EXPECT_EQ(debug.err, "first line\nsecond");
}
