// Compiling the rules file into compiledRules.
#pragma once

// True when compiledRules holds the compiled rule set; on false the reason has been printed.
bool compileRuleSet();
