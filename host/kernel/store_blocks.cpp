// The store's names and functions: the file's names and the analysis' functions packed in blocks,
// a person's names as rows of their own. Older databases kept a row for each name and each
// function; those rows are read as they are.
#include "host/kernel/function_blocks.hpp"
#include "host/kernel/name_blocks.hpp"
#include "host/kernel/store.hpp"

#include <algorithm>

namespace host {

namespace {

std::string lostBlock(const char *what, int64_t first, const std::string &problem) {
    return "the block of " + std::string(what) + " from " + hexAddress(uint64_t(first)) + " is damaged (" +
           problem + "); its " + what + " are lost";
}

// Hands each row of a block table, as the query orders them, to take(first address, data).
template <typename Take> void readBlocks(sqlite3 *db, const char *query, Take take) {
    Statement blocks(db, query);
    std::vector<uint8_t> data;
    while (blocks.step()) {
        data.clear();
        blocks.appendBlob(1, data);
        take(blocks.integer(0), data);
    }
}

} // namespace

void Store::writeNames(sqlite3 *db, const Database &source) {
    NamePacker packer;
    for (const auto &[ea, text] : source.names())
        packer.add(ea, text);
    Statement insert(db, "INSERT INTO name_blocks VALUES(?, ?)");
    for (const PackedBlock &block : packer.take())
        insert.bind(1, int64_t(block.first)).bindBlob(2, block.data.data(), block.data.size()).run();
}

void Store::readNames(StoredDatabase &out) {
    std::vector<LoadedName> &names = out.image.names;
    if (hasTable(db_.get(), "name_blocks")) {
        // Room for as many names as the blocks could hold (three bytes each at the least): pages
        // not used are never touched, and the names are not moved as they grow.
        Statement bytes(db_.get(), "SELECT total(length(data)) FROM name_blocks");
        if (bytes.step())
            names.reserve(size_t(bytes.integer(0)) / 3);
        readBlocks(db_.get(), "SELECT first_ea, data FROM name_blocks ORDER BY first_ea",
                   [&](int64_t first, const std::vector<uint8_t> &data) {
                       if (std::optional<std::string> problem =
                               unpackNames(uint64_t(first), data.data(), data.size(), names))
                           out.damage.push_back(lostBlock("names", first, *problem));
                   });
    }
    // Written before names were kept, a database has no table for them; before they were packed,
    // it holds every name here.
    if (!hasTable(db_.get(), "names"))
        return;
    // A person's names, and "" where a person took the file's name away.
    std::vector<LoadedName> given;
    Statement rows(db_.get(), "SELECT ea, name FROM names ORDER BY ea");
    while (rows.step())
        given.push_back({uint64_t(rows.integer(0)), rows.text(1)});
    if (given.empty())
        return;
    auto byAddress = [](const LoadedName &a, const LoadedName &b) { return a.ea < b.ea; };
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const LoadedName &n) {
                                   return std::binary_search(given.begin(), given.end(), n, byAddress);
                               }),
                names.end());
    size_t fromFile = names.size();
    for (LoadedName &n : given)
        if (!n.name.empty())
            names.push_back(std::move(n));
    if (std::is_sorted(names.begin(), names.begin() + long(fromFile), byAddress))
        std::inplace_merge(names.begin(), names.begin() + long(fromFile), names.end(), byAddress);
}

void Store::readFunctions(StoredDatabase &out) {
    if (hasTable(db_.get(), "functions")) {
        Statement rows(db_.get(), "SELECT start_ea, end_ea, import_ea FROM functions");
        while (rows.step()) {
            Function f{ea_t(rows.integer(0)), ea_t(rows.integer(1)),
                       rows.isNull(2) ? BADADDR : ea_t(rows.integer(2))};
            if (f.end > f.start)
                out.functions.emplace(f.start, f);
        }
    }
    if (!hasTable(db_.get(), "function_blocks"))
        return;
    readBlocks(db_.get(), "SELECT first_start, data FROM function_blocks ORDER BY first_start",
               [&](int64_t first, const std::vector<uint8_t> &data) {
                   if (std::optional<std::string> problem =
                           unpackFunctions(uint64_t(first), data.data(), data.size(), out.functions))
                       out.damage.push_back(lostBlock("functions", first, *problem));
               });
}

void Store::writeFunctions(sqlite3 *db, const FunctionMap &functions) {
    // The rows of an older database go: the blocks hold every function now.
    execute(db,
            "DROP TABLE IF EXISTS functions;"
            "CREATE TABLE IF NOT EXISTS function_blocks(first_start INTEGER PRIMARY KEY, data BLOB NOT NULL);"
            "DELETE FROM function_blocks");
    Statement insert(db, "INSERT INTO function_blocks VALUES(?, ?)");
    for (const PackedBlock &block : packFunctions(functions))
        insert.bind(1, int64_t(block.first)).bindBlob(2, block.data.data(), block.data.size()).run();
}

} // namespace host
