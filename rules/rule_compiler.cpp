// Compiling the rules file named by rulesPath into a new rule set.
#include "rules/compiler_callbacks.hpp"
#include "rules/rules.hpp"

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
// File-level because the compiler keeps its address as callback user data; reset for each compile.
IncludeBudget includeBudget;

// rulesPathText and rulesFolder from the UTF-8 path.
void setRulesTexts(const char *path) {
    snprintf(rulesPathText, sizeof rulesPathText, "%.259s", path);
    snprintf(rulesFolder, sizeof rulesFolder, "%.258s", path);
    // Cuts the path where its file name begins: "C:/rules/a.yar" leaves "C:/rules/".
    rulesFolder[platform::findFileName(rulesFolder) - rulesFolder] = '\0';
}

} // namespace

// Frees the rules, then the compiler, then the engine under both. Each is reset once freed, so a
// repeated call does nothing.
void releaseRuleEngine() {
    if (compiledRules) {
        yr_rules_destroy(compiledRules);
        compiledRules = nullptr;
    }
    if (ruleCompiler) {
        yr_compiler_destroy(ruleCompiler);
        ruleCompiler = nullptr;
    }
    if (engineStatus == 0) {
        yr_finalize();
        engineStatus = -1;
    }
}

// Undoes whatever a compile got through; after install the members are empty and nothing is freed
// here.
NewRuleSet::~NewRuleSet() {
    if (rules_)
        yr_rules_destroy(rules_);
    if (compiler_)
        yr_compiler_destroy(compiler_);
    if (engineStatus_ == ERROR_SUCCESS)
        yr_finalize();
}

// yr_initialize counts its calls: with an old set loaded the count is 2 here, and the release
// takes it to 1, so the engine stays up for the new rules.
void NewRuleSet::install() {
    releaseRuleEngine();
    engineStatus = engineStatus_;
    ruleCompiler = compiler_;
    compiledRules = rules_;
    // Ownership has passed to the globals; left set, these would make the destructor free rules in
    // use.
    engineStatus_ = -1;
    compiler_ = nullptr;
    rules_ = nullptr;
}

// Builds into ruleSet and leaves the installed rules alone until install; on false, ruleSet's
// destructor frees what was made.
bool compileRuleSet(NewRuleSet &ruleSet) {
    ruleSet.engineStatus_ = yr_initialize();
    if (ruleSet.engineStatus_ != ERROR_SUCCESS) {
        consoleMessage("Quarry: ** YARA yr_initialize() failed with: %s **\n",
                       engineErrorName(ruleSet.engineStatus_));
        return false;
    }
    // A reference, so ruleSet owns the compiler from its creation and the early returns below
    // don't leak it.
    YR_COMPILER *&compiler = ruleSet.compiler_;
    int result = yr_compiler_create(&compiler);
    if (result != ERROR_SUCCESS) {
        consoleMessage("Quarry: ** YARA yr_compiler_create() failed with: %s **\n", engineErrorName(result));
        return false;
    }
    compileFailed = 0;
    includeBudget = IncludeBudget();
    includeBudget.compiler = compiler;
    yr_compiler_set_callback(compiler, YaraCompilerStatusCallback, &compileFailed);
    yr_compiler_set_include_callback(compiler, YaraCompilerIncludesCallback, YaraCompilerIncludeFreeCallback,
                                     &includeBudget);

    qstring path;
    utf16_utf8(&path, rulesPath);
    // Must precede yr_compiler_add_file: the include callback resolves relative names against
    // rulesFolder while the engine parses.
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
    // The path serves as namespace too, which is what the match list shows in its File column.
    int errors = yr_compiler_add_file(compiler, file.get(), path.c_str(), path.c_str());
    // The status callback has already printed the reason, so nothing is added here.
    if (compileFailed)
        return false;
    if (errors != 0) {
        // The result counts errors; the engine keeps the code of the last one.
        char cause[64];
        // With no code kept, three errors read "3 errors".
        if (compiler->last_error != ERROR_SUCCESS)
            snprintf(cause, sizeof cause, "%s", engineErrorName(compiler->last_error));
        else
            snprintf(cause, sizeof cause, "%d errors", errors);
        consoleMessage("Quarry: ** YARA yr_compiler_add_file() failed with: %s **\n", cause);
        return false;
    }
    file.reset();

    result = yr_compiler_get_rules(compiler, &ruleSet.rules_);
    if (result != ERROR_SUCCESS) {
        consoleMessage("Quarry: ** YARA yr_compiler_get_rules() failed with: %s **\n",
                       engineErrorName(result));
        return false;
    }
    return true;
}
