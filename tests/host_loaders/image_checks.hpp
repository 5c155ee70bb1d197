// Checks that any loaded image must pass, whatever its input.
#pragma once

#include "host/loaders/image.hpp"
#include "host/loaders/loaders.hpp"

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

// Loaded with bytesInPlace, every segment names the range of the file that holds exactly the bytes
// it holds when loaded with copies; everything else is the same.
inline void expectBytesInPlaceAsCopied(const std::string &path, host::LoadOptions options = {}) {
    options.bytesInPlace = false;
    host::LoadedImage copied = host::loadFile(path, options);
    options.bytesInPlace = true;
    host::LoadedImage inPlace = host::loadFile(path, options);
    ASSERT_EQ(inPlace.segments.size(), copied.segments.size()) << path;
    for (size_t i = 0; i < copied.segments.size(); ++i) {
        const host::LoadedSegment &c = copied.segments[i], &p = inPlace.segments[i];
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.start, c.start) << c.name;
        EXPECT_EQ(p.end, c.end) << c.name;
        EXPECT_TRUE(p.bytes.empty()) << c.name;
        std::vector<uint8_t> read(size_t(p.file.size));
        if (!read.empty())
            host::readFileRange(p.file, 0, read.data(), read.size());
        EXPECT_TRUE(read == c.bytes) << c.name << ": " << read.size() << " bytes in place, " << c.bytes.size()
                                     << " copied";
    }
    EXPECT_EQ(inPlace.names.size(), copied.names.size()) << path;
}
