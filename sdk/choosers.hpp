// List windows ("choosers"): the host draws the window and asks the chooser object for its
// rows on demand. The members and the virtual functions are those of the published SDK, in its
// order: the host reads the one and calls the other by position.
#pragma once

#include "sdk/memory.hpp"
#include "sdk/ui.hpp"

#include <cstring>

// Chooser flags.
constexpr uint32 CH_MODAL = 0x00000001; // choose() blocks until the window closes
constexpr uint32 CH_KEEP = 0x00000002;  // the object outlives its window (the host never deletes it)
constexpr uint32 CH_MULTI = 0x00000004; // several rows may be selected
constexpr uint32 CH_ATTRS = 0x00000020; // the host asks for row attributes

// Column width flags (or-ed into a width).
constexpr int CHCOL_PLAIN = 0x00000000;
constexpr int CHCOL_PATH = 0x00010000;
constexpr int CHCOL_HEX = 0x00020000;
constexpr int CHCOL_DEC = 0x00030000;
constexpr int CHCOL_EA = 0x00040000;
constexpr int CHCOL_FORMAT = 0x00070000;

struct chooser_item_attrs_t {
    int cb = sizeof(chooser_item_attrs_t); // the size the chooser may fill
    int flags = 0;
    bgcolor_t color = DEFCOLOR;
};

class dirtree_t;
struct chooser_stdact_desc_t;

// A chooser is allocated on the host heap (operator new below) and, unless CH_KEEP is set,
// deleted by the host through its virtual destructor after closed().
struct chooser_base_t {
protected:
    uint8 version = 3;
    uint8 reserved = 0;
    uint16 flags2;
    uint32 flags;

public:
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1; // window position, -1: host default
    int width = 0, height = 0;              // in characters
    const char *title;
    int columns;
    const int *widths;         // characters per column, with CHCOL_ flags
    const char *const *header; // column titles
    int icon = -1;             // custom icon id, -1: none

    // Results of choose().
    static constexpr ssize_t NO_SELECTION = -1;
    static constexpr ssize_t EMPTY_CHOOSER = -2;
    static constexpr ssize_t ALREADY_EXISTS = -3; // a window with this object id is open
    static constexpr ssize_t NO_ATTR = -4;

    enum { POPUP_INS, POPUP_DEL, POPUP_EDIT, POPUP_REFRESH, NSTDPOPUPS };
    qstring popup_names[NSTDPOPUPS]; // labels of the standard actions, empty: the host's own

    int deflt_col = 0;

    chooser_base_t(uint32 flags_ = 0, int columns_ = 0, const int *widths_ = nullptr,
                   const char *const *header_ = nullptr, const char *title_ = nullptr, uint16 flags2_ = 0)
        : flags2(flags2_), flags(flags_), title(title_), columns(columns_), widths(widths_), header(header_) {
    }
    virtual ~chooser_base_t() {}

    static void *operator new(size_t size) { return qalloc_or_throw(size); }
    static void operator delete(void *p) { qfree(p); }

    // What the host does when the window is gone: delete the object unless it keeps itself.
    void call_destructor() {
        if (has_widget_lifecycle())
            delete this;
    }

    virtual void *get_chooser_obj() { return this; }
    // Identity of the window: the host keeps at most one window per id. len 0: a unique object.
    virtual const void *get_obj_id(size_t *len) const {
        *len = 0;
        return nullptr;
    }

    bool is_modal() const { return (flags & CH_MODAL) != 0; }
    bool has_widget_lifecycle() const { return (flags & CH_KEEP) == 0; }
    bool is_multi() const { return (flags & CH_MULTI) != 0; }

    // False: the chooser is empty, no window opens.
    virtual bool idaapi init() { return true; }
    virtual size_t idaapi get_count() const = 0;
    // Fills one text per column (out holds columns empty strings), the row icon (-1: none) and
    // its attributes.
    virtual void idaapi get_row(qstrvec_t *out, int *out_icon, chooser_item_attrs_t *out_attrs,
                                size_t n) const = 0;
    // Address of row n, BADADDR when the row has none.
    virtual ea_t idaapi get_ea(size_t /*n*/) const { return BADADDR; }

    // Results of the editing callbacks.
    enum cbres_t { NOTHING_CHANGED, ALL_CHANGED, SELECTION_CHANGED };

    // The window is closing; the object is deleted right after unless CH_KEEP is set.
    virtual void idaapi closed() {}
};
static_assert(sizeof(chooser_base_t) == 184, "the published SDK's chooser_base_t");

// Opens a list window for the chooser; def_item identifies the rows first selected (for a
// chooser_multi_t: a sizevec_t). Not modal: 0 when the window opened (the host then owns the
// object), ALREADY_EXISTS when a window with the same object id is open (that window is
// refreshed and the new object deleted without closed()), another negative code when no window
// could be opened (the object is deleted too).
inline ssize_t choose(chooser_base_t *ch, const void *def_item) {
    return callui(ui_choose, chtype_generic, ch, def_item).ssize;
}

// Marks the open non-modal chooser with that title for a refresh: the host asks it for its row
// count again and redraws its rows. False when no such chooser is open.
inline bool refresh_chooser(const char *title) {
    return callui(ui_refresh_chooser, title).cnd;
}

// A chooser whose selection is a list of row indexes.
struct chooser_multi_t : public chooser_base_t {
    chooser_multi_t(uint32 flags_ = 0, int columns_ = 0, const int *widths_ = nullptr,
                    const char *const *header_ = nullptr, const char *title_ = nullptr, uint16 flags2_ = 0)
        : chooser_base_t(flags_ | CH_MULTI, columns_, widths_, header_, title_, flags2_) {}

    ssize_t choose(const sizevec_t &deflt = sizevec_t()) { return ::choose(this, &deflt); }

    // The rows that item_data names; here item_data is a sizevec_t of row indexes.
    virtual void idaapi get_item_index(sizevec_t *sel, const void *item_data) const newapi {
        *sel = *static_cast<const sizevec_t *>(item_data);
    }
    virtual cbres_t idaapi ins(sizevec_t * /*sel*/) newapi { return NOTHING_CHANGED; }
    virtual cbres_t idaapi del(sizevec_t * /*sel*/) newapi { return NOTHING_CHANGED; }
    virtual cbres_t idaapi edit(sizevec_t * /*sel*/) newapi { return NOTHING_CHANGED; }
    // Enter or double-click on the selection; by default the host jumps to the first row's address.
    virtual cbres_t idaapi enter(sizevec_t *sel) newapi {
        return cbres_t(callui(ui_chooser_default_enter, this, sel).i);
    }
    virtual cbres_t idaapi refresh(sizevec_t * /*sel*/) newapi { return ALL_CHANGED; }
    virtual void idaapi select(const sizevec_t & /*sel*/) const newapi {}
    // Tree views, diffing and custom standard actions: this host offers none of them.
    virtual dirtree_t *idaapi get_dirtree() newapi { return nullptr; }
    virtual inode_t idaapi index_to_inode(size_t /*n*/) const newapi { return inode_t(BADADDR); }
    virtual diffpos_t idaapi index_to_diffpos(size_t /*n*/) const newapi { return diffpos_t(-1); }
    virtual bool idaapi get_stdact_descs(chooser_stdact_desc_t * /*descs*/[NSTDPOPUPS]) newapi {
        return false;
    }
    virtual bool idaapi do_lazy_load_dir(dirtree_t * /*dt*/, const qstring & /*dir_path*/) newapi {
        return false;
    }
    virtual size_t idaapi inode_to_index(inode_t /*inode*/) const newapi { return size_t(-1); }
};
