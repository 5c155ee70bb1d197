// Compiling the rules file named by rulesPath into compiledRules.
#include "rules/rule_compiler.hpp"
#include "rules/compiler_callbacks.hpp"
#include "rules/engine_errors.hpp"
#include "rules/file_handle.hpp"

#include "platform/paths.hpp"
#include "platform/printable_text.hpp"
#include "platform/system.hpp"
#include "plugin/console.hpp"
#include "plugin/formatters.hpp"
#include "plugin/state.hpp"
#include "sdk/text.hpp"
#include "ui/wait_box.hpp"

#include <cerrno>
#include <cstring>

namespace {

// Set by the status callback when the engine reports an error.
int compileFailed = 0;
IncludeCount includeCount;

// rulesPathText and rulesFolder from the UTF-8 path.
void setRulesTexts(const char *path) {
    snprintf(rulesPathText, sizeof rulesPathText, "%.259s", path);
    snprintf(rulesFolder, sizeof rulesFolder, "%.258s", path);
    rulesFolder[platform::findFileName(rulesFolder) - rulesFolder] = '\0';
}

} // namespace

bool compileRuleSet() {
    engineStatus = yr_initialize();
    if (engineStatus != ERROR_SUCCESS) {
        consoleMessage("Quarry: ** YARA yr_initialize() failed with: %s **\n", engineErrorName(engineStatus));
        return false;
    }
    int result = yr_compiler_create(&ruleCompiler);
    if (result != ERROR_SUCCESS) {
        consoleMessage("Quarry: ** YARA yr_compiler_create() failed with: %s **\n", engineErrorName(result));
        return false;
    }
    compileFailed = 0;
    includeCount = IncludeCount();
    yr_compiler_set_callback(ruleCompiler, YaraCompilerStatusCallback, &compileFailed);
    yr_compiler_set_include_callback(ruleCompiler, YaraCompilerIncludesCallback,
                                     YaraCompilerIncludeFreeCallback, &includeCount);

    qstring path;
    utf16_utf8(&path, rulesPath);
    setRulesTexts(path.c_str());
    consoleMessage("Loading rules from: \"%s\"\n", platform::printable(rulesPathText).c_str());
    WaitBox::processIdaEvents();

    FileHandle file(platform::openForSequentialRead(rulesPath));
    if (!file) {
        char reason[ERROR_TEXT_SIZE] = "Unknown error";
        platform::systemErrorText(uint32_t(errno), reason, sizeof reason);
        consoleMessage("Quarry: ** Rules open failed with: \"%s\" **\n", reason);
        return false;
    }
    int errors = yr_compiler_add_file(ruleCompiler, file.get(), path.c_str(), path.c_str());
    if (compileFailed)
        return false;
    if (errors != 0) {
        consoleMessage("Quarry: ** YARA yr_compiler_add_file() failed with: %s **\n",
                       engineErrorName(errors));
        return false;
    }
    file.reset();

    result = yr_compiler_get_rules(ruleCompiler, &compiledRules);
    if (result != ERROR_SUCCESS) {
        consoleMessage("Quarry: ** YARA yr_compiler_get_rules() failed with: %s **\n",
                       engineErrorName(result));
        return false;
    }
    return true;
}
