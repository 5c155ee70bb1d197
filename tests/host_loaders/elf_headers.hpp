// Reads an ELF64 file's section and program headers directly, to check the loader against.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct ElfSectionHeader {
    std::string name;
    uint32_t type = 0;
    uint64_t flags = 0, addr = 0, offset = 0, size = 0;
    size_t headerOffset = 0; // where this header sits in the file
};

struct ElfProgramHeader {
    uint32_t type = 0;
    uint64_t offset = 0, vaddr = 0, filesz = 0;
};

// Copies the bytes, so the offset need not be aligned. There is no bounds check: the caller must
// know that the whole value lies inside the file. Values are taken in the host's byte order.
template <class T> T readAt(const std::string &file, size_t at) {
    T value{};
    std::memcpy(&value, file.data() + at, sizeof value);
    return value;
}

// Expects an undamaged file with its section headers in place, since offsets are followed as they
// stand.
inline std::vector<ElfSectionHeader> elfSections(const std::string &file) {
    uint64_t shoff = readAt<uint64_t>(file, 0x28);
    uint16_t shentsize = readAt<uint16_t>(file, 0x3a), shnum = readAt<uint16_t>(file, 0x3c);
    uint16_t shstrndx = readAt<uint16_t>(file, 0x3e);
    // Section names are offsets into one string table, whose own header gives its place. With
    // headers at 0x3000, index 29 and 64-byte entries, that field is at 0x3000 + 0x740 + 0x18 =
    // 0x3758.
    uint64_t names = readAt<uint64_t>(file, shoff + shstrndx * shentsize + 0x18);
    std::vector<ElfSectionHeader> sections;
    for (uint16_t i = 0; i < shnum; ++i) {
        size_t at = shoff + size_t(i) * shentsize;
        ElfSectionHeader s;
        // The name ends at its NUL, where the string constructor stops.
        s.name = file.c_str() + names + readAt<uint32_t>(file, at);
        s.type = readAt<uint32_t>(file, at + 4);
        s.flags = readAt<uint64_t>(file, at + 8);
        s.addr = readAt<uint64_t>(file, at + 0x10);
        s.offset = readAt<uint64_t>(file, at + 0x18);
        s.size = readAt<uint64_t>(file, at + 0x20);
        s.headerOffset = at;
        sections.push_back(s);
    }
    return sections;
}

inline std::vector<ElfProgramHeader> elfProgramHeaders(const std::string &file) {
    uint64_t phoff = readAt<uint64_t>(file, 0x20);
    uint16_t phentsize = readAt<uint16_t>(file, 0x36), phnum = readAt<uint16_t>(file, 0x38);
    std::vector<ElfProgramHeader> headers;
    for (uint16_t i = 0; i < phnum; ++i) {
        size_t at = phoff + size_t(i) * phentsize;
        // The skipped fields are the flags at 4 and the physical address at 0x18.
        headers.push_back({readAt<uint32_t>(file, at), readAt<uint64_t>(file, at + 8),
                           readAt<uint64_t>(file, at + 0x10), readAt<uint64_t>(file, at + 0x20)});
    }
    return headers;
}

// A section of this type takes up memory but has no bytes in the file.
constexpr uint32_t kShtNobits = 8;
constexpr uint64_t kShfAlloc = 2, kShfExec = 4, kShfTls = 0x400;
