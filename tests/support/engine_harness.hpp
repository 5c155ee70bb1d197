// The engine straight from a test: compiling rules from text or from a file with its includes,
// and scanning bytes with them. The engine is set up once for the whole test program.
#pragma once

#include <yara.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine_harness {

struct RulesDeleter {
    void operator()(YR_RULES *rules) const { yr_rules_destroy(rules); }
};
using RulesPtr = std::unique_ptr<YR_RULES, RulesDeleter>;

struct Compiled {
    RulesPtr rules; // null when the source did not compile
    // The compiler's messages; "file:line: message" for the text of a file.
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

Compiled compileRules(const std::string &source);
// Includes are resolved against the folder of path, also inside included files.
Compiled compileRulesFile(const std::string &path);

// Rule identifier -> offsets of the matches of its non-private strings.
using Matches = std::map<std::string, std::vector<uint64_t>>;

struct ScanOutcome {
    int code = -1;                     // yr_rules_scan_mem's result
    std::vector<std::string> matching; // identifiers of the matching rules, in the engine's order
    Matches offsets;                   // of every matching rule
};

// Scans without the engine's own fault handling: a fault reaches the caller's guard.
ScanOutcome scanBuffer(YR_RULES *rules, const std::vector<uint8_t> &data);
// The matches of bytes; std::runtime_error when the scan fails.
Matches scanBytes(YR_RULES *rules, const std::string &bytes);
// Scan callback: appends each matching rule's identifier to the std::vector<std::string> user_data.
int collectMatchingRules(YR_SCAN_CONTEXT *context, int message, void *data, void *user);

// Every rule of the set, in order.
std::vector<const YR_RULE *> allRules(YR_RULES *rules);

// size zero bytes with each piece's bytes written at its offset.
struct Piece {
    size_t offset;
    std::string bytes;
};
std::vector<uint8_t> makeBuffer(size_t size, const std::vector<Piece> &pieces);

} // namespace engine_harness
