/*
 * Keeps texts by address in a sorted list of sorted runs. A lookup is two binary searches, one for
 * the run and one for the entry in it; both rely on no run being empty and on each run ending
 * below the start of the next. Replaced and erased texts leave unused bytes behind, which are
 * counted per run until tidy finds enough of them to pack the run.
 */
#include "host/kernel/comment_map.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace host {

namespace {

// Texts this short are left where they are, whatever of them is unused.
constexpr size_t kTidyBytes = 4096;

} // namespace

CommentMap::CommentMap(std::initializer_list<std::pair<ea_t, std::string_view>> texts) {
    for (const auto &[ea, text] : texts)
        set(ea, text);
}

size_t CommentMap::runFor(ea_t ea) const {
    // With runs ending at 0x20 and 0x50, address 0x30 gives run 1, even when that run starts at
    // 0x40.
    return size_t(std::partition_point(runs_.begin(), runs_.end(),
                                       [ea](const Run &r) { return r.entries.back().ea < ea; }) -
                  runs_.begin());
}

CommentMap::const_iterator CommentMap::lower_bound(ea_t ea) const {
    size_t run = runFor(ea);
    if (run == runs_.size())
        return end();
    const std::vector<Entry> &entries = runs_[run].entries;
    auto at =
        std::partition_point(entries.begin(), entries.end(), [ea](const Entry &e) { return e.ea < ea; });
    // The chosen run ends at or past ea, so the search stops on an entry and the iterator can be
    // dereferenced.
    return {&runs_, run, size_t(at - entries.begin())};
}

CommentMap::const_iterator CommentMap::find(ea_t ea) const {
    // Past the last address (as for each new mark of a run, in address order) there is none.
    if (runs_.empty() || runs_.back().entries.back().ea < ea)
        return end();
    const_iterator at = lower_bound(ea);
    return at != end() && (*at).ea == ea ? at : end();
}

std::string_view CommentMap::at(ea_t ea) const {
    const_iterator found = find(ea);
    if (found == end())
        throw std::out_of_range("no comment at this address");
    return (*found).text;
}

void CommentMap::set(ea_t ea, std::string_view text) {
    if (runs_.empty() || runs_.back().entries.back().ea < ea) {
        if (runs_.empty()) {
            runs_.emplace_back();
        } else if (runs_.back().entries.size() >= kRunEntries) {
            // Filled in address order: the next run takes as much, with room for it made once.
            size_t texts = runs_.back().texts.size() - runs_.back().unused;
            runs_.emplace_back();
            runs_.back().entries.reserve(kRunEntries);
            runs_.back().texts.reserve(texts);
        }
        Run &last = runs_.back();
        last.entries.push_back({ea, last.texts.size(), text.size()});
        last.texts.append(text.data(), text.size());
        ++size_;
        return;
    }
    size_t run = runFor(ea);
    std::vector<Entry> &entries = runs_[run].entries;
    auto at =
        std::partition_point(entries.begin(), entries.end(), [ea](const Entry &e) { return e.ea < ea; });
    if (at != entries.end() && at->ea == ea)
        replace(runs_[run], *at, text);
    else
        insert(run, size_t(at - entries.begin()), ea, text);
}

void CommentMap::replace(Run &run, Entry &e, std::string_view text) {
    if (text.size() <= e.size) {
        std::memmove(run.texts.data() + e.at, text.data(), text.size()); // text may be the old one
        // A 10-byte text replaced by one of 4 keeps its place and adds 6 unused bytes.
        run.unused += e.size - text.size();
        e.size = text.size();
    } else {
        size_t at = run.texts.size();
        run.texts.append(text.data(), text.size());
        run.unused += e.size;
        e.at = at;
        e.size = text.size();
    }
    tidy(run);
}

void CommentMap::insert(size_t run, size_t at, ea_t ea, std::string_view text) {
    Run &into = runs_[run];
    into.entries.insert(into.entries.begin() + long(at), {ea, into.texts.size(), text.size()});
    into.texts.append(text.data(), text.size());
    ++size_;
    if (into.entries.size() <= kRunEntries)
        return;
    // Split in halves, each with its own texts.
    Run second;
    // The split comes at 1025 entries: 512 stay and 513 move to the second run.
    size_t half = into.entries.size() / 2;
    second.entries.assign(into.entries.begin() + long(half), into.entries.end());
    for (Entry &e : second.entries) {
        size_t from = e.at;
        e.at = second.texts.size();
        second.texts.append(into.texts, from, e.size);
    }
    into.entries.resize(half);
    // The texts that moved are still in this run and not counted as unused. Packing drops them,
    // since it copies only what the remaining entries hold.
    pack(into);
    // This may move every run in memory, so it comes last: the reference into is not valid after
    // it.
    runs_.insert(runs_.begin() + long(run) + 1, std::move(second));
}

void CommentMap::erase(ea_t ea) {
    if (runs_.empty() || runs_.back().entries.back().ea < ea)
        return;
    size_t run = runFor(ea);
    Run &from = runs_[run];
    auto at = std::partition_point(from.entries.begin(), from.entries.end(),
                                   [ea](const Entry &e) { return e.ea < ea; });
    if (at == from.entries.end() || at->ea != ea)
        return;
    from.unused += at->size;
    from.entries.erase(at);
    --size_;
    // An emptied run has to go, because runFor and the iterators read an entry of each run without
    // checking.
    if (from.entries.empty())
        runs_.erase(runs_.begin() + long(run));
    else
        tidy(from);
}

void CommentMap::clear() {
    runs_.clear();
    size_ = 0;
}

void CommentMap::tidy(Run &run) {
    // At 4096 bytes, 2048 unused ones are left alone and 2049 cause a pack.
    if (run.texts.size() >= kTidyBytes && run.unused > run.texts.size() / 2)
        pack(run);
}

void CommentMap::pack(Run &run) {
    std::string texts;
    texts.reserve(run.texts.size() - run.unused);
    for (Entry &e : run.entries) {
        // The old offset is read before the new one overwrites it. Texts come out in address
        // order, whatever order they were added in.
        size_t from = e.at;
        e.at = texts.size();
        texts.append(run.texts, from, e.size);
    }
    run.texts = std::move(texts);
    run.unused = 0;
}

bool operator==(const CommentMap &a, const CommentMap &b) {
    if (a.size() != b.size())
        return false;
    // Equal maps may be divided into runs differently, so entries are compared through iterators.
    // The sizes match, so checking x for the end covers y.
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
        CommentMap::Comment p = *x, q = *y;
        if (p.ea != q.ea || p.text != q.text)
            return false;
    }
    return true;
}

} // namespace host
