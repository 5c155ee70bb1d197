/*
 * Compiles YARA rules and scans memory with them, reporting through plain structs. Both compile
 * entry points share one template, which installs the message and include callbacks, runs the
 * caller's add step and takes the rules only if that step succeeded. Both scan entry points share
 * one function, whose callback gathers rule names and match offsets. The engine is initialized by
 * a global test environment, so these calls belong inside running tests.
 */
#include "tests/support/engine_harness.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace engine_harness {
namespace {

// One engine for the whole test program, as the plug-in keeps it between runs.
class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(yr_initialize(), ERROR_SUCCESS); }
    void TearDown() override { yr_finalize(); }
};

// Registered during static initialization, ahead of RUN_ALL_TESTS, which calls SetUp before the
// first test and TearDown after the last. GoogleTest owns the object and deletes it.
const auto *const environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

struct CompilerDeleter {
    void operator()(YR_COMPILER *compiler) const { yr_compiler_destroy(compiler); }
};
using CompilerPtr = std::unique_ptr<YR_COMPILER, CompilerDeleter>;

struct FileCloser {
    void operator()(FILE *file) const { fclose(file); }
};

// Passed as user data to both compiler callbacks. It points at a local of compileWith and is valid
// only during that call.
struct CompileContext {
    std::string folder; // of the rules file, for its includes
    Compiled *result;
};

// file is null for rules given as a string, and the message then stands without a position. Every
// level other than error is filed as a warning.
void collectMessage(int level, const char *file, int line, const YR_RULE *, const char *message, void *data) {
    Compiled *result = static_cast<CompileContext *>(data)->result;
    std::string text = file ? std::string(file) + ":" + std::to_string(line) + ": " + message : message;
    (level == YARA_ERROR_LEVEL_ERROR ? result->errors : result->warnings).push_back(text);
}

// The name of the including file is ignored, so a nested include starts from the same folder as a
// top-level one. Returning null makes the compiler report the include as an error.
const char *includeFromFolder(const char *name, const char *, const char *, void *data) {
    std::ifstream in(static_cast<CompileContext *>(data)->folder + "/" + name, std::ios::binary);
    if (!in)
        return nullptr;
    std::stringstream text;
    text << in.rdbuf();
    // The compiler needs the text after this stream is gone, so it gets a heap copy, which
    // freeInclude releases with the matching free.
    return strdup(text.str().c_str());
}

void freeInclude(const char *text, void *) {
    free(const_cast<char *>(text));
}

// Takes the rules once add (the compiler's add call) has succeeded: a compiler whose add failed
// may only be destroyed.
template <class Add> Compiled compileWith(const std::string &folder, Add &&add) {
    Compiled result;
    YR_COMPILER *raw = nullptr;
    if (yr_compiler_create(&raw) != ERROR_SUCCESS) {
        result.errors.push_back("yr_compiler_create failed");
        return result;
    }
    // From here every return destroys the compiler. The rules are a separate object with their own
    // deleter and outlive it.
    CompilerPtr compiler(raw);
    CompileContext context{folder, &result};
    // Both callbacks must be in place before add runs, since that is when messages and includes
    // arise.
    yr_compiler_set_callback(raw, collectMessage, &context);
    yr_compiler_set_include_callback(raw, includeFromFolder, freeInclude, &context);
    if (!add(raw, result))
        return result;
    YR_RULES *rules = nullptr;
    if (yr_compiler_get_rules(raw, &rules) == ERROR_SUCCESS)
        result.rules.reset(rules);
    return result;
}

