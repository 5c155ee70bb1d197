/*
 * Turns hex digits or text into a list of accepted byte values per position and looks for it in
 * the stored bytes of the database's segments. Both builders finish by choosing an anchor, which
 * the scan uses to skip quickly to likely places; findAll and findFirst are thin wrappers over
 * that scan. The database searches read one block at a time and let neighbouring blocks share the
 * pattern's size minus one bytes, so a match across a block border is found, and found once. Each
 * segment is read by itself, so no match runs from one segment into the next.
 */
#include "host/kernel/byte_search.hpp"
#include "platform/printable_text.hpp"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

using platform::hexDigit;

constexpr size_t kBlockSize = size_t(4) << 20; // read at a time; a match may span two blocks

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == ',';
}

// Reads a segment's stored bytes [offset, offset + n) into buffer.
const uint8_t *readStored(const Segment &s, uint64_t offset, size_t n, std::vector<uint8_t> &buffer) {
    // The callers reuse one buffer for all blocks, so the returned pointer holds only until the
    // next read into it.
    buffer.resize(n);
    s.bytes.read(offset, buffer.data(), n);
    return buffer.data();
}

ea_t startOf(const Segment &s) {
    return s.seg.start_ea;
}

// The first hit of one pattern at or after ea.
std::optional<ea_t> firstFrom(const Database &db, const BytePattern &p, ea_t ea) {
    std::vector<uint8_t> buffer;
    for (size_t n = 0; n < db.segmentCount(); ++n) {
        const Segment &s = db.segment(n);
        uint64_t stored = s.bytes.stored();
        if (s.seg.end_ea <= ea || stored < p.size())
            continue;
        // When ea lies past the stored bytes, offset exceeds stored, the loop below does not run
        // and the search moves to the next segment.
        uint64_t offset = ea > startOf(s) ? ea - startOf(s) : 0;
        while (offset + p.size() <= stored) {
            size_t length = size_t(std::min<uint64_t>(kBlockSize + p.size() - 1, stored - offset));
            if (std::optional<size_t> hit = p.findFirst(readStored(s, offset, length, buffer), length))
                return startOf(s) + ea_t(offset + *hit);
            // Moves past exactly the starts just tried. With 3 pattern bytes and 10 bytes left,
            // starts 0 to 7 were tried and offset grows by 8. length is at least p.size() here, so
            // the loop always advances.
            offset += length - (p.size() - 1);
        }
    }
    return std::nullopt;
}

// The last hit of one pattern that starts before ea.
std::optional<ea_t> lastBefore(const Database &db, const BytePattern &p, ea_t ea) {
    std::vector<uint8_t> buffer;
    std::vector<size_t> found;
    for (size_t n = db.segmentCount(); n-- > 0;) {
        const Segment &s = db.segment(n);
        uint64_t stored = s.bytes.stored();
        // The size check also keeps stored - p.size() + 1 below from wrapping around.
        if (startOf(s) >= ea || stored < p.size())
            continue;
        // Hits start in [low, end); their bytes may reach past end.
        uint64_t end = std::min<uint64_t>(ea - startOf(s), stored - p.size() + 1);
        while (end > 0) {
            uint64_t low = end > kBlockSize ? end - kBlockSize : 0;
            // The last start, end - 1, needs p.size() - 1 bytes after it. With 100 stored bytes, a
            // 4-byte pattern and ea far behind, end is 97 and length is 100, just what is stored.
            size_t length = size_t(end - low + p.size() - 1);
            found.clear();
            p.findAll(readStored(s, low, length, buffer), length, found);
            if (!found.empty())
                return startOf(s) + ea_t(low + found.back());
            end = low;
        }
    }
    return std::nullopt;
}

} // namespace

