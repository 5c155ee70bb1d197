// The compiler's callbacks: its errors and warnings, and the included files.
#pragma once

#include <yara.h>

#include <cstdint>

// The include callback's user data: what one compile's includes have cost so far. An include
// nested more than MAX_DEPTH files below the top rules file, or one whose bytes would take all
// the includes read past MAX_BYTES (a tree of files that include each other many times grows
// without end), is refused; so is every include after it, or after the user cancelled. Each
// refused include fails with the engine's include error.
struct IncludeBudget {
    static constexpr int MAX_DEPTH = 8;
    static constexpr uint64_t MAX_BYTES = uint64_t(1) << 30;
    const YR_COMPILER *compiler = nullptr; // its stack of open files says how deep an include is
    uint64_t bytesRead = 0;
    bool stopped = false;
};

// Prints an error (and sets the int at userData), or a warning with verboseMessages. Reads
// verboseMessages.
void YaraCompilerStatusCallback(int errorLevel, const char *fileName, int lineNumber, const YR_RULE *rule,
                                const char *message, void *userData);
// The text of an included file, relative names resolved against rulesFolder; userData is the
// compile's IncludeBudget. Reads rulesFolder and verboseMessages.
const char *YaraCompilerIncludesCallback(const char *includeName, const char *callingRuleFileName,
                                         const char *callingRuleNamespace, void *userData);
// Frees what YaraCompilerIncludesCallback handed to the engine. Reads no state.
void YaraCompilerIncludeFreeCallback(const char *includedRules, void *userData);
