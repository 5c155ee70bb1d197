// The host heap, the growth of host vectors and printf-style formatting.
#include "sdk/memory.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>

void *qalloc_or_throw(size_t size) {
    void *p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void *qrealloc_or_throw(void *ptr, size_t size) {
    void *p = std::realloc(ptr, size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void *qalloc(size_t size) {
    return std::malloc(size ? size : 1);
}

void *qrealloc(void *alloc, size_t newsize) {
    return std::realloc(alloc, newsize ? newsize : 1);
}

void qfree(void *alloc) {
    std::free(alloc);
}

void *qvector_reserve(void *vec, void *old, size_t cnt, size_t elsize) {
    // Every qvector is laid out as its storage, its size and its capacity.
    struct Layout {
        void *array;
        size_t n;
        size_t alloc;
    };
    auto *v = static_cast<Layout *>(vec);
    if (cnt <= v->alloc && old)
        return old;
    // Grows by half again, so that appending one element at a time stays linear.
    size_t capacity = v->alloc ? v->alloc : 8;
    while (capacity < cnt)
        capacity = capacity > std::numeric_limits<size_t>::max() / 3 ? cnt : capacity + capacity / 2 + 1;
    if (elsize && capacity > std::numeric_limits<size_t>::max() / elsize)
        throw std::bad_alloc();
    void *p = qrealloc_or_throw(old, capacity * elsize);
    v->alloc = capacity;
    return p;
}

int kernel_exports::qvsnprintf(char *buffer, size_t n, const char *format, va_list va) {
    return std::vsnprintf(buffer, n, format, va);
}
