/*
 * Reads ELF64 images held in memory as byte strings and reports where things lie in the file.
 * parse checks the magic and the class and copies out the section headers; forEachSymbol then
 * walks the symbol tables found among them. The three public functions each parse the bytes anew
 * and share no state. Headers and symbols are copied out through readAt, which refuses a record
 * that would run past the end of the bytes.
 */
#include "elf_symbols.hpp"

#include <cstring>
#include <elf.h>
#include <vector>

namespace rules_library {
namespace {

template <typename T> bool readAt(const std::string &bytes, uint64_t offset, T &out) {
    // The offset is compared first so that the subtraction cannot wrap. Testing offset + sizeof(T)
    // instead could overflow for an offset near the top of uint64_t.
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T))
        return false;
    // Copied rather than cast, as a record may start at an offset that does not suit the alignment
    // of T.
    std::memcpy(&out, bytes.data() + offset, sizeof(T));
    return true;
}

struct Elf {
    Elf64_Ehdr header{};
    std::vector<Elf64_Shdr> sections;
};

bool parse(const std::string &bytes, Elf &elf) {
    if (!readAt(bytes, 0, elf.header) || std::memcmp(elf.header.e_ident, ELFMAG, SELFMAG) != 0 ||
        elf.header.e_ident[EI_CLASS] != ELFCLASS64)
        return false;
    elf.sections.resize(elf.header.e_shnum);
    for (unsigned i = 0; i < elf.header.e_shnum; i++) {
        // Steps by the entry size the header states. One section header out of reach fails the
        // whole parse, so callers see either the full section list or false.
        if (!readAt(bytes, elf.header.e_shoff + uint64_t(i) * elf.header.e_shentsize, elf.sections[i]))
            return false;
    }
    return true;
}

// Calls visit(symbol, name) for every defined symbol of each symbol table of the given type.
template <typename Visit>
void forEachSymbol(const std::string &bytes, const Elf &elf, uint32_t type, Visit visit) {
    for (const auto &table : elf.sections) {
        // For a symbol table sh_link is the index of its string table, so it must be a valid index
        // before the lookup below.
        if (table.sh_type != type || table.sh_link >= elf.sections.size())
            continue;
        const auto &strings = elf.sections[table.sh_link];
        for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= table.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            if (!readAt(bytes, table.sh_offset + at, sym) || sym.st_shndx == SHN_UNDEF ||
                sym.st_name >= strings.sh_size || strings.sh_offset + sym.st_name >= bytes.size())
                continue;
            // The name runs to its terminating zero. c_str() puts one after the last byte, so a
            // name cut off by the end of the file stops there.
            visit(sym, std::string(bytes.c_str() + strings.sh_offset + sym.st_name));
        }
    }
}

} // namespace

std::map<std::string, FileRange> symbolFileRanges(const std::string &bytes) {
    std::map<std::string, FileRange> ranges;
    Elf elf;
    if (!parse(bytes, elf))
        return ranges;
    std::vector<Elf64_Phdr> loads;
    for (unsigned i = 0; i < elf.header.e_phnum; i++) {
        Elf64_Phdr ph;
        if (readAt(bytes, elf.header.e_phoff + uint64_t(i) * elf.header.e_phentsize, ph) &&
            ph.p_type == PT_LOAD)
            loads.push_back(ph);
    }
    // Turns a virtual address into a file offset. With p_vaddr 0x2000, p_offset 0x1000 and
    // p_filesz 0x500, address 0x2010 becomes 0x1010. Address 0x2500 has no bytes in the file and
    // gives false, as do variables that exist in memory alone.
    auto toFile = [&](uint64_t address, uint64_t &offset) {
        for (const auto &ph : loads) {
            if (address >= ph.p_vaddr && address < ph.p_vaddr + ph.p_filesz) {
                offset = address - ph.p_vaddr + ph.p_offset;
                return true;
            }
        }
        return false;
    };
    forEachSymbol(bytes, elf, SHT_SYMTAB, [&](const Elf64_Sym &sym, const std::string &name) {
        uint64_t begin = 0;
        // Symbols without a size cover no bytes and get no entry. When a name occurs twice, as
        // local symbols may, the later one replaces the earlier.
        if (sym.st_size != 0 && toFile(sym.st_value, begin))
            ranges[name] = FileRange{begin, begin + sym.st_size};
    });
    return ranges;
}

std::set<std::string> exportedNames(const std::string &bytes) {
    std::set<std::string> names;
    Elf elf;
    if (parse(bytes, elf))
        forEachSymbol(bytes, elf, SHT_DYNSYM,
                      [&](const Elf64_Sym &, const std::string &name) { names.insert(name); });
    return names;
}

std::vector<FileRange> loadedSections(const std::string &bytes) {
    std::vector<FileRange> ranges;
    Elf elf;
    if (!parse(bytes, elf))
        return ranges;
    for (const auto &section : elf.sections) {
        // A SHT_NOBITS section has a size but occupies no file bytes, so its offset and size
        // describe nothing to scan.
        if ((section.sh_flags & SHF_ALLOC) == 0 || section.sh_type == SHT_NOBITS || section.sh_size == 0 ||
            section.sh_offset > bytes.size() || bytes.size() - section.sh_offset < section.sh_size)
            continue;
        ranges.push_back(FileRange{section.sh_offset, section.sh_offset + section.sh_size});
    }
    return ranges;
}

} // namespace rules_library
