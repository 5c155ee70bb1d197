// One batch-host session that runs the plug-in once over a database, with a rules file picked
// through the options dialog, and what it printed.
#pragma once

#include "tests/support/process.hpp"

#include <map>
#include <string>
#include <vector>

namespace results_test {

struct Session {
    int bits = 64;         // address width of the host
    std::string dir;       // scratch folder of the session
    std::string input;     // INPUT of the host
    std::string rulesPath; // the rules file the dialog picks
    std::vector<std::string> extraArgs;

    // A session over dir/db.json with the rules in dir/rules.yar.
    static Session fromJson(int bits, const std::string &json, const std::string &rules);

    std::string dbPath() const { return dir + "/db.qdb"; }
    testing_support::ProcessResult run() const;
};

using Row = std::vector<std::string>;

// The rows of the "{ YARA Matches }" window that the host printed after the runs.
std::vector<Row> matchRows(const std::string &out);
// --dump-comments lines: "0x401000" -> the comment, its escapes undone.
std::map<std::string, std::string> dumpedComments(const std::string &out);

// "{ 5A A5 07 3C }"-style hex text for the bytes.
std::string hexBytes(const std::vector<unsigned> &bytes);

} // namespace results_test
