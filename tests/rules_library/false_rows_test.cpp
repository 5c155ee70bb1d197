// The library over bytes that hold no cryptography: programs and libraries that compress, check,
// hash or draw random numbers, and English prose. No row names a cryptographic family, and each
// other row names what the binary holds, as its exported symbols (checked here) or its
// documentation say.
#include <algorithm>
#include <glob.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "library_rows.hpp"
#include "tests/support/engine_harness.hpp"
#include "tests/support/paths.hpp"

using namespace engine_harness;
using namespace rules_library;

namespace {

const std::string lib = "/usr/lib/x86_64-linux-gnu/";

// The families listed with a path are checked in both directions: a row naming another family
// fails the test, and so does a listed family that no row names. An empty list therefore means
// that the file must give no row at all.
const std::vector<Binary> withoutCryptography = {
    {"/usr/bin/gzip", {{"deflate", "doc: gzip(1), Lempel-Ziv coding (LZ77) as in zip", ""}}},
    {"/usr/bin/bzip2", {}},
    {lib + "libstdc++.so.6",
     {{"murmurhash", "_ZSt11_Hash_bytesPKvmm", ""}, {"fnv", "_ZSt15_Fnv_hash_bytesPKvmm", ""}}},
    {lib + "libgmp.so.10", {{"mt19937", "__gmp_randinit_mt", ""}}},
    {lib + "libxml2.so.2", {{"base64", "xmlTextWriterWriteBase64", ""}}},
    {lib + "libicuuc.so.72", {{"base64", "doc: the UTF-7 converter (RFC 2152) writes modified Base64", ""}}},
    {lib + "libicudata.so.72", {}},
    // Its check of property names keeps "A-Za-z0-9-_" as a string of its own.
    {lib + "libgobject-2.0.so.0", {}},
    {lib + "libcapstone.so.4", {}},
    {lib + "libpng16.so.16", {}},
    {lib + "libfreetype.so.6", {}},
    {lib + "libharfbuzz.so.0", {}},
    {lib + "libjpeg.so.62", {}},
    {lib + "libpcre2-8.so.0", {}},
    {lib + "libQt6Gui.so.6", {}},
};

// 64 MB of English: Debian's licence texts and copyright files, repeated.
std::string englishText() {
    std::vector<std::string> paths;
    for (const char *pattern : {"/usr/share/common-licenses/*", "/usr/share/doc/*/copyright"}) {
        // glob returns sorted paths, so the text is put together in the same order on each run
        // over the same files.
        glob_t found{};
        if (glob(pattern, 0, nullptr, &found) == 0)
            paths.insert(paths.end(), found.gl_pathv, found.gl_pathv + found.gl_pathc);
        globfree(&found);
    }
    std::string once;
    for (const std::string &path : paths) {
        // Follows symbolic links, so a link to a regular file counts as text, while directories
        // that match the pattern are passed over.
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            once += testing_support::readFile(path) + "\n";
    }
    std::string text;
    const size_t size = 64 << 20;
    // Without the test for an empty text this loop would never end on a machine where neither
    // pattern finds a file.
    while (!once.empty() && text.size() < size)
        text += once;
    // The last copy usually overshoots, so the text is cut to 64 << 20 = 67108864 bytes. The
    // minimum keeps an empty text empty; a plain resize to size would fill it with zero bytes, and
    // the caller's length check would then pass.
    text.resize(std::min(text.size(), size));
    return text;
}

// Compiles the library once for the whole suite and derives both lookup tables from it; the tests
// share these through static members.
class RuleLibraryFalseRows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        compiled =
            new Compiled(compileRulesFile(testing_support::sourceDir() + "/rules/library/default.yar"));
        // Leaves the tables empty when compilation failed. SetUp then fails each test before its
        // body can use the null rules.
        if (!compiled->rules)
            return;
        families = familiesOfRules(compiled->rules.get());
        cryptographic = rulesTagged(compiled->rules.get(), "crypto");
    }
    static void TearDownTestSuite() {
        delete compiled;
        compiled = nullptr;
        families.clear();
        cryptographic.clear();
    }
    void SetUp() override { ASSERT_NE(compiled->rules, nullptr); }

    static Compiled *compiled;
    static std::map<std::string, std::set<std::string>> families; // rule -> the families its tags name
    static std::set<std::string> cryptographic;                   // rules tagged "crypto"
};

Compiled *RuleLibraryFalseRows::compiled = nullptr;
std::map<std::string, std::set<std::string>> RuleLibraryFalseRows::families;
std::set<std::string> RuleLibraryFalseRows::cryptographic;

TEST_F(RuleLibraryFalseRows, BinariesWithoutCryptographyNameOnlyWhatTheyHold) {
    for (const Binary &binary : withoutCryptography) {
        SCOPED_TRACE(binary.path);
        if (!fileExists(binary.path)) {
            // Records the failure and goes on, so that one absent file does not hide the results
            // for the others.
            ADD_FAILURE() << "missing: the deps script installs it";
            continue;
        }
        std::string bytes = testing_support::readFile(binary.path);
        std::set<std::string> held = checkedHoldings(binary, bytes);
        std::set<std::string> named;
        for (const std::string &rule : rulesPerSection(compiled->rules.get(), bytes)) {
            EXPECT_FALSE(cryptographic.count(rule)) << rule << " names cryptography";
            const auto &ruleFamilies = families[rule];
            // A rule whose tags name no family fails here too, because any_of over an empty set is
            // false.
            EXPECT_TRUE(std::any_of(ruleFamilies.begin(), ruleFamilies.end(),
                                    [&](const std::string &f) { return held.count(f) > 0; }))
                << rule << " names a family the binary lacks";
            named.insert(ruleFamilies.begin(), ruleFamilies.end());
        }
        // The other direction: each family listed for the binary must have been named by at least
        // one matching rule. The undetectable and sharesWith fields are not consulted here.
        for (const Holding &holding : binary.holds)
            EXPECT_TRUE(named.count(holding.family)) << holding.family << " is not found";
    }
}

TEST_F(RuleLibraryFalseRows, EnglishTextGivesNoRow) {
    std::string text = englishText();
    // An empty or short text would let the check below pass without having tested much, so the
    // length is asserted first.
    ASSERT_EQ(text.size(), size_t(64) << 20) << "no licence or copyright texts";
    Matches matches = scanBytes(compiled->rules.get(), text);
    // The message is evaluated only when the expectation fails, which is when matches has a first
    // element to name.
    EXPECT_TRUE(matches.empty()) << matches.begin()->first << " in English text";
}

} // namespace
