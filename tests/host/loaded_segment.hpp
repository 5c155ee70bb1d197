// A data segment of a loaded image, as the kernel tests build their databases from.
#pragma once

#include "host/loaders/image.hpp"
#include "sdk/segments.hpp"

#include <cstdint>
#include <vector>

namespace kernel_tests {

inline host::LoadedSegment segment(const char *name, uint64_t start, uint64_t end,
                                   std::vector<uint8_t> bytes = {}) {
    host::LoadedSegment s;
    s.name = name;
    s.cls = "DATA";
    s.type = SEG_DATA;
    s.start = start;
    s.end = end;
    s.bytes = std::move(bytes);
    return s;
}

} // namespace kernel_tests
