#include "elf_symbols.hpp"

#include <cstring>
#include <elf.h>
#include <vector>

namespace rules_library {
namespace {

template <typename T> bool readAt(const std::string &bytes, uint64_t offset, T &out) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T))
        return false;
    std::memcpy(&out, bytes.data() + offset, sizeof(T));
    return true;
}

} // namespace

std::map<std::string, FileRange> symbolFileRanges(const std::string &elf) {
    std::map<std::string, FileRange> ranges;
    Elf64_Ehdr header;
    if (!readAt(elf, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64)
        return ranges;

    std::vector<Elf64_Phdr> loads;
    for (unsigned i = 0; i < header.e_phnum; i++) {
        Elf64_Phdr ph;
        if (readAt(elf, header.e_phoff + uint64_t(i) * header.e_phentsize, ph) && ph.p_type == PT_LOAD)
            loads.push_back(ph);
    }
    auto toFile = [&](uint64_t address, uint64_t &offset) {
        for (const auto &ph : loads) {
            if (address >= ph.p_vaddr && address < ph.p_vaddr + ph.p_filesz) {
                offset = address - ph.p_vaddr + ph.p_offset;
                return true;
            }
        }
        return false;
    };

    std::vector<Elf64_Shdr> sections(header.e_shnum);
    for (unsigned i = 0; i < header.e_shnum; i++) {
        if (!readAt(elf, header.e_shoff + uint64_t(i) * header.e_shentsize, sections[i]))
            return ranges;
    }
    for (const auto &symtab : sections) {
        if (symtab.sh_type != SHT_SYMTAB || symtab.sh_link >= sections.size())
            continue;
        const auto &strtab = sections[symtab.sh_link];
        for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= symtab.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            uint64_t begin = 0;
            if (!readAt(elf, symtab.sh_offset + at, sym) || sym.st_shndx == SHN_UNDEF || sym.st_size == 0 ||
                sym.st_name >= strtab.sh_size || strtab.sh_offset + sym.st_name >= elf.size() ||
                !toFile(sym.st_value, begin))
                continue;
            std::string name(elf.c_str() + strtab.sh_offset + sym.st_name);
            ranges[name] = FileRange{begin, begin + sym.st_size};
        }
    }
    return ranges;
}

} // namespace rules_library
