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

inline bool is_tail(flags64_t f) {
    return (f & MS_CLS) == FF_TAIL;
}
inline bool is_code(flags64_t f) {
    return (f & MS_CLS) == FF_CODE;
}
inline bool is_data(flags64_t f) {
    return (f & MS_CLS) == FF_DATA;
}
inline bool is_unknown(flags64_t f) {
    return (f & MS_CLS) == FF_UNK;
}

// The byte stored at the address; 0 where the database holds none. Constant time, no lock.
HOST_API uchar get_db_byte(ea_t ea);
// Fills buf with the bytes that get_db_byte gives for ea .. ea + size - 1; returns size.
HOST_API ssize_t get_bytes(void *buf, ssize_t size, ea_t ea);

// True when the database holds a byte for the address (false for uninitialised data such as a
// BSS section, and outside every segment).
HOST_API bool is_loaded(ea_t ea);
// The end of the run from ea on where is_loaded gives what it gives for ea: every address of
// [ea, end) is alike; at most maxea, and above ea when ea is below maxea.
HOST_API ea_t loaded_run_end(ea_t ea, ea_t maxea);

// Flags of the address (how: 0, no extra flags); 0 outside every segment. FF_IVL is set where
// is_loaded is true.
HOST_API flags64_t get_flags_ex(ea_t ea, int how);
inline flags64_t get_flags(ea_t ea) {
    return get_flags_ex(ea, 0);
}
// The head of the item that holds ea (ea itself when it is no tail); BADADDR outside the database.
HOST_API ea_t prev_not_tail(ea_t ea);
HOST_API ea_t get_item_head(ea_t ea);
// Size of the item that starts at ea (1 for an unexplored byte).
HOST_API asize_t get_item_size(ea_t ea);

// Comments: regular (rpt false) and repeatable (rpt true), one of each per address.
// get_cmt fills buf (emptied first) and returns its length, or -1 when there is no comment.
HOST_API ssize_t get_cmt(qstring *buf, ea_t ea, bool rpt);
// Stores the text as the comment of the address (an empty text removes it); false outside
// the database.
HOST_API bool set_cmt(ea_t ea, const char *comment, bool rpt);
