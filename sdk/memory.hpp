// The host's heap and the containers built on it. Objects that cross the seam (strings the host
// fills, choosers the host deletes) are allocated here so that either side may free them.
#pragma once

#include "sdk/types.hpp"

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

extern "C" {
// Never returns null: throws std::bad_alloc when the memory cannot be had.
HOST_API void *qalloc_or_throw(size_t size);
HOST_API void *qrealloc_or_throw(void *ptr, size_t size);
// Returns null when the memory cannot be had.
HOST_API void *qalloc(size_t size);
HOST_API void qfree(void *ptr);
}

// A growable array on the host heap. Elements are moved with memcpy when the storage grows, so
// T must be trivially relocatable (every type the interface puts in one is).
template <class T> class qvector {
public:
    using value_type = T;
    using iterator = T *;
    using const_iterator = const T *;

    qvector() = default;
    qvector(const qvector &other) { *this = other; }
    qvector(qvector &&other) noexcept { swap(other); }
    ~qvector() { qfree_all(); }

    qvector &operator=(const qvector &other) {
        if (this != &other) {
            clear();
            reserve(other.n_);
            for (const T &v : other)
                push_back(v);
        }
        return *this;
    }
    qvector &operator=(qvector &&other) noexcept {
        if (this != &other) {
            qfree_all();
            swap(other);
        }
        return *this;
    }

    size_t size() const { return n_; }
    size_t capacity() const { return cap_; }
    bool empty() const { return n_ == 0; }
    T *begin() { return a_; }
    T *end() { return a_ + n_; }
    const T *begin() const { return a_; }
    const T *end() const { return a_ + n_; }
    T *data() { return a_; }
    const T *data() const { return a_; }
    T &operator[](size_t i) { return a_[i]; }
    const T &operator[](size_t i) const { return a_[i]; }
    T &front() { return a_[0]; }
    T &back() { return a_[n_ - 1]; }
    const T &back() const { return a_[n_ - 1]; }

    void reserve(size_t want) {
        if (want <= cap_)
            return;
        size_t cap = cap_ ? cap_ : 8;
        while (cap < want)
            cap += cap / 2 + 1;
        a_ = static_cast<T *>(qrealloc_or_throw(a_, cap * sizeof(T)));
        cap_ = cap;
    }
    void push_back(const T &v) {
        if (n_ == cap_) {
            T copy(v); // v may live in the storage about to move
            reserve(n_ + 1);
            new (a_ + n_) T(std::move(copy));
        } else {
            new (a_ + n_) T(v);
        }
        ++n_;
    }
    void push_back(T &&v) {
        reserve(n_ + 1);
        new (a_ + n_) T(std::move(v));
        ++n_;
    }
    template <class... A> T &emplace_back(A &&...args) {
        reserve(n_ + 1);
        new (a_ + n_) T(std::forward<A>(args)...);
        return a_[n_++];
    }
    T &push_back() { return emplace_back(); }
    void pop_back() { a_[--n_].~T(); }
    void resize(size_t n) { resize(n, T()); }
    void resize(size_t n, const T &fill) {
        if (n < n_) {
            truncate(n);
            return;
        }
        reserve(n);
        while (n_ < n)
            new (a_ + n_++) T(fill);
    }
    // Drops the elements, keeps the storage.
    void clear() { truncate(0); }
    // Drops the elements and the storage.
    void qclear() { qfree_all(); }
    void swap(qvector &r) noexcept {
        std::swap(a_, r.a_);
        std::swap(n_, r.n_);
        std::swap(cap_, r.cap_);
    }
    void insert(size_t pos, const T &v) {
        T copy(v);
        reserve(n_ + 1);
        std::memmove(static_cast<void *>(a_ + pos + 1), a_ + pos, (n_ - pos) * sizeof(T));
        new (a_ + pos) T(std::move(copy));
        ++n_;
    }

private:
    void truncate(size_t n) {
        while (n_ > n)
            a_[--n_].~T();
    }
    void qfree_all() {
        truncate(0);
        qfree(a_);
        a_ = nullptr;
        cap_ = 0;
    }

    T *a_ = nullptr;
    size_t n_ = 0;
    size_t cap_ = 0;
};

