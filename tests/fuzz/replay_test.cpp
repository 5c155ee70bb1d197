// Every input kept in the fuzzers' corpora (seeds and the findings fixed since) runs through its
// target in the regular suite.
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <dirent.h>
#include <string>
#include <vector>

// Feeds the files of each fuzz target's corpus folder to that target's entry point, inside one
// gtest program. A Target pairs the folder with the entry; the parameterized test lists the files
// through corpus(), reads each one whole and passes its bytes on. An abort in an entry therefore
// ends the whole program, not just its own test.
extern "C" int fuzzArea(const uint8_t *, size_t);
extern "C" int fuzzRules(const uint8_t *, size_t);
extern "C" int fuzzElf(const uint8_t *, size_t);
extern "C" int fuzzPe(const uint8_t *, size_t);
extern "C" int fuzzMachO(const uint8_t *, size_t);
extern "C" int fuzzJson(const uint8_t *, size_t);
extern "C" int fuzzRaw(const uint8_t *, size_t);
extern "C" int fuzzDetect(const uint8_t *, size_t);
extern "C" int fuzzStore(const uint8_t *, size_t);
extern "C" int fuzzNames(const uint8_t *, size_t);

namespace {

struct Target {
    const char *name; // its corpus folder under tests/fuzz/corpus
    int (*entry)(const uint8_t *, size_t);
};

void PrintTo(const Target &target, std::ostream *out) {
    *out << target.name;
}

// A folder that cannot be opened gives an empty list, not an error. Names starting with a dot are
// skipped, which also drops "." and "..". The order is whatever readdir returns.
std::vector<std::string> corpus(const std::string &name) {
    std::string folder = testing_support::sourceDir() + "/tests/fuzz/corpus/" + name;
    std::vector<std::string> files;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir))
            if (entry->d_name[0] != '.')
                files.push_back(folder + "/" + entry->d_name);
        closedir(dir);
    }
    return files;
}

class FuzzCorpus : public testing::TestWithParam<Target> {};

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus,
                         testing::Values(Target{"area", fuzzArea}, Target{"rules", fuzzRules},
                                         Target{"elf", fuzzElf}, Target{"pe", fuzzPe},
                                         Target{"macho", fuzzMachO}, Target{"json", fuzzJson},
                                         Target{"raw", fuzzRaw}, Target{"detect", fuzzDetect},
                                         Target{"store", fuzzStore}, Target{"names", fuzzNames}),
                         [](const testing::TestParamInfo<Target> &info) {
                             // gtest builds the test's name from this, so a target name must be
                             // unique and hold only letters, digits or underscores.
                             return std::string(info.param.name);
                         });

TEST_P(FuzzCorpus, EveryInputRunsThrough) {
    std::vector<std::string> inputs = corpus(GetParam().name);
    // Without this, a missing or empty folder would pass with nothing run.
    ASSERT_FALSE(inputs.empty());
    for (const std::string &path : inputs) {
        SCOPED_TRACE(path);
        std::string bytes = testing_support::readFile(path);
        EXPECT_EQ(GetParam().entry(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()), 0);
    }
}

} // namespace
