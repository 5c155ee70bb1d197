// Checks that any loaded image must pass, whatever its input.
#pragma once

#include "host/loaders/image.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

inline const host::LoadedSegment *segmentNamed(const host::LoadedImage &image, const std::string &name) {
    for (const host::LoadedSegment &segment : image.segments)
        if (segment.name == name)
            return &segment;
    return nullptr;
}

// Segments never overlap and never hold more bytes than they span.
inline void expectNoOverlaps(const host::LoadedImage &image) {
    std::vector<host::LoadedSegment> sorted = image.segments;
    std::sort(sorted.begin(), sorted.end(), [](auto &a, auto &b) { return a.start < b.start; });
    for (size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_LE(sorted[i].start, sorted[i].end) << sorted[i].name;
        EXPECT_LE(sorted[i].bytes.size(), sorted[i].end - sorted[i].start) << sorted[i].name;
        if (i > 0) {
            EXPECT_LE(sorted[i - 1].end, sorted[i].start) << sorted[i - 1].name << " / " << sorted[i].name;
        }
    }
}