// Digits must come in adjacent pairs: "4 8" is refused as half a byte, and so is a mixed pair such
// as "4?". why is written only on failure and must then point to a string.
std::optional<BytePattern> BytePattern::fromHex(const std::string &text, std::string *why) {
    BytePattern p;
    for (size_t i = 0; i < text.size();) {
        if (isBlank(text[i])) {
            ++i;
            continue;
        }
        if (i + 1 >= text.size() || isBlank(text[i + 1])) {
            *why = "\"" + text.substr(i, 1) + "\" is half a byte: write bytes as two hex digits or ??";
            return std::nullopt;
        }
        if (text[i] == '?' && text[i + 1] == '?') {
            p.addAny();
        } else if (hexDigit(text[i]) >= 0 && hexDigit(text[i + 1]) >= 0) {
            p.addExact(uint8_t(hexDigit(text[i]) << 4 | hexDigit(text[i + 1])));
        } else {
            *why = "\"" + text.substr(i, 2) + "\" is no byte: write bytes as two hex digits or ??";
            return std::nullopt;
        }
        i += 2;
    }
    if (p.empty()) {
        *why = "there are no bytes to search for";
        return std::nullopt;
    }
    p.findAnchor();
    return p;
}

BytePattern BytePattern::fromText(const std::string &utf8, bool utf16, bool matchCase) {
    BytePattern p;
    auto addUnit = [&](uint8_t c) {
        // Bit 0x20 is the only difference between the cases of an ASCII letter: 'K' accepts 0x4B
        // and 0x6B.
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter && !matchCase)
            p.addSet({uint8_t(c | 0x20), uint8_t(c & ~0x20)});
        else
            p.addExact(c);
    };
    if (!utf16) {
        for (char c : utf8)
            addUnit(uint8_t(c));
    } else {
        // UTF-8 to UTF-16 code units, little-endian.
        for (size_t i = 0; i < utf8.size();) {
            auto c = uint8_t(utf8[i]);
            int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
            // The mask keeps the payload bits of the lead byte. E2 82 AC has extra 2, so 0xE2 &
            // 0x0F gives 2, and the two following bytes make it 0x20AC.
            uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
            for (int k = 1; k <= extra && i + size_t(k) < utf8.size(); ++k)
                code = code << 6 | (uint8_t(utf8[i + size_t(k)]) & 0x3F);
            i += size_t(extra) + 1;
            // Only units below 0x80 may match either case. The low byte of U+0141 is 0x41 too, but
            // it must not be taken for an 'A'.
            auto addCodeUnit = [&](uint32_t unit) {
                if (unit < 0x80)
                    addUnit(uint8_t(unit));
                else
                    p.addExact(uint8_t(unit & 0xFF));
                p.addExact(uint8_t(unit >> 8));
            };
            if (code >= 0x10000) {
                // Splits the code into a surrogate pair: 0x1F600 becomes 0xF600, then 0xD83D and
                // 0xDE00.
                code -= 0x10000;
                addCodeUnit(0xD800 | (code >> 10));
                addCodeUnit(0xDC00 | (code & 0x3FF));
            } else {
                addCodeUnit(code);
            }
        }
    }
    p.findAnchor();
    return p;
}

void BytePattern::addExact(uint8_t value) {
    // sets_ and exact_ grow together in each add method, since both are indexed by position.
    sets_.emplace_back().set(value);
    exact_.push_back(value);
}

void BytePattern::addSet(std::initializer_list<uint8_t> values) {
    std::bitset<256> &set = sets_.emplace_back();
    for (uint8_t v : values)
        set.set(v);
    exact_.push_back(set.count() == 1 ? *values.begin() : -1);
}

void BytePattern::addAny() {
    sets_.emplace_back().set();
    exact_.push_back(-1);
}

void BytePattern::findAnchor() {
    size_t bestAt = 0, bestLength = 0;
    for (size_t i = 0; i < exact_.size();) {
        if (exact_[i] < 0) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < exact_.size() && exact_[j] >= 0)
            ++j;
        if (j - i > bestLength) {
            bestAt = i;
            bestLength = j - i;
        }
        i = j;
    }
    anchorAt_ = bestAt;
    anchor_.clear();
    for (size_t i = bestAt; i < bestAt + bestLength; ++i)
        anchor_.push_back(uint8_t(exact_[i]));
}

bool BytePattern::matchesAt(const uint8_t *data) const {
    for (size_t i = 0; i < sets_.size(); ++i)
        if (exact_[i] >= 0 ? data[i] != exact_[i] : !sets_[i][data[i]])
            return false;
    return true;
}

