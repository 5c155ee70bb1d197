/*
 * Starts a host as a background child and examines it from outside, through its /proc entries
 * while it lives and through separate SQLite connections to its database file. Each probe opens
 * what it needs and closes it before returning, so the probes share no state. The comment count
 * and the integrity check both go through queryText, whose fallback covers a failed open, a failed
 * query and an empty result.
 */
#include "tests/reliability/host_session.hpp"

#include "tests/support/paths.hpp"
#include "tests/support/stored_text.hpp"

#include <csignal>
#include <dirent.h>
#include <fstream>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/stat.h>

namespace reliability {

using namespace testing_support;

namespace {

testing_support::ChildOptions backgroundOptions(const std::string &errPath, bool readOutput) {
    testing_support::ChildOptions options;
    if (readOutput)
        options.out = ChildOutput::pipe();
    options.err = ChildOutput::file(errPath);
    return options;
}

} // namespace

BackgroundHost::BackgroundHost(const std::vector<std::string> &args, const std::string &errPath,
                               bool readOutput)
    : child_(args, backgroundOptions(errPath, readOutput)) {}

BackgroundHost::~BackgroundHost() {
    kill();
}

// Tests call this and then the destructor repeats it, so a second call must stay harmless.
void BackgroundHost::kill() {
    child_.kill(SIGKILL);
    child_.wait();
}

long procStatusField(int pid, const std::string &field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // The colon is part of the match, so a longer field name cannot pass; stol skips the blanks
    // and stops at the unit: "VmRSS:   5120 kB" gives 5120.
    while (std::getline(status, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

int openFileCount(int pid) {
    DIR *folder = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (!folder)
        return -1;
    int count = 0;
    while (dirent *entry = readdir(folder))
        count += entry->d_name[0] != '.';
    closedir(folder);
    return count;
}

bool fileExists(const std::string &path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::string queryText(const std::string &dbPath, const char *sql, const std::string &fallback) {
    sqlite3 *db = nullptr;
    std::string answer = fallback;
    // Without SQLITE_OPEN_CREATE a missing file yields the fallback instead of a new, empty
    // database.
    if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        showCommentRows(db);
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            answer = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        // Must precede the close: sqlite3_close refuses a connection that still has a statement.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return answer;
}

void executeSql(const std::string &dbPath, const char *sql) {
    sqlite3 *db = nullptr;
    int rc = sqlite3_open(dbPath.c_str(), &db);
    char *error = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // Copied first, since the next two calls release the memory behind either message.
    std::string text = error ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("SQL failed on " + dbPath + ": " + text);
}

int commentCount(const std::string &dbPath) {
    return std::stoi(queryText(dbPath, "SELECT count(*) FROM comments WHERE repeatable = 1", "-1"));
}

std::string integrityCheck(const std::string &dbPath) {
    return queryText(dbPath, "PRAGMA integrity_check", "cannot open");
}

} // namespace reliability
