// The run command: one whole scan, from the banner to the match list.
#include "platform/system.hpp"
#include "plugin/console.hpp"
#include "plugin/formatters.hpp"
#include "plugin/guard.hpp"
#include "plugin/rules_path.hpp"
#include "plugin/run_end.hpp"
#include "plugin/shell.hpp"
#include "plugin/state.hpp"
#include "results/results.hpp"
#include "rules/rules.hpp"
#include "scan/scan.hpp"
#include "sdk/sdk.hpp"
#include "ui/notice_sound.hpp"
#include "ui/options_dialog.hpp"
#include "ui/wait_box.hpp"

namespace {

enum class RunEnd { Finish, Canceled };

void printBanner() {
    qstring version, banner;
    banner.sprnt("v%s, built %s", versionString(version).c_str(), __DATE__);
    consoleMessage("\n>> Quarry: %s\n", banner.c_str());
}

// True when the list window shows this run's matches: newly opened, or already open and
// refreshed by the scan (the host then deletes the new object).
bool openMatchList() {
    MatchChooser *chooser = new MatchChooser();
    ssize_t opened = chooser->choose();
    return opened == 0 || opened == chooser_base_t::ALREADY_EXISTS;
}

RunEnd runSteps(bool &completed) {
    if (matchListOpen)
        playNoticeSound();
    printBanner();
    WaitBox::processIdaEvents();

    if (!auto_is_ok()) {
        consoleMessage("Quarry: * Please wait for IDA analysis to complete first!, Aborted *\n");
        return RunEnd::Finish;
    }
    if (!setDefaultRulesPath())
        return RunEnd::Finish;
    if (!resourcesLoaded)
        loadListIcon();

    resetAlternateRules();
    if (showOptionsDialog()) {
        consoleMessage("- Canceled -\n\n");
        return RunEnd::Canceled;
    }
    // The file the user picked is the one scanned, or none is.
    if (alternateRulesRefused)
        return RunEnd::Finish;

    WaitBox::show("Quarry", "Scanning..", "url(:/template/progress-style.qss)", ":/template/icon.png");
    WaitBox::updateAndPoll(-1);
    WaitBox::processIdaEvents();

    // The previous run's list and engine objects stay until the new rules have compiled and hold
    // a rule: a rerun that gets no further leaves the open list window as it was.
    NewRuleSet newRules;
    double start = timestamp();
    if (!compileRuleSet(newRules))
        return RunEnd::Finish;
    char count[COUNT_TEXT_SIZE], duration[DURATION_TEXT_SIZE];
    consoleMessage("%s rules loaded in %s\n", formatCount(newRules.rules()->num_rules, count),
                   formatDuration(timestamp() - start, duration));
    if (newRules.rules()->num_rules == 0) {
        consoleMessage("* No rules loaded, aborted *\n");
        return RunEnd::Finish;
    }
    // The records point into the rules that go now.
    clearMatchList();
    newRules.install();

    WaitBox::processIdaEvents();
    if (ScanSegments() != 0)
        return RunEnd::Finish;
    if (matchList.empty()) {
        consoleMessage("Done. No rule matches found.\n");
        completed = true;
        return RunEnd::Finish;
    }

    if (placeComments)
        placeMatchComments();
    matchListOpen = completed = openMatchList();
    consoleMessage("Quarry: Found %s matches in %s\n", formatCount(matchList.size(), count),
                   formatDuration(timestamp() - start, duration));
    return RunEnd::Finish;
}

} // namespace

bool run(size_t) {
    bool completed = false;
    RunEnd end = RunEnd::Finish;
    {
        // What the host's events asked for during the run (a list window's release) runs here.
        RunUnderWay underWay;
        guardedCall([&] { end = runSteps(completed); }, "run(): ** C++ exception: \"%s\" **\n",
                    "run(): ** General C exception **\n", ConsoleReport());
    }
    if (end == RunEnd::Canceled)
        return true;

    if (!completed)
        consoleMessage("* Aborted *\n");
    if (placeComments)
        refresh_idaview_anyway();
    WaitBox::hide();
    WaitBox::processIdaEvents();
    return true;
}
