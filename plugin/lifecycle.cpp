// term, the one release sequence.
#include "plugin/console.hpp"
#include "plugin/guard.hpp"
#include "plugin/shell.hpp"
#include "plugin/state.hpp"
#include "results/results.hpp"
#include "rules/rules.hpp"
#include "scan/scan.hpp"
#include "sdk/ui.hpp"
#include "ui/resources.hpp"

namespace {

void releaseEverything() {
    releaseRuleEngine();
    clearMatchList();
    // The cache is created at module load and destroyed at unload, so it is emptied here and stays
    // usable for another run.
    if (segmentNameCache)
        segmentNameCache->clear();
    matchListOpen = false;
    // Clearing the flag makes the next run load the icon again, and lets a repeated call skip this
    // block. An icon of 0 means the host holds none.
    if (resourcesLoaded) {
        if (listIcon != 0) {
            free_custom_icon(listIcon);
            listIcon = 0;
        }
        unregisterResources();
        resourcesLoaded = false;
    }
}

} // namespace

void term() {
    guardedCall([] { releaseEverything(); }, "term(): ** C++ exception: \"%s\" **\n",
                "term(): ** General C exception **\n", ConsoleReport());
}
