// A host in the background, what a process holds, and what a session left in its database.
#pragma once

#include "tests/support/batch_host.hpp"
#include "tests/support/process.hpp"

#include <map>
#include <string>
#include <vector>

namespace reliability {

// A host started in the background: standard output readable line by line (or discarded),
// standard error into a file. Killed and reaped on destruction if still running.
class BackgroundHost {
public:
    BackgroundHost(const std::vector<std::string> &args, const std::string &errPath, bool readOutput);
    ~BackgroundHost();
    BackgroundHost(const BackgroundHost &) = delete;
    BackgroundHost &operator=(const BackgroundHost &) = delete;

    int pid() const { return child_.pid(); }
    // The next line of standard output without its line feed; false at its end.
    bool readLine(std::string &line) { return child_.readLine(line); }
    // SIGKILL, and reaped.
    void kill();
    // The wait status once it has ended.
    int wait() { return child_.wait(); }

private:
    testing_support::ChildProcess child_;
};

// A field of /proc/PID/status as a number ("VmRSS" in kB, "Threads"); -1 when absent.
long procStatusField(int pid, const std::string &field);
// The process's open file descriptors.
int openFileCount(int pid);

bool fileExists(const std::string &path);
// The first column of the first row that sql gives on a database file, or fallback.
std::string queryText(const std::string &dbPath, const char *sql, const std::string &fallback = "");
// Runs sql (any number of statements) on a database file; std::runtime_error when it fails.
void executeSql(const std::string &dbPath, const char *sql);
// Repeatable comments in a database file, by SQL; -1 when it cannot be read.
int commentCount(const std::string &dbPath);
// PRAGMA integrity_check's answer ("ok" for a sound file).
std::string integrityCheck(const std::string &dbPath);

} // namespace reliability
