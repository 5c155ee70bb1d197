// What a database keeps by address (names, functions): one sorted array rather than a tree, since
// a file may name a million functions, and a tree node each costs twice the memory and an
// allocation of its own. Reads like a std::map keyed by address; values given in rising address
// order go in at the end, and one in the middle moves those after it, which a person's rename
// can afford.
#pragma once

#include "sdk/types.hpp"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

namespace host {

template <class Value> class AddressMap {
public:
    using value_type = std::pair<ea_t, Value>;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using iterator = const_iterator;

    AddressMap() = default;
    // The first value given for an address is kept.
    AddressMap(std::initializer_list<value_type> values) {
        for (const value_type &v : values)
            emplace(v.first, v.second);
    }

    const_iterator begin() const { return values_.begin(); }
    const_iterator end() const { return values_.end(); }
    size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }

    const_iterator lower_bound(ea_t ea) const {
        return std::lower_bound(values_.begin(), values_.end(), ea,
                                [](const value_type &v, ea_t a) { return v.first < a; });
    }
    const_iterator upper_bound(ea_t ea) const {
        return std::upper_bound(values_.begin(), values_.end(), ea,
                                [](ea_t a, const value_type &v) { return a < v.first; });
    }
    const_iterator find(ea_t ea) const {
        const_iterator at = lower_bound(ea);
        return at != end() && at->first == ea ? at : end();
    }
    size_t count(ea_t ea) const { return find(ea) != end() ? 1 : 0; }
    const Value &at(ea_t ea) const {
        const_iterator found = find(ea);
        if (found == end())
            throw std::out_of_range("no value at this address");
        return found->second;
    }

    void reserve(size_t n) { values_.reserve(n); }
    // Gives ea the value unless it has one; the bool is false when it had.
    std::pair<const_iterator, bool> emplace(ea_t ea, Value value) {
        if (values_.empty() || values_.back().first < ea) {
            values_.emplace_back(ea, std::move(value));
            return {std::prev(values_.end()), true};
        }
        const_iterator at = lower_bound(ea);
        if (at != end() && at->first == ea)
            return {at, false};
        return {values_.emplace(at, ea, std::move(value)), true};
    }
    void erase(const_iterator at) { values_.erase(at); }

    friend bool operator==(const AddressMap &a, const AddressMap &b) { return a.values_ == b.values_; }
    friend bool operator!=(const AddressMap &a, const AddressMap &b) { return !(a == b); }

private:
    std::vector<value_type> values_;
};

} // namespace host
