// A small database and a rules file whose one rule takes about as long as a test needs: its
// condition walks a loop once per scanned segment, whatever the segment's size.
#pragma once

#include "tests/desktop/x_desktop.hpp"

#include <string>
#include <vector>

namespace desktop {

struct ScanFixture {
    std::string database; // a JSON description of the segments
    std::string dbPath;   // the database it is loaded into
    std::string plugins;  // the build's plug-ins with the fixture's rule as their default rules
    // The host's arguments for that database and plug-in folder.
    std::vector<std::string> hostArgs() const;
};

// One 16-byte data segment. loopSteps: the rule's loop length; about 40 ns a step on a current
// core.
ScanFixture slowScanFixture(const Desktop &desktop, long loopSteps);
// The same segment, and a rule whose loop never ends by itself.
ScanFixture endlessScanFixture(const Desktop &desktop);
// 64 MB of zeros and a rule of one area.scan call over all of them, some ten seconds or more: the
// engine sees a cancel only when the call returns, so a cancelled scan winds down for a while.
ScanFixture stuckScanFixture(const Desktop &desktop);

} // namespace desktop
