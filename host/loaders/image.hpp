// What a loader makes of an input file: the segments, items and comments of a new database.
// Addresses are 64-bit here whatever the host flavour; the kernel checks that they fit its own.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

enum class Arch { Unknown, X86, X86_64, Arm, Thumb, Arm64 };

// A range of a file that holds a segment's first bytes: they are read from there, a piece at a
// time, when the database is written, so that a large input never sits in memory whole.
struct FileRange {
    std::string path;
    uint64_t offset = 0;
    uint64_t size = 0; // 0: no range
    // Read once by the host alone: its pages leave the system's cache as they are read. Ranges of
    // an input that was just read whole stay there, for whoever reads the file next.
    bool readOnce = true;
};

struct LoadedSegment {
    std::string name;
    std::string cls;  // "CODE", "DATA", "BSS", "HEADER", "XTRN", ...
    uint8_t type = 0; // SEG_* code
    uint64_t start = 0;
    uint64_t end = 0;           // exclusive
    std::vector<uint8_t> bytes; // at most end - start; the rest of the segment reads as 0
    FileRange file;             // in place of bytes when its size is not 0
};

enum class ItemKind { Code, Data };

struct LoadedItem {
    uint64_t ea = 0;
    uint64_t size = 1;
    ItemKind kind = ItemKind::Data;
};

struct LoadedComment {
    uint64_t ea = 0;
    bool repeatable = false;
    std::string text;
};

// A symbol of the file: a function, an object, an import or an export.
struct LoadedName {
    uint64_t ea = 0;
    std::string name;
};

struct LoadedImage {
    std::string format; // "ELF", "PE", "Mach-O", "raw", "JSON"
    Arch arch = Arch::Unknown;
    std::vector<LoadedSegment> segments; // any order; the kernel sorts them, overlaps are refused
    std::vector<LoadedItem> items;
    std::vector<LoadedComment> comments;
    std::vector<LoadedName> names;      // the first name given for an address is kept
    std::optional<uint64_t> entry;      // where execution starts, when the file says
    bool analyse = true;                // run the background analysis over the code segments
    std::vector<std::string> readFiles; // files read besides the input (a JSON description's)
};

struct LoadOptions {
    bool forceRaw = false; // load as a raw file even when the format is recognised
    uint64_t rawBase = 0;  // --base for raw files
    bool header = true;    // a HEADER segment with the file's headers (executables)
    // ELF and PE segments name the ranges of the input that hold their bytes (read from there
    // when the database is written) rather than copying them: the load then never holds the
    // file's bytes twice.
    bool bytesInPlace = false;
};

// A one-line reason why an input cannot be loaded.
struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Recognises and loads an input: ELF, PE, Mach-O (through LIEF), a JSON description, else raw.
LoadedImage loadFile(const std::string &path, const LoadOptions &options);

// What the file is, for messages: "an ELF executable", "a JSON description", "12 bytes of raw
// data", ...; "an unreadable file" when it cannot be read.
std::string describeInput(const std::string &path);

// True when loadFile would take the file as raw bytes: it is no executable or JSON description.
// False too when the file cannot be read (loading it then says why).
bool loadsAsRaw(const std::string &path);

} // namespace host
