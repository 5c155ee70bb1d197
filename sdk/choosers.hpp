// List windows ("choosers"): the host draws the window and asks the chooser object for its
// rows on demand.
#pragma once

#include "sdk/memory.hpp"

// Chooser flags.
constexpr uint32 CH_MODAL = 0x01; // choose() blocks until the window closes
constexpr uint32 CH_KEEP = 0x02;  // the object outlives its window (the host never deletes it)
constexpr uint32 CH_MULTI = 0x04; // several rows may be selected
constexpr uint32 CH_NOIDB = 0x08; // not bound to the database

// Column width flags (or-ed into a width).
constexpr int CHCOL_PLAIN = 0x00000000;
constexpr int CHCOL_HEX = 0x00010000;
constexpr int CHCOL_DEC = 0x00020000;
constexpr int CHCOL_FORMAT = 0x00070000;

struct chooser_item_attrs_t {
    int flags = 0;
    uint32 color = 0xFFFFFFFF; // background, 0xFFFFFFFF: default
};

// A chooser is allocated on the host heap (operator new below) and, unless CH_KEEP is set,
// deleted by the host through its virtual destructor after closed().
class chooser_base_t {
public:
    // Results of choose().
    static constexpr ssize_t NO_SELECTION = -1;
    static constexpr ssize_t EMPTY_CHOOSER = -2;
    static constexpr ssize_t ALREADY_EXISTS = -3; // a window with this object id is open
    static constexpr ssize_t NO_ATTR = -4;

    // Results of the editing callbacks.
    enum cbres_t { NOTHING_CHANGED, ALL_CHANGED, SELECTION_CHANGED };

    uint32 flags;
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1; // window position, -1: host default
    int columns;
    const int *widths;         // characters per column, with CHCOL_ flags
    const char *const *header; // column titles
    const char *title;
    int icon = -1; // custom icon id, -1: none
    int deflt_col = 0;

    chooser_base_t(uint32 flags_, int columns_, const int *widths_, const char *const *header_,
                   const char *title_)
        : flags(flags_), columns(columns_), widths(widths_), header(header_), title(title_) {}
    virtual ~chooser_base_t() = default;

    // Identity of the window: the host keeps at most one window per id.
    virtual const void *get_obj_id(size_t *len) const {
        *len = title ? std::strlen(title) : 0;
        return title;
    }
    virtual size_t get_count() const = 0;
    // Fills one text per column (cols holds columns empty strings), the row icon (-1: none)
    // and its attributes.
    virtual void get_row(qstrvec_t *cols, int *icon_, chooser_item_attrs_t *attrs, size_t n) const = 0;
    // Address of row n, BADADDR when the row has none.
    virtual ea_t get_ea(size_t /*n*/) const { return BADADDR; }
    // The window is closing; the object is deleted right after unless CH_KEEP is set.
    virtual void closed() {}

    bool is_multi() const { return (flags & CH_MULTI) != 0; }

    static void *operator new(size_t size) { return qalloc_or_throw(size); }
    static void operator delete(void *p) { qfree(p); }
};

// A chooser whose selection is a list of row indexes.
class chooser_multi_t : public chooser_base_t {
public:
    chooser_multi_t(uint32 flags_, int columns_, const int *widths_, const char *const *header_,
                    const char *title_)
        : chooser_base_t(flags_ | CH_MULTI, columns_, widths_, header_, title_) {}

    // Enter or double-click on the selection.
    virtual cbres_t enter(sizevec_t * /*sel*/) { return NOTHING_CHANGED; }
    virtual cbres_t ins(sizevec_t * /*sel*/) { return NOTHING_CHANGED; }
    virtual cbres_t del(sizevec_t * /*sel*/) { return NOTHING_CHANGED; }
    virtual cbres_t edit(sizevec_t * /*sel*/) { return NOTHING_CHANGED; }
    virtual cbres_t refresh(sizevec_t * /*sel*/) { return NOTHING_CHANGED; }
};

// Opens a list window for the chooser. Not modal: returns 0 when the window opened (the host
// then owns the object), ALREADY_EXISTS when a window with the same object id is open (that
// window is refreshed and the new object deleted without closed()), another negative code when
// no window could be opened (the object is deleted too).
HOST_API ssize_t choose(chooser_multi_t *chooser, const sizevec_t &deflt);
