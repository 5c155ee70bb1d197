/*
 * Connects rule tags, scan results and lists of known contents, so that tests can compare what the
 * rules claim about a binary with what it holds. Tags become families after kind words are dropped
 * and related algorithms merged; a binary's matches are gathered section by section. Both sides
 * use the same family names, which is what makes them comparable.
 */
#include "library_rows.hpp"

#include <cstring>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "elf_symbols.hpp"
#include "tests/support/engine_harness.hpp"

namespace rules_library {

namespace {

// A tag missing from this set counts as a family, so a new kind word must be added here or it will
// be taken for an algorithm.
const std::set<std::string> kinds = {"crypto",   "hash",   "checksum", "compression",
                                     "encoding", "bignum", "prng"};

// SHA-224 is SHA-256 with other initial values, SHA-384 is SHA-512's, Salsa20 and ChaCha share
// theirs, Keccak is SHA-3. ("base64" is a keyword of the rule language: that tag is "b64".)
const std::map<std::string, std::string> familyOfTag = {
    {"sha224", "sha256"},  {"sha384", "sha512"},  {"salsa20", "chacha"}, {"keccak", "sha3"},
    {"blake2b", "blake2"}, {"blake2s", "blake2"}, {"xtea", "tea"},       {"b64", "base64"}};

// The engine stores tags back to back, each ended by a zero, with an empty one last:
// "hash\0md5\0\0" gives "hash" and "md5".
std::vector<std::string> tagsOf(const YR_RULE *rule) {
    std::vector<std::string> tags;
    for (const char *tag = rule->tags; tag && *tag; tag += std::strlen(tag) + 1)
        tags.push_back(tag);
    return tags;
}

} // namespace

std::map<std::string, std::set<std::string>> familiesOfRules(YR_RULES *rules) {
    std::map<std::string, std::set<std::string>> families;
    for (const YR_RULE *rule : engine_harness::allRules(rules)) {
        // Creates the entry even when no tag names a family, so each rule can be looked up.
        auto &named = families[rule->identifier];
        for (const std::string &tag : tagsOf(rule))
            if (!kinds.count(tag))
                named.insert(familyOfTag.count(tag) ? familyOfTag.at(tag) : tag);
    }
    return families;
}

std::set<std::string> rulesTagged(YR_RULES *rules, const std::string &tag) {
    std::set<std::string> tagged;
    for (const YR_RULE *rule : engine_harness::allRules(rules))
        for (const std::string &own : tagsOf(rule))
            if (own == tag)
                tagged.insert(rule->identifier);
    return tagged;
}

std::set<std::string> rulesPerSection(YR_RULES *rules, const std::string &elf) {
    std::set<std::string> matching;
    // Sections are scanned apart, so bytes in one cannot complete a rule begun in another. A rule
    // matching in several is kept once.
    for (const FileRange &section : loadedSections(elf))
        for (const auto &match :
             engine_harness::scanBytes(rules, elf.substr(section.begin, section.end - section.begin)))
            matching.insert(match.first);
    return matching;
}

std::set<std::string> checkedHoldings(const Binary &binary, const std::string &elf) {
    std::set<std::string> exported = exportedNames(elf), held;
    for (const Holding &holding : binary.holds) {
        held.insert(holding.family);
        // rfind from position 0 tests for a prefix. Such evidence is prose, not a symbol to look
        // up.
        if (holding.evidence.rfind("doc: ", 0) != 0) {
            EXPECT_EQ(exported.count(holding.evidence), 1u)
                << holding.family << ": no symbol " << holding.evidence;
        }
    }
    return held;
}

bool fileExists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

} // namespace rules_library
