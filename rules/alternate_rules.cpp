// Picking another rules file for the current run.
#include "plugin/rules_path.hpp"
#include "rules/rules.hpp"
#include "sdk/ui.hpp"

bool alternateRulesRefused = false;

void selectAlternateRules() {
    const char *path = ask_file(false, "*.yar;*.yara;*.rules", "Quarry: Select YARA rules file");
    if (path)
        alternateRulesRefused = !setRulesPath(path);
}

void resetAlternateRules() {
    alternateRulesRefused = false;
}
