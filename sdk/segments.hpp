// Segments of the open database.
#pragma once

#include "sdk/memory.hpp"

// Segment type codes.
constexpr uchar SEG_NORM = 0;    // no assumptions
constexpr uchar SEG_XTRN = 1;    // external definitions
constexpr uchar SEG_CODE = 2;    // code
constexpr uchar SEG_DATA = 3;    // data
constexpr uchar SEG_IMP = 4;     // implementation
constexpr uchar SEG_GRP = 6;     // group of segments
constexpr uchar SEG_NULL = 7;    // zero-length segment
constexpr uchar SEG_UNDF = 8;    // undefined type
constexpr uchar SEG_BSS = 9;     // uninitialised data
constexpr uchar SEG_ABSSYM = 10; // absolute symbols
constexpr uchar SEG_COMM = 11;   // communal definitions
constexpr uchar SEG_IMEM = 12;   // internal processor memory

// An address range [start_ea, end_ea).
struct range_t {
    ea_t start_ea;
    ea_t end_ea;
    range_t(ea_t ea1 = 0, ea_t ea2 = 0) : start_ea(ea1), end_ea(ea2) {}

    asize_t size() const { return end_ea - start_ea; }
    bool contains(ea_t ea) const { return start_ea <= ea && ea < end_ea; }
};

constexpr int SREG_NUM = 16; // segment registers with a default value per segment

// A segment, laid out as the published SDK lays it out (the plug-in reads type by its offset).
// The host owns every segment_t. A pointer to one is the caller's only while it holds the
// user-interface thread: once the host's events run, the segments may change or move. Name and
// class are the host's to keep: read them with get_segm_name/get_segm_class.
class segment_t : public range_t {
public:
    uval_t name = 0;
    uval_t sclass = 0;
    uval_t orgbase = 0;
    uchar align = 0;
    uchar comb = 0;
    uchar perm = 0;
    uchar bitness = 0;
    ushort flags = 0;
    sel_t sel = 0;
    sel_t defsr[SREG_NUM] = {};
    uchar type = SEG_NORM;
    bgcolor_t color = DEFCOLOR;
};
#ifdef __EA64__
static_assert(sizeof(segment_t) == 192, "the published SDK's segment_t");
#endif

idaman int ida_export get_segm_qty(void);
// Segment by index, 0 .. get_segm_qty() - 1 in address order; null outside that range.
idaman segment_t *ida_export getnseg(int n);
// The segment that holds the address, or null.
idaman segment_t *ida_export getseg(ea_t ea);
// Name and class into buf (emptied first, may stay empty); return their length, -1 for a null
// segment. flags: 0.
idaman ssize_t ida_export get_segm_name(qstring *buf, const segment_t *s, int flags = 0);
idaman ssize_t ida_export get_segm_class(qstring *buf, const segment_t *s);
