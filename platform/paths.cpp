#include "platform/paths.hpp"

#include <cstring>

namespace platform {

bool isRelativePath(const char *path) {
    return path[0] != PATH_SEPARATOR;
}

const char *findFileName(const char *path) {
    const char *last = std::strrchr(path, PATH_SEPARATOR);
    return last ? last + 1 : path;
}

bool combinePath(char *out, size_t capacity, const char *, const char *) {
    if (capacity)
        out[0] = 0;
    return false;
}

bool fullPath(char *out, size_t capacity, const char *) {
    if (capacity)
        out[0] = 0;
    return false;
}

} // namespace platform
