// Searching the database's bytes: a pattern of byte values (hex with ?? wildcards, or text in
// ASCII and UTF-16LE, with or without regard to case), forward or backward from an address.
// Only the bytes a segment holds from its file are searched.
#pragma once

#include "host/kernel/database.hpp"

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// One set of accepted byte values per position.
class BytePattern {
public:
    // "48 8B ?? 05" or "488B??05": pairs of hex digits or "??", blanks between pairs. Nothing,
    // with the reason in why, for any other text.
    static std::optional<BytePattern> fromHex(const std::string &text, std::string *why);
    // The UTF-8 text as its bytes (utf16: as UTF-16LE units); without matchCase an ASCII letter
    // matches either case.
    static BytePattern fromText(const std::string &utf8, bool utf16, bool matchCase);

    size_t size() const { return sets_.size(); }
    bool empty() const { return sets_.empty(); }
    // Whether data[0 .. size()) matches.
    bool matchesAt(const uint8_t *data) const;
    // The offsets of every match that starts in data[0 .. n - size()], in order, to found.
    void findAll(const uint8_t *data, size_t n, std::vector<size_t> &found) const;
    // The first match in data[0 .. n), or nothing.
    std::optional<size_t> findFirst(const uint8_t *data, size_t n) const;

    // The longest run of positions that accept one value each: where a search looks first.
    size_t anchorOffset() const { return anchorAt_; }
    const std::vector<uint8_t> &anchor() const { return anchor_; }

private:
    void addExact(uint8_t value);
    void addSet(std::initializer_list<uint8_t> values);
    void addAny();
    void findAnchor();
    // Calls hit(offset) for each match start until it returns false.
    template <typename Hit> void scan(const uint8_t *data, size_t n, Hit hit) const;

    std::vector<std::bitset<256>> sets_;
    std::vector<int> exact_; // the one value a position accepts, -1 for more
    size_t anchorAt_ = 0;
    std::vector<uint8_t> anchor_;
};

// The hit nearest to from over all patterns: forward the first at from or after (after from
// when !includeFrom), backward the last that starts before from.
std::optional<ea_t> findNext(const Database &db, const std::vector<BytePattern> &patterns, ea_t from,
                             bool backward, bool includeFrom);
// Every hit of any pattern in address order, at most limit; cut tells whether more were left.
std::vector<ea_t> findAllHits(const Database &db, const std::vector<BytePattern> &patterns, size_t limit,
                              bool *cut);

} // namespace host
