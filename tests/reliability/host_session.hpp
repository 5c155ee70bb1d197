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

bool fileExists(const std::string &path);
// The first column of the first row that sql gives on a database file, or fallback.
std::string queryText(const std::string &dbPath, const char *sql, const std::string &fallback = "");
// Repeatable comments in a database file, by SQL; -1 when it cannot be read.
int commentCount(const std::string &dbPath);
// PRAGMA integrity_check's answer ("ok" for a sound file).
std::string integrityCheck(const std::string &dbPath);

size_t countOf(const std::string &text, const std::string &what);

} // namespace reliability
