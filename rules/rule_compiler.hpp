// Compiling the rules file named by rulesPath into a new rule set, and making it the plug-in's.
#pragma once

#include <yara.h>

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
    void install();

private:
    friend bool compileRuleSet(NewRuleSet &ruleSet);
    int engineStatus_ = -1; // its own yr_initialize; -1: none
    YR_COMPILER *compiler_ = nullptr;
    YR_RULES *rules_ = nullptr;
};

// Compiles into ruleSet, which must be fresh. True when it holds the compiled rules; on false the
// reason has been printed.
bool compileRuleSet(NewRuleSet &ruleSet);
