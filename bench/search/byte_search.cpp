// bench-search [FILE]: the bytes of FILE (by default libLLVM-15) as one segment of a database;
// every hit of a byte pattern with wildcards, found by the host's search, beside a plain memmem
// loop over the same bytes in memory for the pattern's longest fixed part. Both in this one
// process; the search once over the bytes in memory and once as a database file holds them.
#include "host/kernel/byte_search.hpp"
#include "bench/table/table.hpp"
#include "host/kernel/store.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <utility>

namespace {

// Returns milliseconds, while bench::milliseconds takes seconds; main therefore divides by 1e3
// when it formats these times.
template <typename Body> double millisecondsOf(Body body) {
    auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// Returns 2 when the input cannot be read, and 1 when there is no scratch folder or the two
// searches disagree. A ratio above 2.00 shows in the table but does not change the exit status.
int main(int argc, char **argv) {
    std::string file = argc > 1 ? argv[1] : "/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1";
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "bench-search: %s is not readable (give another file)\n", file.c_str());
        return 2;
    }
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    host::LoadedImage image;
    host::LoadedSegment segment;
    segment.name = "file";
    segment.cls = "DATA";
    segment.type = SEG_DATA;
    segment.start = 0x10000;
    // The end is exclusive: a file of 1000 bytes covers 0x10000 up to, but not including, 0x103E8.
    segment.end = segment.start + bytes.size();
    // bytes is not moved from, because the memmem loop reads it later.
    segment.bytes = bytes;
    image.segments.push_back(std::move(segment));
    host::Database db(std::move(image));

    // mov rax, [rip + ?]; test rax, rax
    const char *text = "48 8B 05 ?? ?? ?? ?? 48 85 C0";
    std::string why;
    std::vector<host::BytePattern> patterns{*host::BytePattern::fromHex(text, &why)};
    // The pattern has two fixed runs of three bytes, 48 8B 05 and 48 85 C0, with four wildcards
    // between them. A fixed run also occurs where the rest does not match, so the loop may count
    // more places than there are hits.
    const std::vector<uint8_t> &fixed = patterns[0].anchor();

    // The same bytes as the host reads them from a database file.
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-search-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer that ends
    // in a null byte.
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back('\0');
    if (!mkdtemp(folder.data())) {
        std::fprintf(stderr, "bench-search: no scratch folder\n");
        return 1;
    }
    std::string path = std::string(folder.data()) + "/search.qdb";
    host::Store::create(path, db, true, false);
    // Held by pointer so that the store can be closed before its file is deleted, while stored
    // stays in scope.
    auto store = std::make_unique<host::Store>(path);
    host::Database stored(std::move(store->load()->image));
    // The segment's bytes are set apart from the loaded image; this is what makes the second
    // search run over the file's contents.
    stored.segment(0).bytes = store->bytesOf(0);

    const int rounds = 5;
    size_t hits = 0, storedHits = 0, anchors = 0;
    // The start value is larger than any real time, so the first round replaces it. The minimum is
    // kept because other load on the machine can only lengthen a round.
    double search = 1e300, fromFile = 1e300, plain = 1e300;
    // The three measurements alternate within a round, so a slow spell of the machine does not
    // fall on one of them alone.
    for (int round = 0; round < rounds; ++round) {
        search = std::min(search, millisecondsOf([&] {
                              bool cut = false;
                              hits = host::findAllHits(db, patterns, SIZE_MAX / 2, &cut).size();
                          }));
        fromFile = std::min(fromFile, millisecondsOf([&] {
                                bool cut = false;
                                storedHits = host::findAllHits(stored, patterns, SIZE_MAX / 2, &cut).size();
                            }));
        plain = std::min(plain, millisecondsOf([&] {
                             anchors = 0;
                             const uint8_t *at = bytes.data(), *end = bytes.data() + bytes.size();
                             // Moving on by one byte, not by the length of the fixed part, also
                             // counts overlapping places: AA AA occurs twice in AA AA AA. The
                             // fixed part must not be empty, as memmem finds an empty one
                             // everywhere and at would pass end.
                             while (const void *found =
                                        memmem(at, size_t(end - at), fixed.data(), fixed.size())) {
                                 ++anchors;
                                 at = static_cast<const uint8_t *>(found) + 1;
                             }
                         }));
    }
    const char *section = "(14) a byte search with wildcards over libLLVM-15 (wall, best of 5)";
    bench::Table table;
    // Both times are in milliseconds; the floor of 0.001 avoids a division by zero when a tiny
    // file is searched faster than the clock can tell.
    double ratio = search / std::max(plain, 0.001);
    table.add({section, "the host's search / a memmem loop for its longest fixed part",
               bench::fixed(ratio, 2), "wall <= 2.00", ratio <= 2.0,
               bench::milliseconds(search / 1e3) + " vs " + bench::milliseconds(plain / 1e3) + ", " +
                   std::to_string(hits) + " hits of " + text + ", " + std::to_string(anchors) +
                   " places of the fixed part, " + bench::fixed(double(bytes.size()) / 1e6, 1) + " MB"});
    table.add({section, "the same from the database file / the memmem loop",
               bench::fixed(fromFile / std::max(plain, 0.001), 2), "", true,
               bench::milliseconds(fromFile / 1e3)});
    table.finish();
    // The store is closed before its files are deleted. The journal need not exist, so that result
    // is ignored, and rmdir needs the folder to be empty by then.
    store.reset();
    unlink(path.c_str());
    unlink((path + "-journal").c_str());
    rmdir(folder.data());
    // Both searches ran over the same bytes, so different counts mean that one of them is wrong
    // and the times cannot be compared.
    if (storedHits != hits) {
        std::fprintf(stderr, "bench-search: %zu hits in memory, %zu from the file\n", hits, storedHits);
        return 1;
    }
    return 0;
}
