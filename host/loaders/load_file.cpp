// Recognises an input by its first bytes and hands it to its loader.
#include "host/loaders/loaders.hpp"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace host {

namespace {

enum class Format { Elf, Pe, MachO, Json, Raw };

constexpr char kElfMagic[] = {0x7f, 'E', 'L', 'F'};

// Does no bounds check: the caller must know that at + 4 bytes exist. The bytes 80 00 00 00 give
// 0x80.
uint32_t readLe32(const FileBytes &file, size_t at) {
    return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
           uint32_t(file[at + 3]) << 24;
}

// The size is compared first, so memcmp never reads past the end of a short file.
bool startsWith(const FileBytes &file, const char *magic, size_t length) {
    return file.size() >= length && std::memcmp(file.data(), magic, length) == 0;
}

// "MZ" alone is any DOS program; only a "PE\0\0" signature where e_lfanew points makes it PE.
bool isPe(const FileBytes &file) {
    if (!startsWith(file, "MZ", 2) || file.size() < 0x40)
        return false;
    uint32_t peOffset = readLe32(file, 0x3c);
    // The 0x40 bytes required above keep both the read at 0x3c inside the file and size - 4 from
    // wrapping. Comparing the offset with size - 4 leaves room for the four signature bytes.
    return peOffset <= file.size() - 4 && std::memcmp(file.data() + peOffset, "PE\0\0", 4) == 0;
}

bool isMachO(const FileBytes &file) {
    // The 32-bit and 64-bit magics, each in both byte orders.
    static const char *const magics[] = {"\xfe\xed\xfa\xce", "\xfe\xed\xfa\xcf", "\xce\xfa\xed\xfe",
                                         "\xcf\xfa\xed\xfe"};
    for (const char *magic : magics)
        if (startsWith(file, magic, 4))
            return true;
    // A fat file shares its magic with Java class files, whose next word (a version) is far larger.
    if (startsWith(file, "\xca\xfe\xba\xbe", 4) && file.size() >= 8) {
        uint32_t count = uint32_t(file[4]) << 24 | uint32_t(file[5]) << 16 | uint32_t(file[6]) << 8 | file[7];
        // A class file of version 52 has 00 00 00 34 here, which reads as 52 and is refused; a fat
        // file with two slices reads as 2.
        return count >= 1 && count <= 32;
    }
    return false;
}

// The extension alone is enough, in upper or lower case. Otherwise the first byte that is not
// blank must be an opening brace, so a file of blanks is not JSON.
bool looksLikeJson(const std::string &path, const FileBytes &file) {
    if (path.size() >= 5 && strcasecmp(path.c_str() + path.size() - 5, ".json") == 0)
        return true;
    for (uint8_t byte : file)
        if (!std::isspace(byte))
            return byte == '{';
    return false;
}

// The binary signatures come before the JSON test, so an ELF file named "x.json" still loads as
// ELF. Raw is what remains when nothing matches.
Format recognise(const std::string &path, const FileBytes &file) {
    if (startsWith(file,
                   "\x7f"
                   "ELF",
                   4))
        return Format::Elf;
    if (isPe(file))
        return Format::Pe;
    if (isMachO(file))
        return Format::MachO;
    if (looksLikeJson(path, file))
        return Format::Json;
    return Format::Raw;
}

LoadedImage loadRecognised(const std::string &path, const LoadOptions &options) {
    FileBytes file = readWholeFile(path);
    // With forceRaw the contents are not looked at, so even a valid executable becomes raw data at
    // rawBase.
    switch (options.forceRaw ? Format::Raw : recognise(path, file)) {
    case Format::Elf:
        return loadElf(path, file, options);
    case Format::Pe:
        return loadPe(path, file, options);
    case Format::MachO:
        return loadMachO(path, file, options);
    case Format::Json:
        return loadJson(path, file);
    case Format::Raw:
        break;
    }
    return loadRaw(path, file, options.rawBase);
}

// Segments may be far larger than their stored bytes, but not beyond any use: past this their
// item flags and the scan's copies could not be had.
constexpr uint64_t kMaxTotalSize = uint64_t(1) << 38;

void checkTotalSize(const std::string &path, const LoadedImage &image) {
    uint64_t total = 0;
    for (const LoadedSegment &segment : image.segments) {
        uint64_t size = segment.end > segment.start ? segment.end - segment.start : 0;
        // The sum stops at UINT64_MAX instead of wrapping, as a wrapped total could come out small
        // and pass the limit. A segment whose end is not above its start counts as 0.
        total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
    }
    if (total > kMaxTotalSize)
        throw LoadError(path + ": the segments add up to " + std::to_string(total) +
                        " bytes, more than the " + std::to_string(kMaxTotalSize) + " a database may hold");
}

} // namespace

LoadedImage loadFile(const std::string &path, const LoadOptions &options) {
    LoadedImage image = loadRecognised(path, options);
    // Runs on the finished image because the limit concerns address ranges, which can be much
    // larger than the file itself.
    checkTotalSize(path, image);
    return image;
}

// Goes by the same recognition as loadFile but without its options. A file that cannot be read
// counts as not raw.
bool loadsAsRaw(const std::string &path) {
    try {
        return recognise(path, readWholeFile(path)) == Format::Raw;
    } catch (const LoadError &) {
        return false;
    }
}

// Only the recognition runs here, not the loader, so a damaged file is still described by its
// signature.
std::string describeInput(const std::string &path) {
    try {
        FileBytes file = readWholeFile(path);
        switch (recognise(path, file)) {
        case Format::Elf:
            return "an ELF executable";
        case Format::Pe:
            return "a PE executable";
        case Format::MachO:
            return "a Mach-O executable";
        case Format::Json:
            return "a JSON description";
        case Format::Raw:
            break;
        }
        return std::to_string(file.size()) + " bytes of raw data";
    } catch (const LoadError &) {
        return "an unreadable file";
    }
}

} // namespace host
