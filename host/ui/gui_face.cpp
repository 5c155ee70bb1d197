/*
 * Passes the kernel's output, notices, progress, file questions and list window events on to the
 * main window, which does the work. Text goes to the output dock and, depending on the call, to a
 * standard stream too: output() copies it to stdout while tracing is on, notice() writes to stderr
 * either way.
 */
#include "host/ui/gui_face.hpp"

#include "host/loaders/printable_text.hpp"
#include "host/ui/file_dialogs.hpp"
#include "host/ui/main_window.hpp"
#include "host/ui/output_dock.hpp"

#include <QStatusBar>
#include <cstdio>

namespace host {

void GuiFace::output(const char *text, size_t size) {
    window_.output().append(QString::fromUtf8(text, int(size)));
    if (window_.traceUi()) {
        std::fwrite(text, 1, size, stdout);
        // Flushed at once, so that a reader of a piped stdout sees the text as it comes.
        std::fflush(stdout);
    }
}

void GuiFace::notice(const std::string &line) {
    // Made printable once, so that stderr and the dock show the same text.
    std::string shown = printable(line);
    std::fprintf(stderr, "%s\n", shown.c_str());
    window_.output().append(QString::fromStdString(shown) + '\n');
}

void GuiFace::progress(const AnalysisProgress &progress) {
    // The message leaves the status bar after five seconds unless a newer one replaces it.
    window_.statusBar()->showMessage(QString::fromStdString(progressText(progress)), 5000);
}

std::optional<std::string> GuiFace::askFile(bool forSaving, const std::string &filter,
                                            const std::string &prompt) {
    if (window_.traceUi())
        std::fprintf(stderr, "ui: file dialog %s in %s\n", prompt.c_str(),
                     fileDialogFolder(forSaving, filter).toUtf8().constData());
    return askFileDialog(&window_, forSaving, filter, prompt,
                         [this](const QString &line) { window_.trace(line); });
}

void GuiFace::listOpened(ListWindow &w) {
    window_.openListWindow(w);
}

void GuiFace::listRefreshed(ListWindow &w) {
    window_.refreshListWindow(w);
}

void GuiFace::listRowsChanged(ListWindow &w) {
    window_.refreshListRows(w);
}

void GuiFace::listClosing(ListWindow &w) {
    window_.removeListWindow(w);
}

void GuiFace::viewMoved(ea_t ea) {
    window_.moveView(ea);
}

void GuiFace::refreshViews() {
    window_.requestRepaint();
}

} // namespace host
