// A small database and a rules file whose one rule takes about as long as a test needs: its
// condition walks a loop once per scanned segment, whatever the segment's size.
#pragma once

#include "tests/desktop/x_desktop.hpp"

#include <string>
#include <vector>

namespace desktop {

struct ScanFixture {
    std::string database; // a JSON description with one 16-byte data segment
    std::string dbPath;   // the database it is loaded into
    std::string plugins;  // the build's plug-ins with the slow rule as their default rules
    // The host's arguments for that database and plug-in folder.
    std::vector<std::string> hostArgs() const;
};

// loopSteps: the rule's loop length; about 40 ns a step on a current core.
ScanFixture slowScanFixture(const Desktop &desktop, long loopSteps);

} // namespace desktop
