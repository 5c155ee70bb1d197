// The rules: compiling the rules file with its includes, the engine's error names, and another
// rules file for one run. The state named below is the plug-in's (plugin/state.hpp).
#pragma once

#include <yara.h>

#include <cstdint>
#include <cstdio>
#include <memory>

// A compiled rule set with the engine objects it was made with, not yet the plug-in's: the
// previous run's objects, which an open list window reads, stay as they are until install.
// Whatever it still holds when it goes is released, and the engine finalised for its
// initialise.
class NewRuleSet {
public:
    NewRuleSet() = default;
    ~NewRuleSet();
    NewRuleSet(const NewRuleSet &) = delete;
    NewRuleSet &operator=(const NewRuleSet &) = delete;

    // Null until the compile succeeded.
    const YR_RULES *rules() const { return rules_; }
    // Retires the plug-in's engine objects and makes these its ruleCompiler, compiledRules and
    // engineStatus. The caller empties matchList first: its records point into the old rules.
    // Writes ruleCompiler, compiledRules and engineStatus.
    void install();

private:
    friend bool compileRuleSet(NewRuleSet &ruleSet);
    int engineStatus_ = -1; // its own yr_initialize; -1: none
    YR_COMPILER *compiler_ = nullptr;
    YR_RULES *rules_ = nullptr;
};

// Destroys the plug-in's compiled rules and compiler and finalises the engine, each only when
// held. Writes compiledRules, ruleCompiler and engineStatus.
void releaseRuleEngine();

// Initialises the engine and compiles the rules file at rulesPath into ruleSet, which must be
// fresh; relative includes are resolved against the file's folder, and the engine's errors (and
// its warnings with verboseMessages) printed. True when ruleSet holds the compiled rules; on false
// the reason has been printed. Reads rulesPath and verboseMessages; writes rulesPathText and
// rulesFolder.
bool compileRuleSet(NewRuleSet &ruleSet);

// Name of an engine error code; "UNKNOWN" for codes without one. Never null. Reads no state.
const char *engineErrorName(int code);

// LOAD ALT RULES: asks for another rules file and writes rulesPath unless the user cancels or
// the path is refused; a refused path sets alternateRulesRefused. Writes rulesPath and
// alternateRulesRefused.
void selectAlternateRules();

// The last file picked could not be taken (its refusal has been printed): the run must end rather
// than scan other rules. Cleared by a pick that is taken and by resetAlternateRules.
extern bool alternateRulesRefused;
void resetAlternateRules();

// An open C stream that closes itself, and the size of one.
struct FileCloser {
    void operator()(FILE *file) const { fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

// Size of an open stream, -1 on failure; the position is kept.
int32_t fileSize(FILE *stream);
