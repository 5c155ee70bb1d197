#include "tests/desktop/host_program.hpp"

#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace desktop {

namespace {

std::atomic<int> started{0}; // names each host's files apart

std::string textOf(const std::string &path) {
    try {
        return testing_support::readFile(path);
    } catch (const std::exception &) {
        return ""; // not created yet
    }
}

// Types path into the file dialog that has the focus until its name field holds it, as a person
// looks at the field and types again: on a slow host the field's completer pops up and goes
// while the path is typed, and keys that reach it meanwhile are lost. The field is read from the
// host's trace after the first since bytes of its standard error. False when it never holds it.
bool typePath(const Desktop &d, const HostProgram &host, const std::string &path, size_t since) {
    auto field = [&] {
        const std::string err = host.err(), mark = "file dialog name ";
        size_t at = err.rfind(mark);
        if (at == std::string::npos || at < since)
            return std::string();
        size_t from = at + mark.size();
        return err.substr(from, err.find('\n', from) - from);
    };
    for (int tries = 0; tries < 3; ++tries) {
        if (field() == path)
            break;
        if (tries > 0)
            d.key("ctrl+a"); // what is left is typed over
        d.type(path);
        if (waitFor([&] { return field() == path; }, 5000))
            break;
    }
    return field() == path;
}

} // namespace

HostProgram::HostProgram(const Desktop &desktop, const std::vector<std::string> &args, int addressBits,
                         const std::map<std::string, std::string> &env)
    : desktop_(desktop) {
    std::string stem = desktop.scratch() + "/host" + std::to_string(++started);
    outPath_ = stem + ".out";
    errPath_ = stem + ".err";
    std::vector<std::string> command{testing_support::hostPath(addressBits)};
    command.insert(command.end(), args.begin(), args.end());
    command.insert(command.end(), {"--trace-ui", "--strict-lists"});
    std::map<std::string, std::string> all = desktop.environment();
    for (const auto &[k, v] : env)
        all[k] = v;
    child_ = startChild(command, all, outPath_, errPath_);
}

std::string HostProgram::out() const {
    return textOf(outPath_);
}

std::string HostProgram::err() const {
    return textOf(errPath_);
}

WindowId openOptionsDialog(const Desktop &desktop, const HostProgram &host, WindowId main) {
    if (!desktop.activate(main))
        return 0;
    desktop.key("ctrl+y");
    WindowId options = desktop.waitForWindow(host.pid(), "^Quarry [0-9]");
    return options && waitFor([&] { return desktop.activeWindow() == options; }, 5000) ? options : 0;
}

void runWithRules(const Desktop &d, const HostProgram &host, WindowId main, const std::string &rules) {
    WindowId options = openOptionsDialog(d, host, main);
    ASSERT_NE(options, 0u) << host.err();
    for (int i = 0; i < 5; ++i)
        d.key("Tab");
    d.key("space");
    WindowId files = d.waitForWindow(host.pid(), "^Quarry: Select YARA rules file$", 10000);
    ASSERT_NE(files, 0u) << host.err();
    ASSERT_TRUE(waitFor([&] { return d.activeWindow() == files; }, 5000));
    size_t opened = host.err().size();
    ASSERT_TRUE(enterPath(d, host, files, "^Quarry: Select YARA rules file$", rules, opened))
        << "the file dialog took the path: " << host.err();
    // Enter, as a person presses it. A slow host (under a sanitizer, on a busy machine) may let
    // that key go by while the dialog takes the focus back from the file dialog: a person then
    // clicks CONTINUE, the right button of the dialog's button box.
    auto optionsShown = [&] {
        std::vector<WindowId> shown = d.windows(host.pid(), "^Quarry [0-9]");
        return std::find(shown.begin(), shown.end(), options) != shown.end();
    };
    ASSERT_TRUE(waitFor([&] { return d.activeWindow() == options; }, 5000));
    d.key("Return");
    if (!waitFor([&] { return !optionsShown(); }, 10000))
        d.click(options, 250, 332);
    ASSERT_TRUE(waitFor([&] { return !optionsShown(); }, 10000)) << "CONTINUE was pressed";
}

bool enterPath(const Desktop &d, const HostProgram &host, WindowId dialog, const std::string &title,
               const std::string &path, size_t since) {
    auto onlyDialog = [&] {
        std::vector<WindowId> shown = d.windows(host.pid(), title);
        return shown.size() == 1 && shown.front() == dialog;
    };
    for (int tries = 0; tries < 3 && onlyDialog(); ++tries) {
        if (!typePath(d, host, path, since))
            return false;
        d.key("Return");
        waitFor([&] { return !onlyDialog(); }, 10000);
    }
    return !onlyDialog();
}

int occurrences(const std::string &haystack, const std::string &text) {
    int n = 0;
    for (size_t at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + text.size()))
        ++n;
    return n;
}

bool HostProgram::waitForErr(const std::string &text, int timeoutMs, int count) const {
    return waitFor([&] { return occurrences(err(), text) >= count; }, timeoutMs);
}

bool HostProgram::waitForOut(const std::string &text, int timeoutMs, int count) const {
    return waitFor([&] { return occurrences(out(), text) >= count; }, timeoutMs);
}

WindowId HostProgram::mainWindow(int timeoutMs) const {
    return desktop_.waitForWindow(pid(), "^Quarry host", timeoutMs);
}

WindowId HostProgram::waitUntilReady(int timeoutMs) const {
    WindowId w = mainWindow(timeoutMs);
    return w && waitForErr("ui: ready", timeoutMs) ? w : 0;
}

bool focusPane(const Desktop &d, const HostProgram &host, const std::string &pane) {
    std::string line = "ui: focus " + pane + "\n";
    int before = occurrences(host.err(), line);
    for (int presses = 0; presses < 8; ++presses) { // every pane once at most
        int focusLines = occurrences(host.err(), "ui: focus ");
        d.key("F6");
        if (!host.waitForErr("ui: focus ", 5000, focusLines + 1))
            return false;
        if (occurrences(host.err(), line) > before)
            return true;
    }
    return false;
}

} // namespace desktop
