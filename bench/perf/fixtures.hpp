// Inputs the benchmark makes for itself: databases described in JSON, and rule texts.
#pragma once

#include <cstdint>
#include <string>
#include <yara.h>

namespace bench {

// A JSON description (folder/name) of count equal DATA segments of segmentBytes each, whose
// bytes are ranges of source (wrapping round when the file is shorter than all of them).
// Returns its path.
std::string writeEqualSegments(const std::string &folder, const std::string &source, int count,
                               uint64_t segmentBytes, const std::string &name = "equal_segments.json");

// A one-segment database in which MANY_MATCH_RULE matches exactly matches times, each match at
// an address of its own. Returns the JSON's path.
std::string writeManyMatches(const std::string &folder, uint32_t matches);
extern const char *const MANY_MATCH_RULE;

// Rules made of plain text strings only, as many rules with as many strings each as library has
// (one for a rule without any); the texts are printable runs of textSource, taken evenly from
// all of them, so that some occur in any binary and most do not. Writes folder/plain_strings.yar
// and returns its path; rules and strings get the counts.
std::string writePlainStringRules(const std::string &folder, YR_RULES *library, const std::string &textSource,
                                  int &rules, int &strings);

uint64_t fileSize(const std::string &path);

} // namespace bench
