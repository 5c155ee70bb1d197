// The compiler's callbacks: its errors and warnings, and the included files.
#include "rules/compiler_callbacks.hpp"
#include "rules/file_handle.hpp"

#include "platform/fault_injection.h"
#include "platform/paths.hpp"
#include "platform/printable_text.hpp"
#include "platform/system.hpp"
#include "plugin/console.hpp"
#include "plugin/guard.hpp"
#include "plugin/state.hpp"
#include "sdk/text.hpp"
#include "ui/wait_box.hpp"

#include <memory>

namespace {

constexpr int LEVEL_ERROR = YARA_ERROR_LEVEL_ERROR;
constexpr int LEVEL_WARNING = YARA_ERROR_LEVEL_WARNING;

void printCompilerMessage(int errorLevel, const char *fileName, int lineNumber, const YR_RULE *rule,
                          const char *message, int *compileFailed) {
    QUARRY_FAULT_POINT("status-callback");
    if (errorLevel == LEVEL_ERROR) {
        consoleMessage("\n ** Rule compile ERROR: **\n");
        *compileFailed = 1;
    } else if (errorLevel == LEVEL_WARNING) {
        if (!verboseMessages)
            return;
        consoleMessage("\n Rule compile WARNING:\n");
    }
    // The engine's texts quote include names and rule text as they stand in the file.
    consoleMessage(" File: \"%s\", line: %d\n", platform::printable(fileName ? fileName : "").c_str(),
                   lineNumber);
    // The line is labelled a description, but what stands there is the name of the rule's first
    // metadata entry.
    if (rule && rule->metas)
        consoleMessage(" Desc: \"%s\"\n", platform::printable(rule->metas->identifier).c_str());
    consoleMessage(" Reason: \"%s\"\n", platform::printable(message ? message : "").c_str());
    WaitBox::processIdaEvents();
}

struct AlignedFree {
    void operator()(char *text) const { platform::alignedFree(text); }
};
using IncludeText = std::unique_ptr<char, AlignedFree>;

// The path to open for an include: relative names against the top rules file's folder.
// False when it does not fit in a path buffer (a failed combine says so).
bool includePath(const char *includeName, char (&resolved)[PATH_CAPACITY]) {
    if (!platform::isRelativePath(includeName))
        return snprintf(resolved, sizeof resolved, "%s", includeName) < static_cast<int>(sizeof resolved);
    char combined[PATH_CAPACITY] = {};
    if (!platform::combinePath(combined, sizeof combined, rulesFolder, includeName)) {
        consoleMessage("YaraCompilerIncludesCallback: ** Failed to combine paths! **\n");
        return false;
    }
    // Without an absolute form the combined path names the same file.
    if (!platform::fullPath(resolved, sizeof resolved, combined))
        snprintf(resolved, sizeof resolved, "%s", combined);
    return true;
}

// The whole file followed by a zero byte, or null when it cannot be read (or is empty).
char *readInclude(const char *includeName) {
    char path[PATH_CAPACITY];
    if (!includePath(includeName, path))
        return nullptr;
    qwstring widePath;
    utf8_utf16(&widePath, path);
    FileHandle file(platform::openForSequentialRead(widePath.c_str()));
    if (!file)
        return nullptr;
    int32_t size = fileSize(file.get());
    if (size < 0)
        return nullptr;
    IncludeText text(static_cast<char *>(platform::alignedAlloc(size_t(size) + 1, 32)));
    if (!text)
        return nullptr;
    bool read = fread(text.get(), size_t(size), 1, file.get()) == 1;
    text.get()[size] = '\0';
    return read ? text.release() : nullptr;
}

// Counts one more include; false (said once) past the limit or when the user has cancelled.
bool mayInclude(IncludeCount &includes) {
    if (includes.stopped)
        return false;
    if (++includes.count > IncludeCount::MAX_INCLUDES) {
        consoleMessage("YaraCompilerIncludesCallback: ** More than %u includes! **\n",
                       IncludeCount::MAX_INCLUDES);
        includes.stopped = true;
    } else if (WaitBox::isUpdateDue() && WaitBox::updateAndPoll(0)) {
        consoleMessage("YaraCompilerIncludesCallback: ** Canceled **\n");
        includes.stopped = true;
    }
    return !includes.stopped;
}

} // namespace

void YaraCompilerStatusCallback(int errorLevel, const char *fileName, int lineNumber, const YR_RULE *rule,
                                const char *message, void *userData) {
    int *compileFailed = static_cast<int *>(userData);
    platform::Fault fault{};
    try {
        if (platform::runGuarded(
                [&] { printCompilerMessage(errorLevel, fileName, lineNumber, rule, message, compileFailed); },
                &fault))
            return;
    } catch (...) {
        fault = platform::Fault{PLATFORM_FAULT_CPP_EXCEPTION, 0, 0};
    }
    reportFault("YaraCompilerStatusCallback", fault, false);
    *compileFailed = 1;
}

const char *YaraCompilerIncludesCallback(const char *includeName, const char *callingRuleFileName,
                                         const char *, void *userData) {
    char *text = nullptr;
    guardedCall(
        [&] {
            if (verboseMessages)
                consoleMessage(" Include: Path: \"%s\", Calling rule: \"%s\"\n",
                               platform::printable(includeName).c_str(),
                               platform::printable(callingRuleFileName ? callingRuleFileName : "").c_str());
            QUARRY_FAULT_POINT("include-callback");
            if (userData && !mayInclude(*static_cast<IncludeCount *>(userData)))
                return;
            text = readInclude(includeName);
        },
        "YaraCompilerIncludesCallback(): ** C++ exception: \"%s\" **\n",
        "YaraCompilerIncludesCallback(): ** General C exception **\n", ConsoleReport());
    return text;
}

void YaraCompilerIncludeFreeCallback(const char *includedRules, void *) {
    platform::alignedFree(const_cast<char *>(includedRules));
}
