// The rules: compiling the rules file with its includes, the engine's error names, and another
// rules file for one run. The state named below is the plug-in's (plugin/state.hpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

// Initialises the engine and compiles the rules file at rulesPath, its relative includes resolved
// against its folder, printing the engine's errors (and its warnings with verboseMessages).
// True when compiledRules holds the compiled rule set; on false the reason has been printed.
// Reads rulesPath and verboseMessages; writes rulesPathText, rulesFolder, engineStatus,
// ruleCompiler and compiledRules.
bool compileRuleSet();

// Name of an engine error code; "UNKNOWN" for codes without one. Never null. Reads no state.
const char *engineErrorName(int code);

// LOAD ALT RULES: asks for another rules file and writes rulesPath unless the user cancels or
// the path is refused.
void selectAlternateRules();

// An open C stream that closes itself, and the size of one.
struct FileCloser {
    void operator()(FILE *file) const { fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

// Size of an open stream, -1 on failure; the position is kept.
int32_t fileSize(FILE *stream);