// A zero-terminated string on the host heap; size() excludes the terminator.
template <class C> class _qstring {
public:
    _qstring() = default;
    _qstring(const C *s) { assign(s); }
    _qstring(const C *s, size_t n) { assign(s, n); }
    _qstring(const _qstring &o) { assign(o.c_str(), o.size()); }
    _qstring(_qstring &&o) noexcept : body_(std::move(o.body_)) {}
    _qstring &operator=(const _qstring &o) {
        if (this != &o)
            assign(o.c_str(), o.size());
        return *this;
    }
    _qstring &operator=(_qstring &&o) noexcept {
        body_ = std::move(o.body_);
        return *this;
    }
    _qstring &operator=(const C *s) {
        assign(s);
        return *this;
    }

    size_t length() const { return body_.empty() ? 0 : body_.size() - 1; }
    size_t size() const { return length(); }
    bool empty() const { return length() == 0; }
    const C *c_str() const {
        static const C nothing[1] = {0};
        return body_.empty() ? nothing : body_.data();
    }
    C *begin() { return body_.data(); }
    C *end() { return body_.data() + length(); }
    const C *begin() const { return c_str(); }
    const C *end() const { return c_str() + length(); }
    C &operator[](size_t i) { return body_[i]; }
    const C &operator[](size_t i) const { return body_[i]; }
    C last() const { return empty() ? C(0) : body_[length() - 1]; }

    void clear() { body_.clear(); }
    void qclear() { body_.qclear(); }
    void reserve(size_t n) { body_.reserve(n + 1); }
    void resize(size_t n, C fill = C(0)) {
        body_.resize(length());
        body_.resize(n, fill);
        body_.push_back(C(0));
    }
    void assign(const C *s) { assign(s, s ? len(s) : 0); }
    void assign(const C *s, size_t n) {
        body_.clear();
        append(s, n);
    }
    _qstring &append(C c) { return append(&c, 1); }
    _qstring &append(const C *s) { return append(s, s ? len(s) : 0); }
    _qstring &append(const C *s, size_t n) {
        size_t old = length();
        body_.reserve(old + n + 1);
        body_.resize(old + n + 1);
        if (n)
            std::memmove(body_.data() + old, s, n * sizeof(C));
        body_[old + n] = C(0);
        return *this;
    }
    _qstring &append(const _qstring &o) { return append(o.c_str(), o.size()); }
    _qstring &operator+=(C c) { return append(c); }
    _qstring &operator+=(const C *s) { return append(s); }
    _qstring &operator+=(const _qstring &o) { return append(o); }
    bool operator==(const _qstring &o) const {
        return size() == o.size() && std::memcmp(c_str(), o.c_str(), size() * sizeof(C)) == 0;
    }
    bool operator!=(const _qstring &o) const { return !(*this == o); }
    // Searches for s from position start; returns npos when it is not there.
    size_t find(const C *s, size_t start = 0) const {
        size_t n = len(s), l = length();
        for (size_t i = start; n <= l && i + n <= l; ++i)
            if (std::memcmp(c_str() + i, s, n * sizeof(C)) == 0)
                return i;
        return npos;
    }
    static constexpr size_t npos = size_t(-1);

private:
    static size_t len(const C *s) {
        size_t n = 0;
        while (s[n])
            ++n;
        return n;
    }
    qvector<C> body_;
};

using qstring = _qstring<char>;
using qwstring = _qstring<wchar16_t>;
using qstrvec_t = qvector<qstring>;
using sizevec_t = qvector<size_t>;

// Replaces (qstr_printf) or extends (qstr_cat_sprnt) a host string with printf-style text;
// both return the new length.
HOST_API size_t qstr_printf(qstring *out, const char *format, ...) __attribute__((format(printf, 2, 3)));
HOST_API size_t qstr_cat_sprnt(qstring *out, const char *format, ...) __attribute__((format(printf, 2, 3)));
