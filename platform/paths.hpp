// Path helpers on '/'-separated paths, working in caller-owned fixed buffers.
#pragma once

#include <cstddef>

namespace platform {

constexpr char PATH_SEPARATOR = '/';

bool isRelativePath(const char *path);

// Pointer to the file name part of path: just after its last separator, or path itself.
const char *findFileName(const char *path);

// folder + relative into out (capacity bytes, terminator included), with "." and ".." parts
// folded. False, with out emptied, when the result does not fit.
bool combinePath(char *out, size_t capacity, const char *folder, const char *relative);

// The absolute, folded form of path (relative paths are taken from the working directory),
// without touching the file system beyond reading the working directory. False, with out
// emptied, when the result does not fit.
bool fullPath(char *out, size_t capacity, const char *path);

} // namespace platform
