// The database file failing under the host: a full disk while a run commits its comments or the
// analysis saves its flags, a read-only file, a second host. Each ends with one line and exit
// status 1, never by a signal, and leaves a database that opens and works again.
#include "tests/reliability/host_session.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

using namespace reliability;
using namespace testing_support;

constexpr int MATCHES = 4096;             // one mark every 16 bytes of a 64 KiB segment
constexpr size_t CODE_BYTES = 256 * 1024; // its item flags take a 64 KiB chunk of their own

// A small tmpfs of its own for the database, where the test may mount one; unmounted at the end.
class ScratchDisk {
public:
    ScratchDisk() : dir_(makeTempDir()) {
        mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=4m") == 0;
    }
    ~ScratchDisk() {
        if (mounted_ && ::umount(dir_.c_str()) != 0)
            ::umount2(dir_.c_str(), MNT_DETACH);
    }
    ScratchDisk(const ScratchDisk &) = delete;
    ScratchDisk &operator=(const ScratchDisk &) = delete;

    bool mounted() const { return mounted_; }
    const std::string &dir() const { return dir_; }

    // Takes all the free room but leave bytes.
    void fill(uint64_t leave) {
        struct statvfs info {};
        ASSERT_EQ(::statvfs(dir_.c_str(), &info), 0);
        uint64_t free = uint64_t(info.f_bavail) * info.f_frsize;
        ASSERT_GT(free, leave);
        std::ofstream filler(dir_ + "/filler", std::ios::binary);
        std::string block(4096, '\0');
        for (uint64_t n = free - leave; n >= block.size(); n -= block.size())
            filler.write(block.data(), std::streamsize(block.size()));
    }
    void makeRoom() { std::remove((dir_ + "/filler").c_str()); }

    bool remountReadOnly() {
        return mounted_ && ::mount("tmpfs", dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=4m") == 0;
    }

private:
    std::string dir_;
    bool mounted_ = false;
};

std::string markedBlob() {
    std::string blob;
    for (int i = 0; i < MATCHES; ++i)
        blob += "QRY!" + std::string(12, char('a' + i % 26));
    return blob;
}

BatchHost markedSession(const std::string &dbDir) {
    BatchHost session = BatchHost::overJson(
        R"({"segments": [{"name": "blob", "class": "DATA", "type": 3, "start": "0x10000", "end": "0x20000",
             "file": {"path": "blob.bin", "offset": 0}}]})");
    writeFile(session.dir + "/blob.bin", markedBlob());
    session.db = dbDir + "/input.qdb";
    return session;
}

BatchHost codeSession(const std::string &dbDir) {
    BatchHost session = BatchHost::overJson(R"({"arch": "x86_64", "segments": [{"name": ".text",
        "class": "CODE", "type": 2, "start": "0x100000", "end": "0x140000",
        "file": {"path": "code.bin", "offset": 0}}]})");
    writeFile(session.dir + "/code.bin", std::string(CODE_BYTES, '\x90'));
    session.db = dbDir + "/input.qdb";
    return session;
}

struct FullDiskCase {
    const char *name;
    BatchHost (*make)(const std::string &dbDir);
    // Turns the freshly made database back into what the failing session must find.
    const char *prepare;
    bool runs;               // the session runs the plug-in
    const char *consequence; // the end of the line that names the database
    const char *savedQuery;  // what the session that works afterwards must have saved
    const char *saved;
};

const FullDiskCase FULL_DISK_CASES[] = {
    {"RunCommit", markedSession, "", true, "this run's changes were not saved",
     "SELECT count(*) FROM comments", "4096"},
    {"AnalysisSave", codeSession,
     "DELETE FROM chunks WHERE kind = 1; UPDATE info SET value = 0 WHERE key = 'analysed'; VACUUM", false,
     "the analysis results were not saved", "SELECT value FROM info WHERE key = 'analysed'", "1"},
};

void PrintTo(const FullDiskCase &c, std::ostream *out) {
    *out << c.name;
}

class FullDisk : public testing::TestWithParam<FullDiskCase> {};

INSTANTIATE_TEST_SUITE_P(Table, FullDisk, testing::ValuesIn(FULL_DISK_CASES),
                         [](const testing::TestParamInfo<FullDiskCase> &info) { return info.param.name; });

