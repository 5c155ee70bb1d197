/*
 * Carries one batch session through its stages: open the input, start Qt, wait for the analysis,
 * load the plug-ins, run the chosen one, print the results and close. runBatch owns the session
 * and the Qt application, and runSession does the work that needs both. The exit status is 0 or 1,
 * and the store is asked for failures after the stages that may write to it.
 */
#include "host/app/batch_run.hpp"

#include "host/app/batch_dialogs.hpp"
#include "host/app/batch_face.hpp"
#include "host/app/batch_report.hpp"
#include "host/kernel/session.hpp"
#include "host/loaders/printable_text.hpp"

#include <QApplication>
#include <QMainWindow>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

namespace host {

namespace {

// Returns the exit status, so that a caller can report and leave in one statement.
int fail(const std::string &line) {
    std::fprintf(stderr, "quarry-host: %s\n", printable(line).c_str());
    return 1;
}

// Without --select the entered row alone is the selection. The view line comes after enter has
// returned, so it shows the address the plug-in moved to, if it did.
void pressEnter(Session &session, const BatchOptions &o) {
    ListWindow *w = session.lists().lastOpened();
    if (!w) {
        session.face().notice("quarry-host: --enter: no list window is open");
    } else {
        sizevec_t selection;
        if (o.selection.empty())
            selection.push_back(*o.enterRow);
        for (size_t row : o.selection)
            selection.push_back(row);
        w->chooser->enter(&selection);
    }
    std::fprintf(stderr, "view: 0x%llX\n", static_cast<unsigned long long>(session.screenEa));
}

// The analysis threads leave what they freed in their own malloc arenas; it goes back to the
// system here, before the scan makes its copies.
void analyseAndRelease(Session &session) {
    session.analysis().wait();
    malloc_trim(0);
}

// Everything after loading, with the Qt application alive.
int runSession(Session &session, BatchFace &face, const BatchOptions &o,
               const std::string &defaultPluginDir) {
    if (!o.noWait)
        analyseAndRelease(session);
    if (session.storeFailed())
        return 1; // said already

    // Loaded after the wait, so without --no-wait the plug-ins start on a database whose analysis
    // has ended.
    session.plugins().loadFolder(o.pluginDir.empty() ? defaultPluginDir : o.pluginDir);
    // Stays null without --run: the loop below then makes no round, and the lists are still
    // printed.
    Plugin *plugin = nullptr;
    if (!o.run.empty() && !(plugin = session.plugins().find(o.run)))
        return fail("no plug-in named \"" + o.run + "\" is loaded");

    DialogAnswerer answerer(o, face);
    // A filter on the application sees the events of every dialog. It is removed when answerer is
    // destroyed at the end of this function.
    qApp->installEventFilter(&answerer);
    std::unique_ptr<ProgressCanceller> canceller;
    if (o.cancelProgressMs)
        canceller = std::make_unique<ProgressCanceller>(*o.cancelProgressMs,
                                                        [&session] { session.trace("progress canceled"); });
    // A store failure in one run stops the runs still to come.
    for (int n = 0; plugin && n < o.repeat && !session.storeFailed(); ++n) {
        if (canceller)
            canceller->setActive(true);
        session.trace("run " + o.run);
        session.run(*plugin);
        session.trace("run ended");
        if (canceller)
            canceller->setActive(false);
    }
    // --no-wait only moves the wait behind the runs; the results are still printed after the
    // analysis has ended.
    if (o.noWait)
        analyseAndRelease(session);
    if (session.storeFailed())
        return 1;

    printLists(session.lists());
    // A JSON file that cannot be written is reported but leaves the exit status at 0.
    if (!o.chooserJson.empty() && !writeListsJson(session.lists(), o.chooserJson))
        face.notice("quarry-host: cannot write " + o.chooserJson);
    if (o.enterRow)
        pressEnter(session, o);
    return 0;
}

} // namespace

// Both front ends use this. The --no-header and --no-references flags are turned round here, as
// the session's options say what to do rather than what to leave out.
OpenOptions openOptions(const BatchOptions &o) {
    OpenOptions open;
    open.input = o.input;
    open.dbPath = o.dbPath;
    open.newDb = o.newDb;
    open.load.forceRaw = o.raw;
    open.load.rawBase = o.base;
    open.load.header = !o.noHeader;
    open.references = !o.noReferences;
    return open;
}

int runBatch(const BatchOptions &o, const std::string &defaultPluginDir, int &argc, char **argv) {
    BatchFace face(o);
    Session session(face);
    session.traceUi = o.traceUi;
    session.lists().setStrict(o.strictLists);
    if (Result<void> opened = session.open(openOptions(o)); !opened)
        return fail(opened.error());
    face.progressLine("quarry-host: " + o.input + ": " + std::to_string(session.database().segmentCount()) +
                      " segments in the database " + session.databasePath());

    // Has to be set before QApplication is constructed, which reads it to choose its platform.
    // Offscreen needs no display; a value already in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QMainWindow mainWindow; // the host's main window, hidden in batch mode
    mainWindow.setWindowTitle("Quarry host");
    int status = runSession(session, face, o, defaultPluginDir);
    // Called by hand because app, declared after session, is destroyed before it.
    session.close(); // plug-ins end while Qt is still there
    // Closing can bring up a store failure of its own, which must still reach the exit status.
    if (session.storeFailed())
        status = 1;
    if (status == 0 && o.dumpComments)
        printRepeatableComments(session.database());
    return status;
}

} // namespace host
