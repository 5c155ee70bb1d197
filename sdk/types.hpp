// Basic types of the host interface. One compile definition, HOST_EA64, selects 64-bit
// database addresses; without it addresses are 32 bits wide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#if defined(__GNUC__)
#define HOST_API __attribute__((visibility("default")))
#else
#define HOST_API
#endif

using uchar = unsigned char;
using uint32 = std::uint32_t;
using int32 = std::int32_t;
using uint64 = std::uint64_t;
using int64 = std::int64_t;
using wchar16_t = char16_t;

#ifdef HOST_EA64
using ea_t = std::uint64_t;
using sval_t = std::int64_t;
#else
using ea_t = std::uint32_t;
using sval_t = std::int32_t;
#endif
using asize_t = ea_t;

constexpr ea_t BADADDR = ea_t(-1);

using flags64_t = std::uint64_t;
