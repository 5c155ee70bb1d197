// Basic types of the host interface. The compile definition __EA64__ selects 64-bit database
// addresses; without it addresses are 32 bits wide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// Functions the kernel exports have C linkage.
#define idaman extern "C" __attribute__((visibility("default")))
#define ida_export
#define ida_export_data
#define idaapi
#define newapi
#define THREAD_SAFE
#define AS_PRINTF(format_index, first_argument) __attribute__((format(printf, format_index, first_argument)))

using uchar = unsigned char;
using ushort = unsigned short;
using uint = unsigned int;
using uint8 = std::uint8_t;
using uint16 = std::uint16_t;
using uint32 = std::uint32_t;
using int32 = std::int32_t;
using uint64 = std::uint64_t;
using int64 = std::int64_t;
// The published SDK's is a uint16: the same units, the same C-linkage calls. Here it is the
// standard library's UTF-16 unit, which the host and its tests take as text.
using wchar16_t = char16_t;

#ifdef __EA64__
using ea_t = std::uint64_t;
using sel_t = std::uint64_t;
using sval_t = std::int64_t;
#else
using ea_t = std::uint32_t;
using sel_t = std::uint32_t;
using sval_t = std::int32_t;
#endif
using asize_t = ea_t;
using uval_t = asize_t;
using inode_t = uval_t;
using diffpos_t = size_t;

constexpr ea_t BADADDR = ea_t(-1);

using flags64_t = std::uint64_t;

using bgcolor_t = uint32;
constexpr bgcolor_t DEFCOLOR = bgcolor_t(-1);
