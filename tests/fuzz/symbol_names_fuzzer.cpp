// The names a loader takes from fuzzed ELF, PE and Mach-O symbol tables: every one of them lands
// in the database, is kept by the database file byte for byte, and reads back at its address.
// A refusal of the file must be a LoadError; any other escape or a name lost is a finding.
#include "tests/fuzz/fuzz_entry.hpp"

#include "host/kernel/database.hpp"
#include "host/kernel/store.hpp"
#include "host/loaders/loaders.hpp"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace {

const std::string &scratchPath(const char *name) {
    static const std::string folder = fuzzScratchFolder();
    static std::string paths[2] = {folder + "/input", folder + "/input.qdb"};
    return paths[std::string(name) == "db"];
}

void loadAndKeepNames(const uint8_t *data, size_t size) {
    const std::string &input = scratchPath("input");
    FILE *file = std::fopen(input.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    host::LoadedImage image = host::loadFile(input, host::LoadOptions{});
    if (image.format != "ELF" && image.format != "PE" && image.format != "Mach-O")
        return;
    std::map<uint64_t, std::string> given; // the first name at each address is the one kept
    for (const host::LoadedName &n : image.names)
        if (!n.name.empty())
            given.emplace(n.ea, n.name);
    // The loader keeps only names inside its segments: the database takes every one.
    std::optional<host::Database> made;
    try {
        made.emplace(std::move(image));
    } catch (const host::LoadError &e) {
        if (std::string(e.what()).rfind("name ", 0) == 0)
            std::abort();
        throw;
    }
    const host::Database &db = *made;
    if (db.names().size() != given.size())
        std::abort();
    for (const auto &[ea, name] : given)
        if (!db.nameAt(ea_t(ea)) || *db.nameAt(ea_t(ea)) != name)
            std::abort();

    const std::string &path = scratchPath("db");
    std::remove(path.c_str());
    host::Store::create(path, db, false, false);
    host::Store store(path);
    host::Result<host::StoredDatabase> stored = store.load();
    if (!stored)
        std::abort(); // what it has just written must load again
    host::Database back(std::move(stored->image));
    if (back.names() != db.names())
        std::abort();
    for (const auto &[ea, name] : back.names())
        if (back.addressOfName(name) != db.addressOfName(name) || !back.segmentAt(ea))
            std::abort();
}

} // namespace

extern "C" int FUZZ_ENTRY(const uint8_t *data, size_t size) {
    try {
        loadAndKeepNames(data, size);
    } catch (const host::LoadError &) {
    }
    return 0;
}
