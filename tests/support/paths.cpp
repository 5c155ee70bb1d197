/*
 * Gives tests their file system: locations fixed at build time, scratch folders, and small helpers
 * for files and text. Scratch folders are recorded in one shared registry, which removes them when
 * the process exits normally. Writing and reading throw on failure, so a broken setup stops the
 * test at its cause.
 */
#include "tests/support/paths.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace testing_support {

std::string sourceDir() {
    return QUARRY_SOURCE_DIR;
}
std::string buildDir() {
    return QUARRY_BUILD_DIR;
}
std::string binDir() {
    return QUARRY_BIN_DIR;
}
std::string pluginDir() {
    return binDir() + "/plugins";
}
// Any width other than 32 selects the default host.
std::string hostPath(int addressBits) {
    return binDir() + (addressBits == 32 ? "/quarry-host32" : "/quarry-host");
}

std::string pluginsWithRules(const std::string &dir, const std::string &rules) {
    fs::path folder = fs::path(dir) / "plugins";
    // Also creates the plugins folder itself, which the copies below need. Overwriting lets the
    // same dir be prepared again with other rules.
    fs::create_directories(folder / "quarry_rules");
    for (const char *name : {"quarry64.so", "quarry.so"})
        fs::copy_file(fs::path(pluginDir()) / name, folder / name, fs::copy_options::overwrite_existing);
    writeFile((folder / "quarry_rules" / "default.yar").string(), rules);
    return folder.string();
}

namespace {

struct TempDirs {
    std::mutex lock;
    std::vector<fs::path> made;
    ~TempDirs() {
        // Merely being set is enough to keep the folders; the variable's value is not read.
        if (std::getenv("QUARRY_KEEP_TEMP"))
            return;
        for (const auto &p : made) {
            // With an error code remove_all reports failure instead of throwing, so one stubborn
            // folder neither ends the process from a destructor nor keeps the rest from being
            // removed.
            std::error_code ec;
            fs::remove_all(p, ec);
        }
    }
};
TempDirs tempDirs;

} // namespace

std::string makeTempDir() {
    std::string pattern = (fs::temp_directory_path() / "quarry-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern then holds the real folder name. It
    // picks a unique name by itself; the lock protects only the shared list.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    std::lock_guard<std::mutex> hold(tempDirs.lock);
    tempDirs.made.emplace_back(pattern);
    return pattern;
}

std::string writeFile(const std::string &path, const std::string &content) {
    fs::path p(path);
    // A bare file name has no parent, so there is nothing to create. The path is returned to let
    // callers write a file and pass it on in one expression.
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(content.data(), std::streamsize(content.size()));
    if (!f)
        throw std::runtime_error("cannot write " + path);
    return path;
}

std::string readFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    if (!f)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// A final newline adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives a, an
// empty line and b. Empty text gives no lines.
std::vector<std::string> splitLines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Counts occurrences that do not overlap: "aa" is found once in "aaa". what needs at least one
// character, because the search moves on by its length.
size_t countOf(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// A file that cannot be examined gives 0, just like an empty one.
uint64_t fileSize(const std::string &path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? uint64_t(info.st_size) : 0;
}

} // namespace testing_support
