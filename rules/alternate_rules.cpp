// Picking another rules file for the current run.
#include "plugin/rules_path.hpp"
#include "rules/rules.hpp"
#include "sdk/ui.hpp"

void selectAlternateRules() {
    const char *path = ask_file(false, "*.yar;*.yara;*.rules", "Quarry: Select YARA rules file");
    if (path)
        setRulesPath(path);
}
