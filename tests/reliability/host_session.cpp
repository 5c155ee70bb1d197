#include "tests/reliability/host_session.hpp"

#include "tests/support/paths.hpp"

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace reliability {

using namespace testing_support;

BackgroundHost::BackgroundHost(const std::vector<std::string> &args, const std::string &errPath,
                               bool readOutput) {
    int pipeEnds[2] = {-1, -1};
    if (readOutput && pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (readOutput)
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (readOutput) {
        close(pipeEnds[1]);
        out_ = pipeEnds[0];
    }
    if (failed)
        throw std::runtime_error("cannot start " + args[0]);
}

BackgroundHost::~BackgroundHost() {
    kill();
    if (out_ >= 0)
        close(out_);
}

bool BackgroundHost::readLine(std::string &line) {
    for (;;) {
        size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        char buffer[4096];
        ssize_t got = out_ >= 0 ? read(out_, buffer, sizeof buffer) : 0;
        if (got <= 0)
            return false;
        pending_.append(buffer, size_t(got));
    }
}

void BackgroundHost::kill() {
    if (pid_ > 0)
        ::kill(pid_, SIGKILL);
    wait();
}

int BackgroundHost::wait() {
    if (pid_ > 0 && waitpid(pid_, &status_, 0) == pid_)
        pid_ = -1;
    return status_;
}

long procStatusField(int pid, const std::string &field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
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

void executeSql(const std::string &dbPath, const char *sql) {
    sqlite3 *db = nullptr;
    int rc = sqlite3_open(dbPath.c_str(), &db);
    char *error = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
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
