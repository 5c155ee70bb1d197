#include "host/kernel/database.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace host {

std::string hexAddress(uint64_t ea) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(ea));
    return text;
}

namespace {

constexpr uint64_t kMaxEnd = std::numeric_limits<ea_t>::max(); // BADADDR itself is never inside

void checkFits(uint64_t ea, const std::string &what) {
    if (ea > kMaxEnd)
        throw LoadError(what + " at " + hexAddress(ea) + " does not fit " + std::to_string(sizeof(ea_t) * 8) +
                        "-bit addresses");
}

// Sorts (address, index) pairs given in index order by address, keeping index order within an
// address: a radix sort of the addresses' offsets from the lowest, eleven bits a pass. A symbol
// table in hash order takes a few passes over its names, a fraction of a comparison sort's time.
void sortByAddress(std::vector<std::pair<uint64_t, uint32_t>> &order) {
    if (order.size() < 4096) {
        std::sort(order.begin(), order.end());
        return;
    }
    auto [least, most] = std::minmax_element(order.begin(), order.end());
    uint64_t low = least->first, span = most->first - low;
    constexpr unsigned kBits = 11;
    constexpr size_t kDigits = size_t(1) << kBits;
    std::vector<std::pair<uint64_t, uint32_t>> sorted(order.size());
    for (unsigned shift = 0; shift < 64 && (span >> shift) != 0; shift += kBits) {
        std::vector<size_t> at(kDigits + 1);
        for (const auto &entry : order)
            ++at[((entry.first - low) >> shift & (kDigits - 1)) + 1];
        for (size_t d = 1; d <= kDigits; ++d)
            at[d] += at[d - 1];
        for (const auto &entry : order)
            sorted[at[(entry.first - low) >> shift & (kDigits - 1)]++] = entry;
        order.swap(sorted);
    }
}

} // namespace

Database::Database(LoadedImage image) : arch_(image.arch), analyse_(image.analyse) {
    std::sort(image.segments.begin(), image.segments.end(),
              [](const LoadedSegment &a, const LoadedSegment &b) {
                  return a.start != b.start ? a.start < b.start : a.end < b.end;
              });
    for (LoadedSegment &s : image.segments)
        addSegment(s);
    for (const LoadedItem &item : image.items) {
        Segment *s = segmentAt(ea_t(item.ea));
        if (!s || item.ea > kMaxEnd)
            throw LoadError("item at " + hexAddress(item.ea) + " lies outside every segment");
        ItemClass head = item.kind == ItemKind::Code ? ItemClass::Code : ItemClass::Data;
        if (!s->flags.defineItem(item.ea - s->seg.start_ea, item.size, head))
            throw LoadError("item at " + hexAddress(item.ea) + " of size " + std::to_string(item.size) +
                            " overlaps another item or its segment's end");
    }
    for (LoadedComment &c : image.comments) {
        if (c.ea > kMaxEnd || !segmentAt(ea_t(c.ea)))
            throw LoadError("comment at " + hexAddress(c.ea) + " lies outside every segment");
        if (!c.text.empty())
            comments(c.repeatable).set(ea_t(c.ea), c.text);
    }
    addNames(image.names);
    // An entry point outside every segment (a stripped or odd file) is no place to start.
    if (image.entry && *image.entry <= kMaxEnd && segmentAt(ea_t(*image.entry)))
        entry_ = ea_t(*image.entry);
}

