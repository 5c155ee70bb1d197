// The database file failing under the host: a full disk while a run commits its comments or the
// analysis saves its flags, a read-only file, a second host. Each ends with one line and exit
// status 1, never by a signal, and leaves a database that opens and works again.
#include "tests/reliability/host_session.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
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

namespace {

// Another program's transaction on a database file, held until the object goes.
class ForeignLock {
public:
    ForeignLock(const std::string &db, const char *sql) {
        int ready[2];
        if (pipe(ready) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            sqlite3 *raw = nullptr;
            bool held = sqlite3_open(db.c_str(), &raw) == SQLITE_OK &&
                        sqlite3_busy_timeout(raw, 5000) == SQLITE_OK &&
                        sqlite3_exec(raw, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
            char answer = held ? 'y' : 'n';
            (void)!write(ready[1], &answer, 1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char answer = 'n';
        held_ = read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
    }
    ~ForeignLock() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ForeignLock(const ForeignLock &) = delete;
    ForeignLock &operator=(const ForeignLock &) = delete;
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

struct ForeignLockCase {
    const char *name;
    const char *sql;  // the other program's
    bool newDb;       // the host rebuilds the database from its input
    bool runs;        // the host runs the plug-in
    const char *line; // all the host says on stderr, {DB} for the database
};

const ForeignLockCase FOREIGN_LOCK_CASES[] = {
    {"ExclusiveAtOpen", "BEGIN EXCLUSIVE; UPDATE info SET value = value", false, false,
     "quarry-host: the database {DB} is locked by another program; try again when it is closed\n"},
    {"ExclusiveAtNewDb", "BEGIN EXCLUSIVE; UPDATE info SET value = value", true, false,
     "quarry-host: the database {DB} is locked by another program; try again when it is closed\n"},
    {"ImmediateAtTheRunsStart", "BEGIN IMMEDIATE; UPDATE info SET value = value", false, true,
     "quarry-host: DB {DB}: locked by another program; the run was not started\n"},
};

void PrintTo(const ForeignLockCase &c, std::ostream *out) {
    *out << c.name;
}

class ForeignLockOnTheDatabase : public testing::TestWithParam<ForeignLockCase> {};

INSTANTIATE_TEST_SUITE_P(Table, ForeignLockOnTheDatabase, testing::ValuesIn(FOREIGN_LOCK_CASES),
                         [](const testing::TestParamInfo<ForeignLockCase> &info) { return info.param.name; });

// Named as a lock after a short wait, in one line: never called foreign or unreadable, and a
// rebuild never offers to replace it.
TEST_P(ForeignLockOnTheDatabase, IsNamedAsALockInOneLine) {
    const ForeignLockCase &c = GetParam();
    BatchHost session = BatchHost::overJson(dataSegmentJson());
    ASSERT_EQ(session.run().exitCode, 0);
    std::string before = readFile(session.db);
    if (!c.newDb)
        session.input = session.db; // no notice that an existing database is opened
    else
        session.with({"--new-db"});
    if (c.runs)
        session.withRules(writeFile(session.dir + "/rules.yar", "rule a { condition: true }\n"));
    {
        ForeignLock lock(session.db, c.sql);
        ASSERT_TRUE(lock.held());
        auto result = session.run(60);
        EXPECT_EQ(result.signal, 0) << result.err;
        EXPECT_EQ(result.exitCode, 1) << result.err;
        std::string line = c.line;
        line.replace(line.find("{DB}"), 4, session.db);
        std::string said; // Qt's own warnings aside
        for (const std::string &text : splitLines(result.err))
            if (text.rfind("QStandardPaths:", 0) != 0)
                said += text + "\n";
        EXPECT_EQ(said, line);
        EXPECT_EQ(result.out.find("Loading rules"), std::string::npos) << "the run was started";
    }
    EXPECT_EQ(readFile(session.db), before);
    EXPECT_EQ(integrityCheck(session.db), "ok");
}

// Another program that starts reading during a run keeps the run's commit waiting past its
// busy time-out: one line for it, the run aborted, nothing of it kept.
TEST(StoreFailure, CommitBusyWithAnotherProgramsReadIsOneLine) {
    BatchHost session = BatchHost::overJson(dataSegmentJson());
    ASSERT_EQ(session.run().exitCode, 0);
    session.input = session.db;
    std::string rules =
        writeFile(session.dir + "/rules.yar", "rule Mark { strings: $a = \"QUARRY\" condition: $a }\n");
    std::string errPath = session.dir + "/err.txt";
    BackgroundHost host(BatchHost(session).withRules(rules, 1000000).arguments(), errPath, true);
    std::string line;
    ASSERT_TRUE(host.readLine(line)); // its first run has begun
    ForeignLock reader(session.db, "BEGIN; SELECT count(*) FROM segments");
    ASSERT_TRUE(reader.held());
    std::string out; // read to its end while the host writes: a full pipe would stop it
    while (host.readLine(line))
        out += line + "\n";
    int status = host.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::string said;
    for (const std::string &text : splitLines(readFile(errPath)))
        if (text.rfind("QStandardPaths:", 0) != 0)
            said += text + "\n";
    EXPECT_EQ(said, "quarry-host: DB " + session.db +
                        ": locked by another program; this run's changes were not saved\n");
    EXPECT_EQ(countOf(out, "* Aborted *"), 1u) << out;
}

// A folder that takes no new file, holding a database file that may be written: for root a
// read-only bind mount of the folder with the file (made elsewhere) bound writable into it, for
// others a folder without write permission. Undone at the end.
class ReadOnlyFolder {
public:
    // Moves the database at db into the folder; false when no such folder can be made here.
    bool hold(const std::string &db) {
        path_ = dir_ + "/input.qdb";
        if (geteuid() != 0) {
            if (std::rename(db.c_str(), path_.c_str()) != 0 || chmod(dir_.c_str(), 0555) != 0)
                return false;
            reason_ = "Permission denied";
            return true;
        }
        writeFile(path_, ""); // where the file is bound
        folderMounted_ =
            ::mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
            ::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        fileMounted_ = folderMounted_ && ::mount(db.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) == 0;
        reason_ = "Read-only file system";
        return fileMounted_;
    }
    ~ReadOnlyFolder() {
        if (fileMounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
        if (folderMounted_)
            ::umount2(dir_.c_str(), MNT_DETACH);
        chmod(dir_.c_str(), 0700);
    }

    const std::string &dir() const { return dir_; }
    const std::string &path() const { return path_; }
    const std::string &reason() const { return reason_; }

private:
    std::string dir_ = makeTempDir(), path_, reason_;
    bool folderMounted_ = false, fileMounted_ = false;
};

// Where SQLite can keep no journal, nothing can be saved: the database opens for viewing, and a
// run is refused before it starts.
TEST(StoreFailure, DatabaseInAReadOnlyFolderOpensAndARunIsRefusedAtItsStart) {
    BatchHost session = BatchHost::overJson(dataSegmentJson());
    ASSERT_EQ(session.run().exitCode, 0);
    ReadOnlyFolder folder;
    if (!folder.hold(session.db))
        GTEST_SKIP() << "no read-only folder can be made here";
    session.input = session.db = folder.path();
    std::string before = readFile(session.db);

    auto viewed = session.run();
    EXPECT_EQ(viewed.exitCode, 0) << viewed.err;
    auto refused = BatchHost(session)
                       .withRules(writeFile(session.dir + "/rules.yar", "rule a { condition: true }\n"))
                       .run();
    EXPECT_EQ(refused.signal, 0) << refused.err;
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_NE(refused.err.find("quarry-host: DB " + session.db + ": its folder " + folder.dir() +
                               " is not writable (" + folder.reason() + "); the run was not started\n"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out.find("Loading rules"), std::string::npos) << "the run was started";
    EXPECT_EQ(readFile(session.db), before);
}

} // namespace
