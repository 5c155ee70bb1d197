/*
 * Runs the main window: sets it up from the options, opens INPUT if there is one and hands over to
 * Qt's event loop, whose result is the exit status.
 */
#include "host/app/gui_run.hpp"

#include "host/app/batch_run.hpp"
#include "host/ui/main_window.hpp"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace host {

int runGui(const BatchOptions &options, const std::string &defaultPluginDir, int &argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quarry"));
    QApplication::setApplicationName(QStringLiteral("quarry-host"));
    MainWindow window(options.pluginDir.empty() ? defaultPluginDir : options.pluginDir);
    window.setTraceUi(options.traceUi);
    window.setStrictLists(options.strictLists);
    window.show();
    if (!options.input.empty()) {
        QString error;
        // A failed open does not end the program: the error goes to standard error and a message
        // box, and the window stays usable.
        if (!window.openFile(openOptions(options), &error)) {
            std::fprintf(stderr, "quarry-host: %s\n", error.toUtf8().constData());
            QMessageBox::critical(&window, QObject::tr("Open a file"), error);
        }
    }
    return app.exec();
}

} // namespace host