// The line of stderr that names the database, or an empty text.
std::string lineNaming(const std::string &err, const std::string &db) {
    size_t at = err.find("quarry-host: DB " + db + ": ");
    return at == std::string::npos ? std::string() : err.substr(at, err.find('\n', at) - at);
}

TEST_P(FullDisk, EndsTheSessionWithOneLineAndLosesNothing) {
    const FullDiskCase &c = GetParam();
    ScratchDisk disk;
    BatchHost session = c.make(disk.dir());
    auto created = session.run();
    ASSERT_EQ(created.exitCode, 0) << created.err;
    if (*c.prepare)
        executeSql(session.db, c.prepare);
    session.input = session.db;
    if (c.runs)
        session.withRules(writeFile(session.dir + "/marks.yar", "rule Mark { meta: description = \"mark\" "
                                                                "strings: $a = \"QRY!\" condition: $a }\n"));

    // Where no tmpfs can be mounted, a file-size limit keeps the database from growing instead.
    std::vector<std::string> args = session.arguments();
    if (disk.mounted())
        disk.fill(16 * 1024); // less than one page of the database
    else
        args.insert(args.begin(), {"prlimit", "--fsize=" + std::to_string(fileSize(session.db)), "--"});
    auto failed = testing_support::runProcess(args);
    EXPECT_EQ(failed.signal, 0) << failed.err;
    EXPECT_EQ(failed.exitCode, 1) << failed.err;
    std::string reason = disk.mounted() ? "database or disk is full" : "";
    std::string line = lineNaming(failed.err, session.db);
    EXPECT_NE(line.find(reason + "; " + c.consequence), std::string::npos) << failed.err;
    if (c.runs) {
        EXPECT_NE(failed.out.find("\n* Aborted *\n"), std::string::npos) << failed.out;
        EXPECT_EQ(commentCount(session.db), 0);
    }

    disk.makeRoom();
    EXPECT_EQ(integrityCheck(session.db), "ok");
    auto again = session.run();
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(queryText(session.db, c.savedQuery), c.saved);
}

TEST(StoreFailure, ReadOnlyDatabaseIsRefusedAtOpen) {
    ScratchDisk disk;
    BatchHost session = codeSession(disk.dir());
    auto created = session.run();
    ASSERT_EQ(created.exitCode, 0) << created.err;
    executeSql(session.db, "UPDATE info SET value = 0 WHERE key = 'analysed'");
    if (!disk.remountReadOnly()) {
        if (geteuid() == 0)
            GTEST_SKIP() << "permissions do not stop root from writing, and no tmpfs can be mounted";
        chmod(session.db.c_str(), 0444);
    }
    session.input = session.db;
    auto result = session.run();
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("quarry-host: the database " + session.db +
                              " is read-only; this host must be able to write it\n"),
              std::string::npos)
        << result.err;
}

// The second host is refused at once, not after the first one's busy time-out; so is a rebuild
// of the database under the first.
TEST(StoreFailure, SecondHostOnAnOpenDatabaseIsRefusedAtOnce) {
    BatchHost session = BatchHost::overJson(dataSegmentJson());
    std::string rules = writeFile(session.dir + "/rules.yar", "rule a { condition: true }\n");
    BackgroundHost first(BatchHost(session).withRules(rules, 1000000).arguments(), session.dir + "/first.txt",
                         true);
    std::string line;
    ASSERT_TRUE(first.readLine(line)); // its first run has begun: the database is open

    for (std::vector<std::string> extra : {std::vector<std::string>{}, {"--new-db"}}) {
        SCOPED_TRACE(extra.empty() ? "open" : "--new-db");
        auto second = BatchHost(session).with(extra).run(5);
        EXPECT_EQ(second.signal, 0) << second.err;
        EXPECT_EQ(second.exitCode, 1) << second.err;
        EXPECT_NE(second.err.find("quarry-host: the database " + session.db + " is open in another host\n"),
                  std::string::npos)
            << second.err;
    }
    first.kill();
    first.wait();
    EXPECT_EQ(integrityCheck(session.db), "ok");
}

} // namespace
