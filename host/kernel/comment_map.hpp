// Texts by address, as the database keeps its comments: runs of a few hundred entries sorted by
// address, each run with its texts packed one after another. A run that marks a hundred thousand
// items then makes no allocation of its own for each, and the marks, which come in address
// order, go in at the end. A change in the middle moves no more than one run's entries.
#pragma once

#include "sdk/types.hpp"

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

class CommentMap {
    struct Entry {
        ea_t ea;
        size_t at, size; // of its text in the run's texts
    };
    struct Run {
        std::vector<Entry> entries; // by address, never empty
        std::string texts;
        size_t unused = 0; // bytes of texts that no entry holds any more
        std::string_view text(const Entry &e) const { return {texts.data() + e.at, e.size}; }
    };

public:
    // A text stays valid until the map changes.
    struct Comment {
        ea_t ea;
        std::string_view text;
    };

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Comment;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Comment;

        struct Arrow {
            Comment comment;
            const Comment *operator->() const { return &comment; }
        };

        const_iterator() = default;
        Comment operator*() const {
            const Run &run = (*runs_)[run_];
            const Entry &e = run.entries[at_];
            return {e.ea, run.text(e)};
        }
        Arrow operator->() const { return {**this}; }
        const_iterator &operator++() {
            if (++at_ == (*runs_)[run_].entries.size())
                ++run_, at_ = 0;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b) {
            return a.run_ == b.run_ && a.at_ == b.at_;
        }
        friend bool operator!=(const const_iterator &a, const const_iterator &b) { return !(a == b); }

    private:
        friend class CommentMap;
        const_iterator(const std::vector<Run> *runs, size_t run, size_t at)
            : runs_(runs), run_(run), at_(at) {}
        const std::vector<Run> *runs_ = nullptr;
        size_t run_ = 0, at_ = 0;
    };
    using iterator = const_iterator;
    using value_type = Comment;

    CommentMap() = default;
    // The last text given for an address is kept.
    CommentMap(std::initializer_list<std::pair<ea_t, std::string_view>> texts);

    const_iterator begin() const { return {&runs_, 0, 0}; }
    const_iterator end() const { return {&runs_, runs_.size(), 0}; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // The first entry at or after ea.
    const_iterator lower_bound(ea_t ea) const;
    const_iterator find(ea_t ea) const;
    size_t count(ea_t ea) const { return find(ea) != end() ? 1 : 0; }
    // The text at ea; throws std::out_of_range when there is none.
    std::string_view at(ea_t ea) const;

    // Gives ea the text, in place of one it had. An empty text is kept as one: the database's
    // comments never hold one (a change to "" erases), a list of changes does for a removal.
    void set(ea_t ea, std::string_view text);
    // Takes away the text at ea, when there is one.
    void erase(ea_t ea);
    void clear();

    friend bool operator==(const CommentMap &a, const CommentMap &b);
    friend bool operator!=(const CommentMap &a, const CommentMap &b) { return !(a == b); }

private:
    // A run holds at most this many entries: one that grows past it is split in two.
    static constexpr size_t kRunEntries = 1024;

    // The run that holds ea or would: the first whose last address is at or past it; runs_.size()
    // when ea lies past them all.
    size_t runFor(ea_t ea) const;
    void replace(Run &run, Entry &e, std::string_view text);
    void insert(size_t run, size_t at, ea_t ea, std::string_view text);
    // Packs the run's texts again once most of them are ones no entry holds.
    static void tidy(Run &run);
    static void pack(Run &run);

    std::vector<Run> runs_;
    size_t size_ = 0;
};

} // namespace host
