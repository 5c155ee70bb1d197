// A database file of a few segments, one of them long enough that reading it whole is shared
// among threads, opened in a session; and two ways to damage its third chunk.
#pragma once

#include "host/kernel/session.hpp"
#include "host/kernel/store.hpp"
#include "tests/host/loaded_segment.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/recording_face.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace stored_bytes {

constexpr uint64_t MiB = 1 << 20;
// Long enough that reading it whole is shared among the helper connections.
constexpr uint64_t kBigStored = 12 * MiB + 7;

inline std::vector<uint8_t> pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = uint8_t(seed >> 16);
    }
    return bytes;
}

using kernel_tests::segment;

// "big" holds twelve chunks and a piece, then bytes not in the file; a gap; "small" of a few
// bytes; an empty segment.
inline host::LoadedImage sample() {
    using host::LoadedImage;
    LoadedImage image;
    image.segments.push_back(segment("big", 0x100000, 0x100000 + 13 * MiB, pattern(kBigStored, 1)));
    image.segments.push_back(segment("small", 0x1600000, 0x1600010, pattern(9, 2)));
    image.segments.push_back(segment("empty", 0x1700000, 0x1700000, {}));
    image.comments.push_back({0x1600001, false, "kept"});
    return image;
}

inline std::string createDatabase(const host::LoadedImage &image) {
    std::string path = testing_support::makeTempDir() + "/db.qdb";
    host::Store::create(path, host::Database(host::LoadedImage(image)), false, false);
    return path;
}

struct OpenSession {
    testing_support::RecordingFace face;
    host::Session session{face};
    explicit OpenSession(const std::string &path) {
        host::OpenOptions options;
        options.input = path;
        if (host::Result<void> opened = session.open(options); !opened)
            throw std::runtime_error(opened.error());
    }
    host::Database &db() { return session.database(); }
};

inline void deleteThirdChunk(const std::string &path) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM chunks WHERE segment = 0 AND kind = 0 AND n = 2", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

inline void breakThirdChunksPageChain(const std::string &path) {
    // The page that holds these bytes of the third chunk gets a next page that is not there.
    std::string file = testing_support::readFile(path);
    std::vector<uint8_t> inside = pattern(kBigStored, 1);
    size_t at = file.find(std::string(inside.begin() + 2 * MiB + 300000, inside.begin() + 2 * MiB + 300064));
    ASSERT_NE(at, std::string::npos);
    size_t pageSize = size_t(uint8_t(file[16])) << 8 | uint8_t(file[17]);
    if (pageSize == 1) // how the file says 65536
        pageSize = 65536;
    file.replace(at / pageSize * pageSize, 4, "\xFF\xFF\xFF\x7F");
    testing_support::writeFile(path, file);
}

} // namespace stored_bytes
