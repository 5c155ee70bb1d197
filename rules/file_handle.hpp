// An open C stream that closes itself, and the size of one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

struct FileCloser {
    void operator()(FILE *file) const { fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

// Size of an open stream, -1 on failure; the position is kept.
int32_t fileSize(FILE *stream);
