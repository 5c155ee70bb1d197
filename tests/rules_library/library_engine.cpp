/*
 * Compiles rules files with libyara and scans byte strings with the result. The engine reports
 * through C callbacks, which get back to the C++ objects through the user pointer: errors,
 * warnings and includes through a CompileContext, matches through a Matches map. A test
 * environment registered here initialises the engine before the first test and finalises it after
 * the last, so rules must be compiled, used and destroyed between those two points.
 */
#include "library_engine.hpp"

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace rules_library {
namespace {

struct CompilerDeleter {
    void operator()(YR_COMPILER *compiler) const { yr_compiler_destroy(compiler); }
};

// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(FILE *file) const { fclose(file); }
};

struct CompileContext {
    std::string folder;
    Compiled *result;
};

void statusCallback(int level, const char *file, int line, const YR_RULE *, const char *message, void *data) {
    auto *result = static_cast<CompileContext *>(data)->result;
    // The engine may pass no file name, and building a std::string from null is undefined, hence
    // the "?".
    std::string text = std::string(file ? file : "?") + ":" + std::to_string(line) + ": " + message;
    (level == YARA_ERROR_LEVEL_ERROR ? result->errors : result->warnings).push_back(text);
}

const char *includeCallback(const char *name, const char *, const char *, void *data) {
    std::ifstream in(static_cast<CompileContext *>(data)->folder + "/" + name, std::ios::binary);
    // Null tells the engine that the include could not be read, which it reports as a compile
    // error.
    if (!in)
        return nullptr;
    std::stringstream text;
    text << in.rdbuf();
    // The engine keeps this text beyond the call and hands it to includeFree, so it must come from
    // malloc, as strdup's copy does.
    return strdup(text.str().c_str());
}

void includeFree(const char *text, void *) {
    free(const_cast<char *>(text));
}

int collectMatches(YR_SCAN_CONTEXT *context, int message, void *data, void *user) {
    if (message != CALLBACK_MSG_RULE_MATCHING)
        return CALLBACK_CONTINUE;
    auto *rule = static_cast<YR_RULE *>(data);
    // Indexing creates the entry before any string is looked at, so a rule that matches through
    // its condition alone, or through private strings, still appears, with an empty list.
    auto &offsets = (*static_cast<Matches *>(user))[rule->identifier];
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

class Engine : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(yr_initialize(), ERROR_SUCCESS); }
    void TearDown() override { yr_finalize(); }
};

// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// environment, so nothing here may delete it.
const auto *engine = ::testing::AddGlobalTestEnvironment(new Engine);

} // namespace

Compiled compileRulesFile(const std::string &path) {
    Compiled result;
    YR_COMPILER *raw = nullptr;
    if (yr_compiler_create(&raw) != ERROR_SUCCESS)
        throw std::runtime_error("yr_compiler_create failed");
    std::unique_ptr<YR_COMPILER, CompilerDeleter> compiler(raw);

    // For "/a/b/default.yar" the folder is "/a/b". Both callbacks write to or read from this
    // context, so it has to stay alive while files are added.
    CompileContext context{path.substr(0, path.find_last_of('/')), &result};
    yr_compiler_set_callback(compiler.get(), statusCallback, &context);
    yr_compiler_set_include_callback(compiler.get(), includeCallback, includeFree, &context);

    std::unique_ptr<FILE, FileCloser> file(fopen(path.c_str(), "rb"));
    if (!file) {
        result.errors.push_back(path + ": cannot be opened");
        return result;
    }
    if (yr_compiler_add_file(compiler.get(), file.get(), nullptr, path.c_str()) != 0)
        return result; // a compiler whose add failed may only be destroyed

    YR_RULES *rules = nullptr;
    if (yr_compiler_get_rules(compiler.get(), &rules) == ERROR_SUCCESS)
        result.rules.reset(rules);
    return result;
}

Matches scanBytes(YR_RULES *rules, const std::string &bytes) {
    Matches matches;
    // The flag limits reports to rules that match, and the final 0 sets no time limit.
    int status = yr_rules_scan_mem(rules, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(),
                                   SCAN_FLAGS_REPORT_RULES_MATCHING, collectMatches, &matches, 0);
    if (status != ERROR_SUCCESS)
        throw std::runtime_error("scan failed with engine code " + std::to_string(status));
    return matches;
}

std::vector<const YR_RULE *> allRules(YR_RULES *rules) {
    std::vector<const YR_RULE *> list;
    const YR_RULE *rule;
    yr_rules_foreach(rules, rule) {
        list.push_back(rule);
    }
    return list;
}

} // namespace rules_library
