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

// A segment: [start_ea, end_ea). The host owns every segment_t; its address identifies the
// segment for as long as the database is open.
struct segment_t {
    ea_t start_ea = 0;
    ea_t end_ea = 0;
    uchar type = SEG_NORM;

    asize_t size() const { return end_ea - start_ea; }
    bool contains(ea_t ea) const { return start_ea <= ea && ea < end_ea; }
};

HOST_API int get_segm_qty();
// Segment by index, 0 .. get_segm_qty() - 1 in address order; null outside that range.
HOST_API segment_t *getnseg(int n);
// The segment that holds the address, or null.
HOST_API segment_t *getseg(ea_t ea);
// Name and class into out (emptied first, may stay empty); return their length, -1 for a null
// segment. flags: 0.
HOST_API ssize_t get_segm_name(qstring *out, const segment_t *s, int flags = 0);
HOST_API ssize_t get_segm_class(qstring *out, const segment_t *s);
