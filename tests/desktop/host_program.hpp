// The real host program in its window mode on a test desktop, started with --trace-ui: its
// standard output is the output window's text, its standard error the host's own lines and one
// "ui: ..." line per step of the window (see host/ui/main_window.hpp).
#pragma once

#include "tests/desktop/x_desktop.hpp"

#include <string>
#include <vector>

namespace desktop {

class HostProgram {
public:
    // Starts build/bin/quarry-host (or quarry-host32) with args, then --trace-ui. Extra
    // environment variables are added to the desktop's.
    HostProgram(const Desktop &desktop, const std::vector<std::string> &args, int addressBits = 64,
                const std::map<std::string, std::string> &env = {});

    pid_t pid() const { return child_->pid(); }
    Child &process() { return *child_; }
    std::string out() const; // everything written to the output window so far
    std::string err() const; // everything the host wrote to standard error so far

    // Wait until the text appears (count times) on standard error / output; false after timeoutMs.
    bool waitForErr(const std::string &text, int timeoutMs = 30000, int count = 1) const;
    bool waitForOut(const std::string &text, int timeoutMs = 30000, int count = 1) const;

    // The main window ("Quarry host ..."), once mapped; 0 after timeoutMs.
    WindowId mainWindow(int timeoutMs = 20000) const;
    // The main window once its database is open and its analysis done ("ui: ready").
    WindowId waitUntilReady(int timeoutMs = 60000) const;

private:
    const Desktop &desktop_;
    std::string outPath_, errPath_;
    std::unique_ptr<Child> child_;
};

// Ctrl-Y on the main window: the options dialog once it is the active window, 0 when it does
// not come.
WindowId openOptionsDialog(const Desktop &desktop, const HostProgram &host, WindowId main);

// Ctrl-Y, LOAD ALT RULES (the last stop of the dialog's Tab order), the path typed into the file
// dialog that follows, then CONTINUE. Test assertions report what fails.
void runWithRules(const Desktop &d, const HostProgram &host, WindowId main, const std::string &rules);

// F6 until the pane ("listing", "list TITLE", "output") has the focus, as a person would press
// it; false when it never comes.
bool focusPane(const Desktop &desktop, const HostProgram &host, const std::string &pane);

// Types path into the file dialog (titled by the title pattern) until its name field holds it,
// then Enter until the dialog takes it: it closes, or another window of its title comes over it
// (a question). The completer of the name field may take an Enter for itself, and a slow host may
// let one go by, as a person sees and then presses it again. The field is read from the host's
// trace after the first since bytes of its standard error (from before the dialog opened).
bool enterPath(const Desktop &desktop, const HostProgram &host, WindowId dialog, const std::string &title,
               const std::string &path, size_t since);

// How often text occurs in haystack.
int occurrences(const std::string &haystack, const std::string &text);

} // namespace desktop
