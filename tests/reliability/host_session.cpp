#include "tests/reliability/host_session.hpp"

#include "tests/support/paths.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

namespace reliability {

using namespace testing_support;

std::string smallDatabaseJson() {
    return R"({"segments": [{"name": ".data", "class": "DATA", "type": 3, "start": "0x1000", "end": "0x1010",
               "bytes": "51 55 41 52 52 59 2D 54 45 53 54 2D 44 41 54 41"}]})";
}

HostSession HostSession::overJson(const std::string &json, int bits) {
    return overFile("input.json", json, bits);
}

HostSession HostSession::overFile(const std::string &name, const std::string &bytes, int bits) {
    HostSession session;
    session.bits = bits;
    session.dir = makeTempDir();
    session.input = writeFile(session.dir + "/" + name, bytes);
    session.db = session.dir + "/input.qdb";
    return session;
}

HostSession &HostSession::withRules(const std::string &path, int runs) {
    return with({"--press", "LOAD ALT RULES", "--ask-file", path, "--run", "Quarry", "--repeat",
                 std::to_string(runs)});
}

HostSession &HostSession::with(std::vector<std::string> more) {
    options.insert(options.end(), more.begin(), more.end());
    return *this;
}

std::vector<std::string> HostSession::arguments() const {
    std::vector<std::string> args = {hostPath(bits), "--batch", "--quiet", "--db", db};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(input);
    return args;
}

ProcessResult HostSession::run(int timeoutSeconds) const {
    return runProcess(arguments(), env, timeoutSeconds);
}

bool fileExists(const std::string &path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::string queryText(const std::string &dbPath, const char *sql, const std::string &fallback) {
    sqlite3 *db = nullptr;
    std::string answer = fallback;
    if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            answer = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return answer;
}

int commentCount(const std::string &dbPath) {
    return std::stoi(queryText(dbPath, "SELECT count(*) FROM comments WHERE repeatable = 1", "-1"));
}

std::string integrityCheck(const std::string &dbPath) {
    return queryText(dbPath, "PRAGMA integrity_check", "cannot open");
}

size_t countOf(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

} // namespace reliability
