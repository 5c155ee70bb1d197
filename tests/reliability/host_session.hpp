// One batch-host session over a fixture in a scratch folder, and what it left in its database.
#pragma once

#include "tests/support/process.hpp"

#include <map>
#include <string>
#include <vector>

namespace reliability {

// A 16-byte data segment holding "QUARRY-TEST-DATA".
std::string smallDatabaseJson();

struct HostSession {
    int bits = 64;
    std::string dir;   // scratch folder
    std::string input; // the host's INPUT
    std::string db;    // dir/input.qdb
    std::vector<std::string> options;
    std::map<std::string, std::string> env;

    // A session in a new folder over dir/input.json holding json.
    static HostSession overJson(const std::string &json, int bits = 64);
    // A session in a new folder over dir/NAME holding bytes.
    static HostSession overFile(const std::string &name, const std::string &bytes, int bits = 64);

    // Runs the plug-in once per run with this rules file picked in the options dialog.
    HostSession &withRules(const std::string &path, int runs = 1);
    HostSession &with(std::vector<std::string> more);

    std::vector<std::string> arguments() const;
    testing_support::ProcessResult run(int timeoutSeconds = 120) const;
};

// A host started in the background: standard output readable line by line (or discarded),
// standard error into a file. Killed and reaped on destruction if still running.
class BackgroundHost {
public:
    BackgroundHost(const std::vector<std::string> &args, const std::string &errPath, bool readOutput);
    ~BackgroundHost();
    BackgroundHost(const BackgroundHost &) = delete;
    BackgroundHost &operator=(const BackgroundHost &) = delete;

    int pid() const { return pid_; }
    // The next line of standard output without its line feed; false at its end.
    bool readLine(std::string &line);
    void kill();
    // The wait status once it has ended.
    int wait();

private:
    int pid_ = -1;
    int out_ = -1;
    int status_ = 0;
    std::string pending_;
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

size_t countOf(const std::string &text, const std::string &what);

} // namespace reliability
