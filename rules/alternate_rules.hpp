// LOAD ALT RULES: another rules file for one run.
#pragma once

// Asks for another rules file; replaces rulesPath unless the user cancels.
void selectAlternateRules();
