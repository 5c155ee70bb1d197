// The compiler's callbacks: its errors and warnings, and the included files.
#pragma once

#include <yara.h>

// The include callback's user data: includes so far in one compile. Past MAX_INCLUDES (a tree of
// files that include each other many times grows without end) or once the user cancels, every
// include fails with the engine's include error.
struct IncludeCount {
    static constexpr unsigned MAX_INCLUDES = 10000;
    unsigned count = 0;
    bool stopped = false;
};

void YaraCompilerStatusCallback(int errorLevel, const char *fileName, int lineNumber, const YR_RULE *rule,
                                const char *message, void *userData);
const char *YaraCompilerIncludesCallback(const char *includeName, const char *callingRuleFileName,
                                         const char *callingRuleNamespace, void *userData);
void YaraCompilerIncludeFreeCallback(const char *includedRules, void *userData);
