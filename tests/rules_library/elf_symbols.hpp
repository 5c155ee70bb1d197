// What the tests read of an ELF64 file: its defined symbols, its exported names and its sections.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace rules_library {

struct FileRange {
    uint64_t begin = 0;
    uint64_t end = 0; // exclusive
    bool contains(uint64_t offset) const { return offset >= begin && offset < end; }
};

// Symbol name -> where its bytes lie in the file. Empty when the bytes are no ELF64 file.
std::map<std::string, FileRange> symbolFileRanges(const std::string &elf);

// The names of the symbols the file defines in its dynamic symbol table.
std::set<std::string> exportedNames(const std::string &elf);

// The file bytes of each section that the program loads, in file order, as the host's loader
// makes one segment of each.
std::vector<FileRange> loadedSections(const std::string &elf);

} // namespace rules_library
