// term, the one release sequence, and the release of a previous run's engine objects.
#include "plugin/console.hpp"
#include "plugin/guard.hpp"
#include "plugin/state.hpp"
#include "results/match_chooser.hpp"
#include "scan/match_record.hpp"
#include "sdk/ui.hpp"
#include "ui/resources.hpp"

void releaseRuleEngine() {
    if (compiledRules) {
        yr_rules_destroy(compiledRules);
        compiledRules = nullptr;
    }
    if (ruleCompiler) {
        yr_compiler_destroy(ruleCompiler);
        ruleCompiler = nullptr;
    }
    if (engineStatus == 0) {
        yr_finalize();
        engineStatus = -1;
    }
}

namespace {

void releaseEverything() {
    releaseRuleEngine();
    clearMatchList();
    if (segmentNameCache)
        segmentNameCache->clear();
    matchListOpen = false;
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
