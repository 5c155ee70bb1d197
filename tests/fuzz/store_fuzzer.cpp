// The store over fuzzed database files: opened, loaded into a database and every segment's bytes
// read. A refusal must be a StoreError from opening or a failed load; any other escape is a finding.
#include "tests/fuzz/fuzz_entry.hpp"

#include "host/kernel/database.hpp"
#include "host/kernel/store.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string &scratchPath() {
    static const std::string path = fuzzScratchFolder() + "/input.qdb";
    return path;
}

void openAndRead(const uint8_t *data, size_t size) {
    const std::string &path = scratchPath();
    std::remove((path + "-journal").c_str());
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    host::Store store(path);
    host::Result<host::StoredDatabase> loaded = store.load();
    if (!loaded)
        return;
    host::StoredDatabase &stored = *loaded;
    host::Database db(std::move(stored.image));
    for (size_t i = 0; i < db.segmentCount(); ++i) {
        db.segment(i).flags.setPacked(std::move(stored.flags[i]));
        db.segment(i).bytes = store.bytesOf(i);
        uint8_t head[64];
        const segment_t &s = db.segment(i).seg;
        db.read(head, size_t(std::min<uint64_t>(sizeof head, s.size())), s.start_ea);
        db.itemEnd(s.start_ea);
    }
    store.takeReadFailure();
}

} // namespace

extern "C" int FUZZ_ENTRY(const uint8_t *data, size_t size) {
    try {
        openAndRead(data, size);
    } catch (const host::StoreError &) {
    } catch (const host::LoadError &) {
    }
    return 0;
}
