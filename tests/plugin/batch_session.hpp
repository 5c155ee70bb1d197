// Running the plug-in through the batch host over a small database, and reading what it printed.
#pragma once

#include "tests/support/process.hpp"

#include <string>
#include <vector>

namespace plugin_test {

// A database of one 16-byte data segment holding "QUARRY-TEST-DATA", nothing to analyse.
std::string dataSegmentJson();
// A code segment of a known architecture: the host has analysis to do.
std::string codeSegmentJson();

struct Batch {
    int bits = 64;
    std::string dir;   // scratch folder: the input, the database, rules files
    std::string input; // the host's INPUT
    std::vector<std::string> options;
    bool runPlugin = true; // --run Quarry

    // A session in a new folder over dir/input.json holding json.
    static Batch over(int bits, const std::string &json);

    // Picks this rules file in the options dialog (LOAD ALT RULES).
    Batch &pickRules(const std::string &path);
    Batch &with(std::vector<std::string> more);

    testing_support::ProcessResult run() const;
};

// The output window's lines up to the list windows the host prints after the runs.
std::vector<std::string> consoleLines(const std::string &out);

// The run's opening: an empty line and the banner with the version and a build date.
bool isBanner(const std::vector<std::string> &lines, size_t at);

// lines[from..] without the timing figures: "N rules loaded in T" becomes "N rules loaded".
std::vector<std::string> withoutTimes(const std::vector<std::string> &lines, size_t from);

} // namespace plugin_test
