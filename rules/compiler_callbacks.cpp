// The compiler's callbacks: its errors and warnings, and the included files.
#include "rules/compiler_callbacks.hpp"
#include "rules/rules.hpp"

#include "platform/fault_injection.h"
#include "platform/paths.hpp"
#include "platform/printable_text.hpp"
#include "platform/system.hpp"
#include "plugin/console.hpp"
#include "plugin/formatters.hpp"
#include "plugin/guard.hpp"
#include "plugin/state.hpp"
#include "sdk/text.hpp"
#include "ui/wait_box.hpp"

#include <cstring>
#include <memory>

namespace {

constexpr int LEVEL_ERROR = YARA_ERROR_LEVEL_ERROR;
constexpr int LEVEL_WARNING = YARA_ERROR_LEVEL_WARNING;

// The value of the rule's description metadata, or else of its first metadata entry, as text.
const char *describedAs(const YR_RULE &rule, char (&number)[24]) {
    const YR_META *meta;
    const YR_META *shown = rule.metas;
    const YR_RULE *walked = &rule;
    yr_rule_metas_foreach(walked, meta) {
        if (meta->type == META_TYPE_STRING && meta->identifier &&
            strcmp(meta->identifier, "description") == 0) {
            shown = meta;
            break;
        }
    }
    switch (shown->type) {
    case META_TYPE_STRING:
        return shown->string ? shown->string : "";
    case META_TYPE_BOOLEAN:
        return shown->integer ? "true" : "false";
    default:
        snprintf(number, sizeof number, "%lld", static_cast<long long>(shown->integer));
        return number;
    }
}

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
    if (rule && rule->metas) {
        char number[24];
        consoleMessage(" Desc: \"%s\"\n", platform::printable(describedAs(*rule, number)).c_str());
    }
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

// Stops every include from now on, saying why once.
void stopIncludes(IncludeBudget &budget, const char *why) {
    consoleMessage("YaraCompilerIncludesCallback: ** %s **\n", why);
    budget.stopped = true;
}

// The whole file followed by a zero byte, or null when it cannot be read (or is empty) or its
// bytes pass the budget.
char *readInclude(const char *includeName, IncludeBudget *budget) {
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
    if (budget) {
        if (budget->bytesRead + uint64_t(size) > IncludeBudget::MAX_BYTES) {
            char limit[BYTESIZE_TEXT_SIZE];
            qstring why;
            why.sprnt("The includes would read more than %s!",
                      formatByteSize(IncludeBudget::MAX_BYTES, limit));
            stopIncludes(*budget, why.c_str());
            return nullptr;
        }
        budget->bytesRead += uint64_t(size);
    }
    IncludeText text(static_cast<char *>(platform::alignedAlloc(size_t(size) + 1, 32)));
    if (!text)
        return nullptr;
    bool read = fread(text.get(), size_t(size), 1, file.get()) == 1;
    text.get()[size] = '\0';
    return read ? text.release() : nullptr;
}

// False (said once) for an include nested too deep, or once the user has cancelled.
bool mayInclude(IncludeBudget &budget) {
    if (budget.stopped)
        return false;
    // The files open now, the top rules file first: the new one comes below the last of them.
    int depth = budget.compiler ? budget.compiler->file_name_stack_ptr : 0;
    if (depth > IncludeBudget::MAX_DEPTH) {
        qstring why;
        why.sprnt("Includes nested more than %d deep!", IncludeBudget::MAX_DEPTH);
        stopIncludes(budget, why.c_str());
    } else if (WaitBox::isUpdateDue() && WaitBox::updateAndPoll(0)) {
        stopIncludes(budget, "Canceled");
    }
    return !budget.stopped;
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
            auto *budget = static_cast<IncludeBudget *>(userData);
            if (budget && !mayInclude(*budget))
                return;
            text = readInclude(includeName, budget);
        },
        "YaraCompilerIncludesCallback(): ** C++ exception: \"%s\" **\n",
        "YaraCompilerIncludesCallback(): ** General C exception **\n", ConsoleReport());
    return text;
}

void YaraCompilerIncludeFreeCallback(const char *includedRules, void *) {
    platform::alignedFree(const_cast<char *>(includedRules));
}
