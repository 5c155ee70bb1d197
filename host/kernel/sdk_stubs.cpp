// Placeholder definitions of the host interface until the kernel proper lands.
#include "sdk/sdk.hpp"

#include <cstdlib>
#include <new>

extern "C" {
// malloc(0) may return null; asking for one byte instead leaves null to mean only that memory ran
// out.
void *qalloc_or_throw(size_t size) {
    void *p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}
// A size of zero could free the block, so one byte is asked for. When this throws, the old block
// is still valid and still the caller's to free.
void *qrealloc_or_throw(void *ptr, size_t size) {
    void *p = std::realloc(ptr, size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}
// Unlike qalloc_or_throw, failure comes back as null, which the caller has to test.
void *qalloc(size_t size) {
    return std::malloc(size ? size : 1);
}
void qfree(void *ptr) {
    std::free(ptr);
}
}

// No analysis runs behind these definitions, so a caller waiting for it goes on at once.
bool auto_is_ok() {
    return true;
}
uchar get_db_byte(ea_t) {
    return 0;
}
ssize_t get_bytes(void *, ssize_t size, ea_t) {
    return size;
}
flags64_t get_flags_ex(ea_t, int) {
    return 0;
}
ea_t prev_not_tail(ea_t) {
    return BADADDR;
}
ea_t get_item_head(ea_t) {
    return BADADDR;
}
// A size of one, not zero, lets a caller that steps by item size advance.
asize_t get_item_size(ea_t) {
    return 1;
}
ssize_t get_cmt(qstring *buf, ea_t, bool) {
    buf->clear();
    return -1;
}
bool set_cmt(ea_t, const char *, bool) {
    return false;
}
// The chooser passes to this function, which deletes it though no window opens; the caller must
// not touch it afterwards.
ssize_t choose(chooser_multi_t *chooser, const sizevec_t &) {
    delete chooser;
    return chooser_base_t::NO_ATTR;
}
int msg(const char *, ...) {
    return 0;
}
int vmsg(const char *, va_list) {
    return 0;
}
size_t qstr_printf(qstring *out, const char *, ...) {
    return out->size();
}
// Nothing is appended, so the length answered is the one out already had.
size_t qstr_cat_sprnt(qstring *out, const char *, ...) {
    return out->size();
}
int get_segm_qty() {
    return 0;
}
segment_t *getnseg(int) {
    return nullptr;
}
segment_t *getseg(ea_t) {
    return nullptr;
}
ssize_t get_segm_name(qstring *, const segment_t *, int) {
    return -1;
}
ssize_t get_segm_class(qstring *, const segment_t *) {
    return -1;
}
// False tells the caller that out holds no conversion; it is not touched.
bool utf8_utf16(qwstring *, const char *, int) {
    return false;
}
bool utf16_utf8(qstring *, const wchar16_t *, int) {
    return false;
}
// Null is also what a cancelled dialog gives, so callers take their cancel path.
char *ask_file(bool, const char *, const char *, ...) {
    return nullptr;
}
int load_custom_icon(const void *, unsigned int, const char *) {
    return 0;
}
void free_custom_icon(int) {}
bool jumpto(ea_t, int, int) {
    return false;
}
ea_t get_screen_ea() {
    return BADADDR;
}
void refresh_idaview_anyway() {}
