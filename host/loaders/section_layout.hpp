// Turning an executable's sections into segments: the part every executable format shares.
#pragma once

#include "host/loaders/loaders.hpp"

#include <optional>
#include <string>
#include <vector>

namespace host {

struct SectionInfo {
    std::string name;
    uint64_t address = 0;
    uint64_t size = 0;       // in memory
    uint64_t fileOffset = 0; // where its bytes start in the file
    uint64_t fileSize = 0;   // bytes the file holds for it; the rest of the section reads as 0
    bool executable = false;
    bool uninitialised = false; // no bytes in the file at all (a BSS section)
};

struct ExecutableLayout {
    std::vector<SectionInfo> sections;
    std::optional<uint64_t> headerAddress; // where the file's offset 0 is mapped, if anywhere
};

// One segment per non-empty section with its bytes clipped to the file, overlapping sections
// clipped or left out (with a warning), and with header set a HEADER segment holding the file's
// bytes before its first section. A section claiming more bytes than the file has is an error.
// With inPlace the segments name the ranges of the file at path that hold their bytes, read
// when the database is written, instead of holding copies beside the file's bytes.
std::vector<LoadedSegment> layOutSections(const std::string &path, const FileBytes &file,
                                          const ExecutableLayout &layout, bool header, bool inPlace = false);

// An "extern" segment after every other one, one 8-byte slot per import, named after it and with
// its name as comment.
void addExternSegment(const std::string &path, LoadedImage &image, const std::vector<std::string> &imports);

// Drops the names of symbols that lie in no segment (sections that were left out, stray values).
void keepNamesInSegments(LoadedImage &image);

} // namespace host
