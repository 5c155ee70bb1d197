// Bytes, item flags and comments of the open database.
#pragma once

#include "sdk/memory.hpp"

// Item class bits of the flags.
constexpr flags64_t MS_CLS = 0x600;
constexpr flags64_t FF_UNK = 0x000;  // unexplored
constexpr flags64_t FF_TAIL = 0x200; // inside an item, not its first byte
constexpr flags64_t FF_DATA = 0x400; // first byte of a data item
constexpr flags64_t FF_CODE = 0x600; // first byte of an instruction
constexpr flags64_t FF_IVL = 0x100;  // the address holds a byte value
constexpr flags64_t MS_VAL = 0xFF;   // the byte value itself

inline constexpr bool is_tail(flags64_t f) {
    return (f & MS_CLS) == FF_TAIL;
}
inline constexpr bool is_code(flags64_t f) {
    return (f & MS_CLS) == FF_CODE;
}
inline constexpr bool is_data(flags64_t f) {
    return (f & MS_CLS) == FF_DATA;
}
inline constexpr bool is_unknown(flags64_t f) {
    return (f & MS_CLS) == FF_UNK;
}

// The byte stored at the address; 0 where the database holds none. Constant time, no lock.
idaman uchar ida_export get_db_byte(ea_t ea);
// Fills buf with the bytes that get_db_byte gives for ea .. ea + size - 1; returns size.
// gmb_flags and mask: GMB_READALL or 0 (every byte is read) and null (none is marked).
constexpr int GMB_READALL = 0x01;
idaman ssize_t ida_export get_bytes(void *buf, ssize_t size, ea_t ea, int gmb_flags = 0,
                                    void *mask = nullptr);

// True when the database holds a byte for the address (false for uninitialised data such as a
// BSS section, and outside every segment).
idaman bool ida_export is_loaded(ea_t ea);

// find_byte: the first address of [sEA, sEA + size) that holds value, or with BIN_SEARCH_INITED
// the first one that is loaded, whatever its value; BADADDR when there is none.
constexpr int BIN_SEARCH_INITED = 0x04;
idaman ea_t ida_export find_byte(ea_t sEA, asize_t size, uchar value, int bin_search_flags);
inline ea_t next_inited(ea_t ea, ea_t maxea) {
    if (ea >= maxea)
        return BADADDR;
    ++ea;
    return find_byte(ea, maxea - ea, 0, BIN_SEARCH_INITED);
}

// Flags of the address; 0 outside every segment. FF_IVL is set where is_loaded is true; the byte
// value (MS_VAL) is there only when how asks for it.
constexpr int GFE_VALUE = 0x0001;     // with the byte value
constexpr int GFE_IDB_VALUE = 0x0002; // with the byte value the database holds
idaman flags64_t ida_export get_flags_ex(ea_t ea, int how);
inline flags64_t get_flags(ea_t ea) {
    return get_flags_ex(ea, 0);
}
inline flags64_t get_full_flags(ea_t ea) {
    return get_flags_ex(ea, GFE_VALUE);
}
// The head of the item that holds ea (ea itself when it is no tail); BADADDR outside the database.
idaman ea_t ida_export prev_not_tail(ea_t ea);
inline ea_t get_item_head(ea_t ea) {
    return is_tail(get_flags(ea)) ? prev_not_tail(ea) : ea;
}
// The end of the item that holds ea (ea + 1 for an unexplored byte).
idaman ea_t ida_export get_item_end(ea_t ea);
inline asize_t get_item_size(ea_t ea) {
    return get_item_end(ea) - ea;
}

// Comments: regular (rptble false) and repeatable (rptble true), one of each per address.
// get_cmt fills buf (emptied first) and returns its length, or -1 when there is no comment.
idaman ssize_t ida_export get_cmt(qstring *buf, ea_t ea, bool rptble);
// Stores the text as the comment of the address (an empty text removes it); false outside
// the database.
idaman bool ida_export set_cmt(ea_t ea, const char *comm, bool rptble);
