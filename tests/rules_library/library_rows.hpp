// What the library's rows say about a binary: the families each rule names, the rules that match
// in its sections, and what the binary is known to hold.
#pragma once

#include <yara.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace rules_library {

// A family the binary holds, with the exported symbol that shows it ("doc: ..." when its
// documentation does instead), and why its bytes cannot show it (empty when they can). A family
// whose constants here all belong to another too is found where a row names the two of them.
struct Holding {
    std::string family;
    std::string evidence;
    std::string undetectable;
    std::string sharesWith = "";
};

struct Binary {
    std::string path;
    std::vector<Holding> holds;
};

// Rule -> the families its tags name. Tags that name a kind of algorithm ("crypto", "hash", ...)
// name no family; algorithms that share their constants count as one family.
std::map<std::string, std::set<std::string>> familiesOfRules(YR_RULES *rules);

// The rules with the given tag.
std::set<std::string> rulesTagged(YR_RULES *rules, const std::string &tag);

// The rules matching in any one loaded section, each section scanned as a block of its own, as the
// plug-in scans segments.
std::set<std::string> rulesPerSection(YR_RULES *rules, const std::string &elf);

// The families the binary holds. Fails the running test for each evidence symbol that the binary
// does not export.
std::set<std::string> checkedHoldings(const Binary &binary, const std::string &elf);

bool fileExists(const std::string &path);

} // namespace rules_library
