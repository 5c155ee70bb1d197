// The engine linked into a shared object: libyara stays private and its streams are real.
#include "tests/support/process.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <sstream>

namespace {

TEST(EngineInSharedObject, ExportsNoEngineSymbol) {
    auto nm = testing_support::runProcess({"nm", "-D", "--defined-only", ENGINE_PROBE_PATH});
    ASSERT_EQ(nm.exitCode, 0) << nm.err;
    std::istringstream lines(nm.out);
    std::string line;
    bool probeListed = false;
    while (std::getline(lines, line)) {
        std::string symbol = line.substr(line.find_last_of(' ') + 1);
        EXPECT_NE(symbol.rfind("yr_", 0), 0u) << symbol;
        probeListed |= symbol == "engine_probe_run";
    }
    EXPECT_TRUE(probeListed) << nm.out;
}

TEST(EngineInSharedObject, LoadsAndCompilesWithRealStreams) {
    // In a child: a null stream would crash it.
    EXPECT_EXIT(
        {
            void *probe = dlopen(ENGINE_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
            if (probe == nullptr)
                _exit(100);
            auto run = reinterpret_cast<int (*)()>(dlsym(probe, "engine_probe_run"));
            _exit(run != nullptr ? run() : 101);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
