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

// Prints an error (and sets the int at userData), or a warning with verboseMessages. Reads
// verboseMessages.
void YaraCompilerStatusCallback(int errorLevel, const char *fileName, int lineNumber, const YR_RULE *rule,
                                const char *message, void *userData);
// The text of an included file, relative names resolved against rulesFolder; userData is the
// compile's IncludeCount. Reads rulesFolder and verboseMessages.
const char *YaraCompilerIncludesCallback(const char *includeName, const char *callingRuleFileName,
                                         const char *callingRuleNamespace, void *userData);
// Frees what YaraCompilerIncludesCallback handed to the engine. Reads no state.
void YaraCompilerIncludeFreeCallback(const char *includedRules, void *userData);
