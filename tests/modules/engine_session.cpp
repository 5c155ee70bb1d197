/*
 * Compiles rule text and scans byte buffers for the engine's tests, with one engine kept
 * initialised for the whole test program. A compile yields either rules or the error messages
 * gathered through a callback, and those rules then go to a scan that returns the engine's code
 * and the names of the matching rules. The engine is set up only when the test run starts, so
 * these calls belong inside tests, not in static initialisers.
 */
#include "tests/modules/engine_session.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace engine_test {
namespace {

// One engine for the whole test program, as the plug-in keeps it between runs.
class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(yr_initialize(), ERROR_SUCCESS); }
    void TearDown() override { yr_finalize(); }
};

// Registered during static initialisation, before the tests run. GoogleTest owns the object, so
// nothing here may delete it.
const auto *const environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

struct CompilerDeleter {
    void operator()(YR_COMPILER *compiler) const { yr_compiler_destroy(compiler); }
};

void collectError(int level, const char *, int, const YR_RULE *, const char *message, void *user) {
    // Warnings are dropped, so source that only warns still leaves the error list empty.
    if (level == YARA_ERROR_LEVEL_ERROR)
        static_cast<std::vector<std::string> *>(user)->push_back(message);
}

} // namespace

int collectMatchingRules(YR_SCAN_CONTEXT *, int message, void *data, void *user) {
    if (message == CALLBACK_MSG_RULE_MATCHING)
        static_cast<std::vector<std::string> *>(user)->push_back(static_cast<YR_RULE *>(data)->identifier);
    return CALLBACK_CONTINUE;
}

Compiled compileRules(const std::string &source) {
    Compiled compiled;
    YR_COMPILER *raw = nullptr;
    if (yr_compiler_create(&raw) != ERROR_SUCCESS) {
        compiled.errors.push_back("yr_compiler_create failed");
        return compiled;
    }
    // Owned from here on, so each return below destroys the compiler; the rules live on in the
    // result.
    std::unique_ptr<YR_COMPILER, CompilerDeleter> compiler(raw);
    yr_compiler_set_callback(raw, collectError, &compiled.errors);
    // A compiler whose add failed may only be destroyed.
    if (yr_compiler_add_string(raw, source.c_str(), nullptr) != 0)
        return compiled;
    YR_RULES *rules = nullptr;
    if (yr_compiler_get_rules(raw, &rules) == ERROR_SUCCESS)
        compiled.rules.reset(rules);
    return compiled;
}

ScanOutcome scanBuffer(YR_RULES *rules, const std::vector<uint8_t> &data) {
    ScanOutcome outcome;
    outcome.code = yr_rules_scan_mem(rules, data.data(), data.size(), SCAN_FLAGS_NO_TRYCATCH,
                                     collectMatchingRules, &outcome.matching, 0);
    return outcome;
}

std::vector<uint8_t> makeBuffer(size_t size, const std::vector<Piece> &pieces) {
    std::vector<uint8_t> buffer(size, 0);
    for (const Piece &piece : pieces) {
        // A piece may end exactly at the end: with size 8, four bytes at offset 4 fit and five
        // throw. Where pieces overlap, the later one wins.
        if (piece.offset + piece.bytes.size() > size)
            throw std::out_of_range("piece outside the buffer");
        std::memcpy(buffer.data() + piece.offset, piece.bytes.data(), piece.bytes.size());
    }
    return buffer;
}

} // namespace engine_test