void Database::addNames(std::vector<LoadedName> &names) {
    for (const LoadedName &n : names)
        if (n.ea > kMaxEnd || !segmentAt(ea_t(n.ea)))
            throw LoadError("name " + n.name + " at " + hexAddress(n.ea) + " lies outside every segment");
    auto byAddress = [](const LoadedName &a, const LoadedName &b) { return a.ea < b.ea; };
    // A database gives its names in address order: they go in as they come.
    if (std::is_sorted(names.begin(), names.end(), byAddress)) {
        names_.reserve(names.size());
        for (LoadedName &n : names)
            if (!n.name.empty())
                names_.emplace(ea_t(n.ea), std::move(n.name)); // the first of an address stays
        return;
    }
    // Sorted by address, and by the order given within one address: a file may name a million
    // functions, and each then goes in at the end.
    std::vector<std::pair<uint64_t, uint32_t>> order;
    order.reserve(names.size());
    for (uint32_t i = 0; i < names.size(); ++i)
        if (!names[i].name.empty())
            order.emplace_back(names[i].ea, i);
    sortByAddress(order);
    // The first name of an address is its name; the others are dropped.
    size_t kept = 0;
    for (size_t k = 0; k < order.size(); ++k)
        kept += k == 0 || order[k - 1].first != order[k].first;
    names_.reserve(kept);
    constexpr size_t kAhead = 16; // symbol tables in hash order: fetch the names before they are moved
    for (size_t k = 0; k < order.size(); ++k) {
        if (k + kAhead < order.size())
            __builtin_prefetch(&names[order[k + kAhead].second]);
        if (k == 0 || order[k - 1].first != order[k].first)
            names_.emplace(ea_t(order[k].first), std::move(names[order[k].second].name));
    }
}

const Function *Database::functionAt(ea_t ea) const {
    auto after = functions_.upper_bound(ea);
    if (after == functions_.begin())
        return nullptr;
    const Function &f = std::prev(after)->second;
    return ea < f.end ? &f : nullptr;
}

const std::string *Database::nameAt(ea_t ea) const {
    auto found = names_.find(ea);
    return found == names_.end() ? nullptr : &found->second;
}

void Database::indexNames() const {
    // Made at the first search for a name rather than at the load: most sessions never search.
    std::call_once(addressesMade_, [this] {
        addresses_.reserve(names_.size());
        for (const auto &[ea, text] : names_)
            addresses_.emplace(text, ea); // a name given twice keeps its lowest address
    });
}

std::optional<ea_t> Database::addressOfName(const std::string &name) const {
    indexNames();
    auto found = addresses_.find(name);
    return found == addresses_.end() ? std::nullopt : std::optional<ea_t>(found->second);
}

void Database::setName(ea_t ea, const std::string &name) {
    indexNames();
    if (auto old = names_.find(ea); old != names_.end()) {
        std::string gone = old->second;
        names_.erase(old);
        if (auto at = addresses_.find(gone); at != addresses_.end() && at->second == ea) {
            addresses_.erase(at);
            // A file may give one name to several addresses: the next one answers for it now.
            for (const auto &[other, name] : names_)
                if (name == gone) {
                    addresses_.emplace(name, other);
                    break;
                }
        }
    }
    if (name.empty())
        return;
    names_.emplace(ea, name);
    addresses_[name] = ea;
}

void Database::addSegment(LoadedSegment &s) {
    std::string what = "segment " + (s.name.empty() ? std::string("(no name)") : s.name);
    if (s.end < s.start)
        throw LoadError(what + " ends at " + hexAddress(s.end) + " before its start " + hexAddress(s.start));
    checkFits(s.end, what + " end");
    if (!segments_.empty()) {
        const segment_t &prev = segments_.back()->seg;
        // Two empty segments at one address hold no byte in common.
        if (s.start < prev.end_ea && s.start != s.end)
            throw LoadError(what + " at " + hexAddress(s.start) + " overlaps the segment at " +
                            hexAddress(prev.start_ea));
    }
    auto seg = std::make_unique<Segment>();
    seg->seg.start_ea = ea_t(s.start);
    seg->seg.end_ea = ea_t(s.end);
    seg->seg.type = s.type;
    seg->name = std::move(s.name);
    seg->cls = std::move(s.cls);
    if (s.file.size) {
        s.file.size = std::min(s.file.size, s.end - s.start);
        seg->bytes = SegmentBytes(std::move(s.file));
    } else {
        if (s.bytes.size() > s.end - s.start)
            s.bytes.resize(size_t(s.end - s.start));
        seg->bytes = SegmentBytes(std::move(s.bytes));
    }
    seg->flags = ItemFlags(s.end - s.start);
    segments_.push_back(std::move(seg));
}

