// The file ranges of an ELF64 file's defined symbols, from its symbol table and program headers.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace rules_library {

struct FileRange {
    uint64_t begin = 0;
    uint64_t end = 0; // exclusive
    bool contains(uint64_t offset) const { return offset >= begin && offset < end; }
};

// Symbol name -> where its bytes lie in the file. Empty when the bytes are no ELF64 file.
std::map<std::string, FileRange> symbolFileRanges(const std::string &elf);

} // namespace rules_library
