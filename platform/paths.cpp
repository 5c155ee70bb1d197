// '/'-separated path helpers: folding of "." and "..", without touching the file system.
#include "platform/paths.hpp"

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// path with empty and "." parts dropped and ".." parts applied. ".." never climbs above the
// root of an absolute path; leading ".." parts of a relative path stay. A trailing separator
// stays when the last part was a folder name.
std::string foldPath(const std::string &path) {
    // Only a leading separator makes the path absolute; the flag later decides what a ".." with
    // nothing left to cancel does.
    bool absolute = !path.empty() && path[0] == PATH_SEPARATOR;
    std::vector<std::string> parts;
    size_t start = 0;
    bool trailing = false;
    // The bound is <= so that a path ending in a separator gets one more round with an empty part:
    // "a/" yields "a", then "", which sets trailing.
    while (start <= path.size()) {
        size_t end = path.find(PATH_SEPARATOR, start);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(start, end - start);
        trailing = part.empty();
        if (part == "..") {
            // A ".." cancels the name before it but not an earlier "..", so "a/../../b" becomes
            // "../b", while "/../b" becomes "/b".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string folded = absolute ? std::string(1, PATH_SEPARATOR) : std::string();
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            folded += PATH_SEPARATOR;
        folded += parts[i];
    }
    // Without parts nothing is added: "/" already has its separator, and "a/../" must fold to ""
    // and not turn into the root.
    if (trailing && !parts.empty() && parts.back() != "..")
        folded += PATH_SEPARATOR;
    return folded;
}

// The terminator needs room too, so a text of exactly capacity bytes is refused; with capacity 0
// not even the terminator is written.
bool store(char *out, size_t capacity, const std::string &text) {
    if (capacity == 0)
        return false;
    if (text.size() >= capacity) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

bool fail(char *out, size_t capacity) {
    if (capacity)
        out[0] = '\0';
    return false;
}

} // namespace

bool isRelativePath(const char *path) {
    return path[0] != PATH_SEPARATOR;
}

// A path that ends in a separator gives an empty name, a pointer to the terminator.
const char *findFileName(const char *path) {
    const char *last = std::strrchr(path, PATH_SEPARATOR);
    return last ? last + 1 : path;
}

// An absolute second path replaces folder altogether. An empty folder adds no separator, which
// would make the result absolute. The inputs are copied before out is written, so out may be one
// of them.
bool combinePath(char *out, size_t capacity, const char *folder, const char *relative) {
    std::string joined = relative;
    if (isRelativePath(relative) && folder[0]) {
        joined = folder;
        joined += PATH_SEPARATOR;
        joined += relative;
    }
    return store(out, capacity, foldPath(joined));
}

bool fullPath(char *out, size_t capacity, const char *path) {
    // An empty path fails here, as it would otherwise resolve to the working directory.
    if (!path[0])
        return fail(out, capacity);
    std::string absolute = path;
    if (isRelativePath(path)) {
        std::vector<char> folder(4096);
        if (!getcwd(folder.data(), folder.size()))
            return fail(out, capacity);
        // In the root folder this gives "//name"; foldPath drops the empty part.
        absolute = std::string(folder.data()) + PATH_SEPARATOR + path;
    }
    return store(out, capacity, foldPath(absolute));
}

} // namespace platform
