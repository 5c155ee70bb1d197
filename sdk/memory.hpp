// The host's heap and the containers built on it. Objects that cross the seam (strings the host
// fills, choosers the host deletes) are allocated here so that either side may free them.
#pragma once

#include "sdk/types.hpp"

#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

// Never returns null: throws std::bad_alloc when the memory cannot be had.
idaman THREAD_SAFE void *ida_export qalloc_or_throw(size_t size);
idaman THREAD_SAFE void *ida_export qrealloc_or_throw(void *ptr, size_t size);
// Return null when the memory cannot be had.
idaman THREAD_SAFE void *ida_export qalloc(size_t size);
idaman THREAD_SAFE void *ida_export qrealloc(void *alloc, size_t newsize);
idaman THREAD_SAFE void ida_export qfree(void *alloc);
// Grows the storage old of the qvector at vec to at least cnt elements of elsize bytes, sets the
// vector's capacity and returns the new storage; throws std::bad_alloc when it cannot be had.
idaman THREAD_SAFE void *ida_export qvector_reserve(void *vec, void *old, size_t cnt, size_t elsize);
// vsnprintf with the C library's formats; the length the whole text needs. Declared in a
// namespace: Debian's Qt, which has none, declares a C++ function of this name. The kernel's
// export is the same C symbol.
namespace kernel_exports {
idaman AS_PRINTF(3, 0) THREAD_SAFE int ida_export
    qvsnprintf(char *buffer, size_t n, const char *format, va_list va);
}

// A growable array on the host heap. Elements are moved with memcpy when the storage grows, so
// T must be trivially relocatable (every type the interface puts in one is). The kernel's
// qvector_reserve writes the capacity: the three members stay in this order.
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
            reserve(other.n);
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

    size_t size() const { return n; }
    size_t capacity() const { return alloc; }
    bool empty() const { return n == 0; }
    T *begin() { return array; }
    T *end() { return array + n; }
    const T *begin() const { return array; }
    const T *end() const { return array + n; }
    T *data() { return array; }
    const T *data() const { return array; }
    T &operator[](size_t i) { return array[i]; }
    const T &operator[](size_t i) const { return array[i]; }
    T &front() { return array[0]; }
    T &back() { return array[n - 1]; }
    const T &back() const { return array[n - 1]; }

    void reserve(size_t want) {
        if (want > alloc)
            array = static_cast<T *>(qvector_reserve(this, array, want, sizeof(T)));
    }
    void push_back(const T &v) {
        if (n == alloc) {
            T copy(v); // v may live in the storage about to move
            reserve(n + 1);
            new (array + n) T(std::move(copy));
        } else {
            new (array + n) T(v);
        }
        ++n;
    }
    void push_back(T &&v) {
        reserve(n + 1);
        new (array + n) T(std::move(v));
        ++n;
    }
    template <class... A> T &emplace_back(A &&...args) {
        reserve(n + 1);
        new (array + n) T(std::forward<A>(args)...);
        return array[n++];
    }
    T &push_back() { return emplace_back(); }
    void pop_back() { array[--n].~T(); }
    void resize(size_t count) { resize(count, T()); }
    void resize(size_t count, const T &fill) {
        if (count < n) {
            resize_less(count);
            return;
        }
        reserve(count);
        // In one pass: a store through a char element could change n, which a loop over n
        // would then read back from memory for every element.
        std::uninitialized_fill(array + n, array + count, fill);
        n = count;
    }
    // Grows or shrinks to count elements and leaves new ones as the storage has them: for
    // elements that need no construction, about to be written over.
    void resize_noinit(size_t count) {
        static_assert(std::is_trivially_constructible<T>::value && std::is_trivially_destructible<T>::value,
                      "only elements that need no construction");
        reserve(count);
        n = count;
    }
    // Drops the elements, keeps the storage.
    void clear() { resize_less(0); }
    // Drops the elements and the storage.
    void qclear() { qfree_all(); }
    void swap(qvector &r) noexcept {
        std::swap(array, r.array);
        std::swap(n, r.n);
        std::swap(alloc, r.alloc);
    }
    void insert(size_t pos, const T &v) {
        T copy(v);
        reserve(n + 1);
        std::memmove(static_cast<void *>(array + pos + 1), array + pos, (n - pos) * sizeof(T));
        new (array + pos) T(std::move(copy));
        ++n;
    }

private:
    void resize_less(size_t count) {
        while (n > count)
            array[--n].~T();
    }
    void qfree_all() {
        resize_less(0);
        qfree(array);
        array = nullptr;
        alloc = 0;
    }

    T *array = nullptr;
    size_t n = 0;
    size_t alloc = 0;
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
        body_.resize_noinit(old + n + 1);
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
    // printf-style text in place of the content (sprnt) or after it (cat_sprnt).
    AS_PRINTF(2, 0) _qstring &cat_vsprnt(const char *format, va_list va) {
        va_list again;
        va_copy(again, va);
        int add = kernel_exports::qvsnprintf(nullptr, 0, format, va);
        if (add > 0) {
            size_t old = length();
            resize(old + size_t(add));
            kernel_exports::qvsnprintf(begin() + old, size_t(add) + 1, format, again);
        }
        va_end(again);
        return *this;
    }
    AS_PRINTF(2, 0) _qstring &vsprnt(const char *format, va_list va) {
        clear();
        return cat_vsprnt(format, va);
    }
    AS_PRINTF(2, 3) _qstring &cat_sprnt(const char *format, ...) {
        va_list va;
        va_start(va, format);
        cat_vsprnt(format, va);
        va_end(va);
        return *this;
    }
    AS_PRINTF(2, 3) _qstring &sprnt(const char *format, ...) {
        va_list va;
        va_start(va, format);
        vsprnt(format, va);
        va_end(va);
        return *this;
    }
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
