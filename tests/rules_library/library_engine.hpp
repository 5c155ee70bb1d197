// Compiling a rules file with its includes and scanning bytes with it, straight through the engine.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <yara.h>

namespace rules_library {

struct RulesDeleter {
    void operator()(YR_RULES *rules) const { yr_rules_destroy(rules); }
};
using RulesPtr = std::unique_ptr<YR_RULES, RulesDeleter>;

struct Compiled {
    RulesPtr rules;                    // null when the file did not compile
    std::vector<std::string> errors;   // "file:line: message"
    std::vector<std::string> warnings; // likewise
};

// Compiles path; includes are resolved against the folder of path, also inside included files.
Compiled compileRulesFile(const std::string &path);

// Rule identifier -> offsets of the matches of its non-private strings, for every matching rule.
using Matches = std::map<std::string, std::vector<uint64_t>>;
Matches scanBytes(YR_RULES *rules, const std::string &bytes);

// Every rule of the set, in order.
std::vector<const YR_RULE *> allRules(YR_RULES *rules);

} // namespace rules_library
