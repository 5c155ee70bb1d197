// The host heap and printf-style host strings.
#include "sdk/memory.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

extern "C" {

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

void qfree(void *ptr) {
    std::free(ptr);
}
}

namespace {

size_t appendFormatted(qstring *out, const char *format, va_list va) {
    va_list again;
    va_copy(again, va);
    int n = std::vsnprintf(nullptr, 0, format, va);
    if (n > 0) {
        size_t old = out->size();
        out->resize(old + size_t(n));
        std::vsnprintf(out->begin() + old, size_t(n) + 1, format, again);
    }
    va_end(again);
    return out->size();
}

} // namespace

size_t qstr_printf(qstring *out, const char *format, ...) {
    out->clear();
    va_list va;
    va_start(va, format);
    size_t n = appendFormatted(out, format, va);
    va_end(va);
    return n;
}

size_t qstr_cat_sprnt(qstring *out, const char *format, ...) {
    va_list va;
    va_start(va, format);
    size_t n = appendFormatted(out, format, va);
    va_end(va);
    return n;
}
