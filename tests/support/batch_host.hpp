// One batch-host session in a scratch folder: the command line built from what the test sets,
// the list windows read from the host's JSON export (--chooser-json).
#pragma once

#include "tests/support/process.hpp"

#include <map>
#include <string>
#include <vector>

namespace testing_support {

// A database of one 16-byte data segment holding "QUARRY-TEST-DATA", nothing to analyse.
std::string dataSegmentJson();
// A code segment of a known architecture: the host has analysis to do.
std::string codeSegmentJson();

using Row = std::vector<std::string>;

struct ListWindow {
    std::string title;
    std::vector<std::string> columns;
    std::vector<int> widths;
    int icon = -1;
    std::vector<Row> rows;
};

struct BatchResult : ProcessResult {
    std::vector<ListWindow> lists; // open when the session ended, in the order the host printed them

    // The rows of the list window with that title; none when it is not open.
    std::vector<Row> rows(const std::string &title = "{ YARA Matches }") const;
    // The same rows, each as the host prints it: its cells joined by tabs.
    std::vector<std::string> rowLines(const std::string &title = "{ YARA Matches }") const;
    // The output window's lines: standard output up to the list windows.
    std::vector<std::string> consoleLines() const;
};

struct BatchHost {
    int bits = 64;
    std::string dir;                        // scratch folder: the input, the database, rules files
    std::string input;                      // the host's INPUT
    std::string db;                         // dir/input.qdb
    std::vector<std::string> options;       // ahead of the run and INPUT, in the order given
    std::map<std::string, std::string> env; // added to the test's own
    std::vector<std::string> launcher;      // runs the host (e.g. prlimit ... --)
    int runs = 0;                           // --run Quarry with --repeat when more than 1

    // A session in a new folder over dir/input.json holding json.
    static BatchHost overJson(const std::string &json, int bits = 64);
    // A session in a new folder over dir/NAME holding bytes.
    static BatchHost overFile(const std::string &name, const std::string &bytes, int bits = 64);

    BatchHost &with(std::vector<std::string> more);
    // Runs the plug-in times times in the session.
    BatchHost &runQuarry(int times = 1);
    // Picks this rules file in the options dialog (LOAD ALT RULES).
    BatchHost &pickRules(const std::string &path);
    // Picks path and runs the plug-in times times.
    BatchHost &withRules(const std::string &path, int times = 1);
    // Writes rules to dir/rules.yar and picks it.
    BatchHost &withRulesText(const std::string &rules);

    std::vector<std::string> arguments() const;
    BatchResult run(int timeoutSeconds = 120) const;

private:
    std::string listsPath; // the export, in a folder of its own: never on the database's disk
};

// The run's opening: an empty line and the banner with the version and a build date.
bool isBanner(const std::vector<std::string> &lines, size_t at);
// lines[from..] without the timing figures: "N rules loaded in T" becomes "N rules loaded".
std::vector<std::string> withoutTimes(const std::vector<std::string> &lines, size_t from);
// The cells of a row joined by tabs, as the host prints it.
std::string joinedRow(const Row &row);

} // namespace testing_support
