// The loaders behind loadFile, one per input format, and what they share.
#pragma once

#include "host/loaders/image.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

using FileBytes = std::vector<uint8_t>;

// The whole file, or a LoadError saying why not ("cannot open FILE: ...", "FILE is empty").
FileBytes readWholeFile(const std::string &path);

// size bytes of the file from offset; without a size, up to maxSize bytes or to the end of the
// file. Only checked against the file here: readFileRange reads them.
FileRange checkFileRange(const std::string &path, uint64_t offset, std::optional<uint64_t> size,
                         uint64_t maxSize);
// Copies bytes [at, at + size) of the range to out; a LoadError when the file no longer holds them.
void readFileRange(const FileRange &range, uint64_t at, uint8_t *out, size_t size);

// A one-line warning on standard error (clipped or dropped sections and the like).
void loadWarning(const std::string &path, const std::string &text);

LoadedImage loadRaw(const std::string &path, const FileBytes &file, uint64_t base);
LoadedImage loadJson(const std::string &path, const FileBytes &file);
LoadedImage loadElf(const std::string &path, const FileBytes &file, const LoadOptions &options);
LoadedImage loadPe(const std::string &path, const FileBytes &file, const LoadOptions &options);
LoadedImage loadMachO(const std::string &path, const FileBytes &file, const LoadOptions &options);

} // namespace host
