// LOAD ALT RULES: another rules file for one run.
#pragma once

// Asks for another rules file; replaces rulesPath unless the user cancels.
void selectAlternateRules();

// The last file picked could not be taken (its refusal has been printed): the run must end rather
// than scan other rules. Cleared by a pick that is taken and by resetAlternateRules.
extern bool alternateRulesRefused;
void resetAlternateRules();
