// Compiling rules from text and scanning buffers with them, for the engine's tests.
#pragma once

#include <yara.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine_test {

struct RulesDeleter {
    void operator()(YR_RULES *rules) const { yr_rules_destroy(rules); }
};
using RulesPtr = std::unique_ptr<YR_RULES, RulesDeleter>;

struct Compiled {
    RulesPtr rules;                  // null when the source did not compile
    std::vector<std::string> errors; // the compiler's error messages
};

struct ScanOutcome {
    int code = -1;                     // yr_rules_scan_mem's result
    std::vector<std::string> matching; // identifiers of the matching rules
};

Compiled compileRules(const std::string &source);
// Scan callback: appends each matching rule's identifier to the std::vector<std::string> user_data.
int collectMatchingRules(YR_SCAN_CONTEXT *context, int message, void *data, void *user);
ScanOutcome scanBuffer(YR_RULES *rules, const std::vector<uint8_t> &data);

// size zero bytes with each piece's bytes written at its offset.
struct Piece {
    size_t offset;
    std::string bytes;
};
std::vector<uint8_t> makeBuffer(size_t size, const std::vector<Piece> &pieces);

} // namespace engine_test
