// Driving the main window as a person would: dialogs answered when they show, keys, clicks.
#pragma once

#include "host/ui/main_window.hpp"
#include "tests/support/paths.hpp"

#include <QString>
#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QAbstractButton;
class QDialog;
QT_END_NAMESPACE

namespace gui_testing {

// The one QApplication of the test program, on the platform ctest names (offscreen).
void ensureApplication();

// Processes events until done() holds; false after timeoutMs.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 30000);

// Calls answer with the next modal dialog (progress boxes aside) once it shows.
void answerNextDialog(std::function<void(QDialog &)> answer);
// Clicks the visible button of the dialog whose text, without mnemonics, is text.
void clickButton(QWidget &dialog, const QString &text);

// A shown main window that loads the plug-ins of pluginDir (by default the build's).
std::unique_ptr<host::MainWindow> newWindow(const std::string &pluginDir = testing_support::pluginDir());
// Opens the input (database in dir) and waits for the analysis; fails the test when it cannot.
void openAndAnalyse(host::MainWindow &window, const host::OpenOptions &options);
host::OpenOptions sampleOptions(const std::string &dir);

// Ctrl-Y on the main window, its options dialog answered with CONTINUE.
void runQuarry(host::MainWindow &window);

// The address of a list window's "SEGMENT:ADDRESS" cell.
uint64_t addressOfCell(const QString &text);

} // namespace gui_testing
