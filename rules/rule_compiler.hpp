// Compiling the rules file into compiledRules, engine error names, the alternate rules file.
#pragma once

#include <yara.h>

// True when compiledRules holds the compiled rule set; on false the reason has been printed.
bool compileRuleSet();
// Name of an engine error code; "UNKNOWN" for codes without one. Never null.
const char *engineErrorName(int code);
// Asks for another rules file; replaces rulesPath unless the user cancels.
void selectAlternateRules();

// The engine's callbacks.
void YaraCompilerStatusCallback(int errorLevel, const char *fileName, int lineNumber, const YR_RULE *rule,
                                const char *message, void *userData);
const char *YaraCompilerIncludesCallback(const char *includeName, const char *callingRuleFileName,
                                         const char *callingRuleNamespace, void *userData);
void YaraCompilerIncludeFreeCallback(const char *includedRules, void *userData);