template <typename Hit> void BytePattern::scan(const uint8_t *data, size_t n, Hit hit) const {
    // Also guards the unsigned subtraction below.
    if (empty() || n < size())
        return;
    size_t lastStart = n - size();
    if (anchor_.empty()) {
        for (size_t start = 0; start <= lastStart; ++start)
            if (matchesAt(data + start) && !hit(start))
                return;
        return;
    }
    // Only the anchor is looked for; the rest is compared where it is found.
    const uint8_t *from = data + anchorAt_;
    // Ends right after the anchor of the last possible start, so matchesAt never reads past data +
    // n. With n 10, size 4 and a 2-byte anchor at 1, end is data + 9.
    const uint8_t *end = data + lastStart + anchorAt_ + anchor_.size();
    while (from < end) {
        auto *at =
            static_cast<const uint8_t *>(memmem(from, size_t(end - from), anchor_.data(), anchor_.size()));
        if (!at)
            return;
        size_t start = size_t(at - data) - anchorAt_;
        if (matchesAt(data + start) && !hit(start))
            return;
        // Advances one byte, not a whole match, so overlapping hits count: AA AA in AA AA AA is
        // found at 0 and 1.
        from = at + 1;
    }
}

void BytePattern::findAll(const uint8_t *data, size_t n, std::vector<size_t> &found) const {
    scan(data, n, [&](size_t start) {
        // Appends without clearing; callers that reuse found empty it first.
        found.push_back(start);
        return true;
    });
}

std::optional<size_t> BytePattern::findFirst(const uint8_t *data, size_t n) const {
    std::optional<size_t> first;
    scan(data, n, [&](size_t start) {
        first = start;
        return false;
    });
    return first;
}

std::optional<ea_t> findNext(const Database &db, const std::vector<BytePattern> &patterns, ea_t from,
                             bool backward, bool includeFrom) {
    std::optional<ea_t> best;
    for (const BytePattern &p : patterns) {
        if (p.empty())
            continue;
        std::optional<ea_t> hit;
        // Backward ignores includeFrom and never returns from itself. Forward, from + 1 would wrap
        // to 0 at BADADDR, so that search is skipped.
        if (backward)
            hit = lastBefore(db, p, from);
        else if (includeFrom || from != BADADDR)
            hit = firstFrom(db, p, includeFrom ? from : from + 1);
        if (hit && (!best || (backward ? *hit > *best : *hit < *best)))
            best = hit;
    }
    return best;
}

std::vector<ea_t> findAllHits(const Database &db, const std::vector<BytePattern> &patterns, size_t limit,
                              bool *cut) {
    std::vector<ea_t> hits;
    std::vector<uint8_t> buffer;
    std::vector<size_t> found;
    *cut = false;
    for (const BytePattern &p : patterns) {
        if (p.empty())
            continue;
        // The limit applies to each pattern separately, so that an early pattern with many hits
        // cannot crowd out lower addresses of a later one.
        size_t before = hits.size();
        // Going on while the count is at most limit gathers at least one hit too many if there is
        // one, which is how the cut is noticed.
        for (size_t n = 0; n < db.segmentCount() && hits.size() - before <= limit; ++n) {
            const Segment &s = db.segment(n);
            uint64_t stored = s.bytes.stored();
            for (uint64_t offset = 0; offset + p.size() <= stored && hits.size() - before <= limit;) {
                size_t length = size_t(std::min<uint64_t>(kBlockSize + p.size() - 1, stored - offset));
                found.clear();
                p.findAll(readStored(s, offset, length, buffer), length, found);
                for (size_t at : found)
                    hits.push_back(startOf(s) + ea_t(offset + at));
                offset += length - (p.size() - 1); // each pattern keeps no more than its first hits
            }
        }
    }
    std::sort(hits.begin(), hits.end());
    // Two patterns may hit the same address, which counts once. One pattern's hits are distinct,
    // so a pattern that stopped early still leaves more than limit.
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    if (hits.size() > limit) {
        hits.resize(limit);
        *cut = true;
    }
    return hits;
}

} // namespace host
