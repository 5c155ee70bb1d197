#include "rules/rules.hpp"

int32_t fileSize(FILE *stream) {
    long position = ftell(stream);
    if (position < 0 || fseek(stream, 0, SEEK_END) != 0)
        return -1;
    long size = ftell(stream);
    fseek(stream, position, SEEK_SET);
    // Sizes are 32-bit: a stream of 2 GB or more cannot be sized.
    if (size < 0 || size > INT32_MAX)
        return -1;
    return static_cast<int32_t>(size);
}