long Database::find(ea_t ea) const {
    size_t last = lastHit_.load(std::memory_order_relaxed);
    if (last < segments_.size() && segments_[last]->seg.contains(ea))
        return long(last);
    auto it = std::upper_bound(segments_.begin(), segments_.end(), ea,
                               [](ea_t a, const std::unique_ptr<Segment> &s) { return a < s->seg.start_ea; });
    // Empty segments share their start with the next one: walk back to the one that holds ea.
    while (it != segments_.begin()) {
        --it;
        if ((*it)->seg.contains(ea)) {
            size_t n = size_t(it - segments_.begin());
            lastHit_.store(n, std::memory_order_relaxed);
            return long(n);
        }
        if ((*it)->seg.start_ea != (*it)->seg.end_ea)
            break;
    }
    return -1;
}

Segment *Database::segmentAt(ea_t ea) const {
    long n = find(ea);
    return n < 0 ? nullptr : segments_[size_t(n)].get();
}

long Database::indexOf(const segment_t *s) const {
    auto it = std::lower_bound(segments_.begin(), segments_.end(), s->start_ea,
                               [](const std::unique_ptr<Segment> &x, ea_t a) { return x->seg.start_ea < a; });
    // Only our own segment_t objects count, whatever a caller's copy says.
    for (; it != segments_.end() && (*it)->seg.start_ea == s->start_ea; ++it)
        if (&(*it)->seg == s)
            return long(it - segments_.begin());
    return -1;
}

uchar Database::byte(ea_t ea) const {
    const Segment *s = segmentAt(ea);
    return s ? s->bytes.at(ea - s->seg.start_ea) : 0;
}

void Database::read(void *buf, size_t size, ea_t ea) const {
    auto *out = static_cast<uint8_t *>(buf);
    while (size > 0) {
        const Segment *s = segmentAt(ea);
        if (!s) {
            // A gap: zeros up to the next segment (or the end of the request).
            size_t n = size;
            auto next = std::upper_bound(
                segments_.begin(), segments_.end(), ea,
                [](ea_t a, const std::unique_ptr<Segment> &x) { return a < x->seg.start_ea; });
            if (next != segments_.end() && (*next)->seg.start_ea - ea < n)
                n = size_t((*next)->seg.start_ea - ea);
            std::memset(out, 0, n);
            out += n, ea += ea_t(n), size -= n;
            continue;
        }
        size_t n = size_t(std::min<uint64_t>(size, s->seg.end_ea - ea));
        s->bytes.read(ea - s->seg.start_ea, out, n);
        out += n, ea += ea_t(n), size -= n;
    }
}

bool Database::isLoaded(ea_t ea) const {
    const Segment *s = segmentAt(ea);
    return s && ea - s->seg.start_ea < s->bytes.stored();
}

ea_t Database::loadedRunEnd(ea_t ea, ea_t maxea) const {
    if (ea >= maxea)
        return maxea;
    ea_t end = maxea;
    if (const Segment *s = segmentAt(ea)) {
        uint64_t loadedEnd = s->seg.start_ea + std::min<uint64_t>(s->bytes.stored(), s->seg.size());
        end = ea < loadedEnd ? ea_t(loadedEnd) : s->seg.end_ea;
    } else {
        auto next =
            std::upper_bound(segments_.begin(), segments_.end(), ea,
                             [](ea_t a, const std::unique_ptr<Segment> &x) { return a < x->seg.start_ea; });
        if (next != segments_.end())
            end = (*next)->seg.start_ea;
    }
    return std::min(end, maxea);
}

ItemClass Database::itemClass(ea_t ea) const {
    const Segment *s = segmentAt(ea);
    return s ? s->flags.at(ea - s->seg.start_ea) : ItemClass::Unknown;
}

ea_t Database::itemHead(ea_t ea) const {
    const Segment *s = segmentAt(ea);
    return s ? s->seg.start_ea + ea_t(s->flags.headOf(ea - s->seg.start_ea)) : BADADDR;
}

ea_t Database::itemEnd(ea_t ea) const {
    const Segment *s = segmentAt(ea);
    return s ? s->seg.start_ea + ea_t(s->flags.endOf(ea - s->seg.start_ea)) : ea + 1;
}

} // namespace host
