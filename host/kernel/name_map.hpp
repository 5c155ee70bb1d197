// The names of a database by address: one sorted array rather than a tree, since a file may
// name a million functions and a tree node per name costs twice the memory and a fresh
// allocation each. Reads like a std::map<ea_t, std::string>; an insertion in the middle moves
// the names after it, which a person's rename can afford.
#pragma once

#include "sdk/types.hpp"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace host {

class NameMap {
public:
    using value_type = std::pair<ea_t, std::string>;
    using const_iterator = std::vector<value_type>::const_iterator;
    using iterator = const_iterator;

    NameMap() = default;
    // Sorted here; the first name given for an address is kept.
    NameMap(std::initializer_list<value_type> names) {
        for (const value_type &n : names)
            insert(n.first, n.second);
    }

    const_iterator begin() const { return names_.begin(); }
    const_iterator end() const { return names_.end(); }
    size_t size() const { return names_.size(); }
    bool empty() const { return names_.empty(); }

    const_iterator lower_bound(ea_t ea) const {
        return std::lower_bound(names_.begin(), names_.end(), ea,
                                [](const value_type &n, ea_t a) { return n.first < a; });
    }
    const_iterator find(ea_t ea) const {
        const_iterator at = lower_bound(ea);
        return at != end() && at->first == ea ? at : end();
    }
    size_t count(ea_t ea) const { return find(ea) != end() ? 1 : 0; }

    void reserve(size_t n) { names_.reserve(n); }
    // For names given in rising address order: the caller sees to that.
    void append(ea_t ea, std::string name) { names_.emplace_back(ea, std::move(name)); }
    // Gives ea the name unless it has one; false when it had.
    bool insert(ea_t ea, std::string name) {
        const_iterator at = lower_bound(ea);
        if (at != end() && at->first == ea)
            return false;
        names_.emplace(at, ea, std::move(name));
        return true;
    }
    void erase(const_iterator at) { names_.erase(at); }

    friend bool operator==(const NameMap &a, const NameMap &b) { return a.names_ == b.names_; }
    friend bool operator!=(const NameMap &a, const NameMap &b) { return !(a == b); }

private:
    std::vector<value_type> names_;
};

} // namespace host
