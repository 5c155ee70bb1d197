// Inputs the benchmark makes for itself: databases described in JSON, and rule texts.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// A JSON description (folder/name) of count equal DATA segments of segmentBytes each, whose
// bytes are ranges of source (wrapping round when the file is shorter than all of them).
// Returns its path.
std::string writeEqualSegments(const std::string &folder, const std::string &source, int count,
                               uint64_t segmentBytes, const std::string &name = "equal_segments.json");

// A file of size bytes that holds no data blocks: every byte reads as 0. Returns its path.
std::string writeSparseFile(const std::string &path, uint64_t size);

// A one-segment database in which MANY_MATCH_RULE matches exactly matches times, each match at
// an address of its own. Returns the JSON's path.
std::string writeManyMatches(const std::string &folder, uint32_t matches);
extern const char *const MANY_MATCH_RULE;

// Rules made of plain text strings only.
extern const char *const PLAIN_STRING_RULES;

uint64_t fileSize(const std::string &path);

} // namespace bench