int collectMatches(YR_SCAN_CONTEXT *context, int message, void *data, void *user) {
    // data is a YR_RULE only for rule messages, so this check has to come before the cast.
    if (message != CALLBACK_MSG_RULE_MATCHING)
        return CALLBACK_CONTINUE;
    auto *outcome = static_cast<ScanOutcome *>(user);
    auto *rule = static_cast<YR_RULE *>(data);
    outcome->matching.push_back(rule->identifier);
    // The lookup creates the entry even if no offset follows, so a rule that matches on its
    // condition alone appears with an empty list. Offsets are grouped by string, not sorted: a
    // first string at 40 and a second at 8 give 40, 8.
    std::vector<uint64_t> &offsets = outcome->offsets[rule->identifier];
    const YR_STRING *string;
    yr_rule_strings_foreach(rule, string) {
        const YR_MATCH *match;
        yr_string_matches_foreach(context, string, match) {
            if (!match->is_private)
                offsets.push_back(static_cast<uint64_t>(match->base + match->offset));
        }
    }
    return CALLBACK_CONTINUE;
}

ScanOutcome scan(YR_RULES *rules, const uint8_t *data, size_t size) {
    ScanOutcome outcome;
    // The report flag limits rule callbacks to matching rules; other messages, such as the end of
    // the scan, are dropped by the callback. The final 0 means no timeout.
    outcome.code =
        yr_rules_scan_mem(rules, data, size, SCAN_FLAGS_NO_TRYCATCH | SCAN_FLAGS_REPORT_RULES_MATCHING,
                          collectMatches, &outcome, 0);
    return outcome;
}

} // namespace

Compiled compileRules(const std::string &source) {
    // Text has no folder of its own, so its includes are looked up in the working directory. The
    // add call returns the number of errors, hence the comparison with 0.
    return compileWith(".", [&](YR_COMPILER *compiler, Compiled &) {
        return yr_compiler_add_string(compiler, source.c_str(), nullptr) == 0;
    });
}

Compiled compileRulesFile(const std::string &path) {
    // The folder is what precedes the last slash: "data/sets/a.yar" gives "data/sets".
    return compileWith(path.substr(0, path.find_last_of('/')), [&](YR_COMPILER *compiler, Compiled &result) {
        std::unique_ptr<FILE, FileCloser> file(fopen(path.c_str(), "rb"));
        if (!file) {
            // The engine never sees a file that cannot be opened, so the message is added here to
            // explain the null rules.
            result.errors.push_back(path + ": cannot be opened");
            return false;
        }
        return yr_compiler_add_file(compiler, file.get(), nullptr, path.c_str()) == 0;
    });
}

ScanOutcome scanBuffer(YR_RULES *rules, const std::vector<uint8_t> &data) {
    return scan(rules, data.data(), data.size());
}

Matches scanBytes(YR_RULES *rules, const std::string &bytes) {
    ScanOutcome outcome = scan(rules, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    // Offsets gathered before a failure are discarded, so a partial scan cannot pass for a
    // complete one. Use scanBuffer to examine the code itself.
    if (outcome.code != ERROR_SUCCESS)
        throw std::runtime_error("scan failed with engine code " + std::to_string(outcome.code));
    return outcome.offsets;
}

int collectMatchingRules(YR_SCAN_CONTEXT *, int message, void *data, void *user) {
    if (message == CALLBACK_MSG_RULE_MATCHING)
        static_cast<std::vector<std::string> *>(user)->push_back(static_cast<YR_RULE *>(data)->identifier);
    return CALLBACK_CONTINUE;
}

// The pointers refer into the rule set and are valid only while it exists.
std::vector<const YR_RULE *> allRules(YR_RULES *rules) {
    std::vector<const YR_RULE *> list;
    const YR_RULE *rule;
    yr_rules_foreach(rules, rule) {
        list.push_back(rule);
    }
    return list;
}

std::vector<uint8_t> makeBuffer(size_t size, const std::vector<Piece> &pieces) {
    std::vector<uint8_t> buffer(size, 0);
    for (const Piece &piece : pieces) {
        // A piece may end exactly at the end: with size 16, four bytes at offset 12 fit and five
        // throw. Where pieces overlap, the later one wins.
        if (piece.offset + piece.bytes.size() > size)
            throw std::out_of_range("piece outside the buffer");
        std::memcpy(buffer.data() + piece.offset, piece.bytes.data(), piece.bytes.size());
    }
    return buffer;
}

} // namespace engine_harness
