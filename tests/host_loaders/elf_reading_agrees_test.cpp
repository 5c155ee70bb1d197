// The ELF loader reads headers, symbol tables and relocations in place; on real files it must give
// what LIEF's reading of them gave: the same segments and bytes, names, imports and entry point.
#include "host/loaders/image.hpp"
#include "tests/host_loaders/lief_elf_reference.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/process.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace host;
using namespace testing_support;

namespace {

// The source that four of the cases compile. It gives the loaders a function and an initialised
// object that are global, a static buffer with no initial value, and two imports, puts and memcpy,
// that stay undefined until something links them.
const char *const kLibrary = R"(extern int puts(const char *);
extern void *memcpy(void *, const void *, unsigned long);
int shared_counter = 7;
static char buffer[64];
int greet(const char *who) { memcpy(buffer, who, 8); return puts(buffer) + shared_counter; }
)";

// Returns command[2], so each command must have the form {tool, "-o", output, ...}. A tool that
// fails is reported but does not stop the test, which then goes on to load whatever lies at that
// path.
std::string build(const std::vector<std::string> &command) {
    ProcessResult result = runProcess(command);
    EXPECT_EQ(result.exitCode, 0) << command[0] << ": " << result.err;
    return command[2];
}

// Each builds its file in dir and returns its path.
struct Case {
    const char *name; // of the test
    std::function<std::string(const std::string &dir)> file;
};

const Case kCases[] = {
    {"BundledSample", [](const std::string &) { return buildDir() + "/samples/quarry-sample"; }},
    {"PositionIndependentExecutable",
     [](const std::string &dir) {
         // The source is written while the argument list is being built, so it exists before the
         // compiler starts; writeFile's result serves as the input path.
         return build(
             {"cc", "-o", dir + "/pie",
              writeFile(dir + "/pie.c", kLibrary + std::string("int main(void) { return greet(\"x\"); }\n")),
              "-pie", "-fPIE"});
     }},
    {"ObjectFile",
     [](const std::string &dir) {
         return build({"cc", "-o", dir + "/lib.o", "-c", writeFile(dir + "/lib.c", kLibrary)});
     }},
    {"SharedLibrary32BitWithRelRelocations",
     [](const std::string &dir) {
         // Calling ld directly with -shared leaves puts and memcpy undefined without needing a
         // 32-bit C library to link against. Relocations for i386 are of the Rel kind, which keep
         // their addends in the relocated place.
         build({"cc", "-o", dir + "/lib32.o", "-c", "-m32", "-fPIC", writeFile(dir + "/lib.c", kLibrary)});
         return build({"ld", "-o", dir + "/lib32.so", "-m", "elf_i386", "-shared", dir + "/lib32.o"});
     }},
    {"WithoutSectionHeaders",
     [](const std::string &dir) {
         std::string path = build(
             {"cc", "-o", dir + "/pie",
              writeFile(dir + "/pie.c", kLibrary + std::string("int main(void) { return greet(\"x\"); }\n")),
              "-pie", "-fPIE"});
         // As packers leave a file: no section headers, only the segments and the dynamic section.
         std::string file = readFile(path);
         // Replacing 8 characters with 8 zeros keeps the file's length, so every offset in it
         // still holds. The positions are those of the 64-bit ELF header, so cc must build for a
         // 64-bit target here.
         file.replace(0x28, 8, 8, '\0'); // e_shoff
         // Two fields of two bytes each, at 0x3c and 0x3e. With the count at 0 the reference finds
         // no sections and takes the loadable segments instead.
         file.replace(0x3c, 4, 4, '\0'); // e_shnum, e_shstrndx
         return writeFile(dir + "/stripped", file);
     }},
    {"Libcrypto",
     [](const std::string &) { return std::string("/usr/lib/x86_64-linux-gnu/libcrypto.so.3"); }},
};

class ElfReadingAgrees : public testing::TestWithParam<Case> {};

TEST_P(ElfReadingAgrees, WithLiefsReading) {
    std::string path = GetParam().file(makeTempDir());
    LoadOptions options;
    LoadedImage image = loadFile(path, options), expected = liefReferenceLoad(path, options);
    EXPECT_EQ(image.arch, expected.arch);
    EXPECT_EQ(image.entry, expected.entry);
    // Fatal, unlike the checks above, because the loop indexes both vectors by the same i.
    ASSERT_EQ(image.segments.size(), expected.segments.size());
    for (size_t i = 0; i < image.segments.size(); ++i) {
        const LoadedSegment &got = image.segments[i], &want = expected.segments[i];
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.cls, want.cls) << want.name;
        EXPECT_EQ(got.type, want.type) << want.name;
        EXPECT_EQ(got.start, want.start) << want.name;
        EXPECT_EQ(got.end, want.end) << want.name;
        // Compared inside EXPECT_TRUE so that a mismatch prints the segment's name and not both
        // byte vectors.
        EXPECT_TRUE(got.bytes == want.bytes) << want.name;
    }
    ASSERT_EQ(image.names.size(), expected.names.size());
    // Two empty lists would agree as well; this makes sure that there were names to compare.
    EXPECT_GE(image.names.size(), 3u);
    // Order counts, not only content. The first difference ends the test, since one missing name
    // would shift all that follow.
    for (size_t i = 0; i < image.names.size(); ++i)
        ASSERT_TRUE(image.names[i].ea == expected.names[i].ea &&
                    image.names[i].name == expected.names[i].name)
            << "name " << i << ": " << image.names[i].name << " at " << std::hex << image.names[i].ea
            << ", LIEF: " << expected.names[i].name << " at " << expected.names[i].ea;
    ASSERT_EQ(image.comments.size(), expected.comments.size());
    for (size_t i = 0; i < image.comments.size(); ++i)
        EXPECT_TRUE(image.comments[i].ea == expected.comments[i].ea &&
                    image.comments[i].text == expected.comments[i].text)
            << expected.comments[i].text;
}

INSTANTIATE_TEST_SUITE_P(RealFiles, ElfReadingAgrees, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) {
                             // GoogleTest needs these names to be unique and made of letters and
                             // digits, which binds the name of each new case.
                             return std::string(info.param.name);
                         });

} // namespace
