/*
 * Ties one session to the listing, the hex view, the output and the plug-ins' list windows.
 * Opening a file prepares it first, then closes the old database, adopts the new one, shows it,
 * starts the analysis and loads the plug-ins. A change of the listing's row sets the session's
 * screen address and moves the position label and the hex view along. Two timers do the later
 * work: one polls the analysis, the other groups repaint requests. While running_ is set, a
 * plug-in may be pumping events, so opening a file and starting another run are refused and
 * closing the window asks first.
 */
#include "host/ui/main_window.hpp"

#include "host/ui/dock_shares.hpp"
#include "host/ui/edit_actions.hpp"
#include "host/ui/file_dialogs.hpp"
#include "host/ui/hex_dock.hpp"
#include "host/ui/list_review.hpp"
#include "host/ui/list_window_dock.hpp"
#include "host/ui/listing_navigation.hpp"
#include "host/ui/listing_view.hpp"
#include "host/ui/output_dock.hpp"
#include "host/ui/pane_focus.hpp"
#include "host/ui/position_label.hpp"
#include "host/ui/reference_commands.hpp"
#include "host/ui/search_actions.hpp"
#include "host/ui/window_settings.hpp"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <cstdio>
#include <cstdlib>

namespace host {

namespace {

constexpr int kRepaintMs = 100;
constexpr int kAnalysisPollMs = 100;
const QString kAppTitle = QStringLiteral("Quarry host");

// "Ctrl-Y" -> Ctrl+Y; a last '-' is the minus key itself.
QKeySequence hotkey(const char *text) {
    QString keys = QString::fromUtf8(text ? text : "");
    // The loop stops before the last character, so "Ctrl--" becomes "Ctrl+-". A null or empty text
    // gives an empty sequence, which means no shortcut.
    for (int i = 0; i + 1 < keys.size(); ++i)
        if (keys[i] == '-')
            keys[i] = '+';
    return QKeySequence(keys, QKeySequence::PortableText);
}

} // namespace

MainWindow::MainWindow(std::string pluginDir, QWidget *parent)
    : QMainWindow(parent), pluginDir_(std::move(pluginDir)), face_(*this),
      session_(std::make_unique<Session>(face_)), listing_(new ListingView), output_(new OutputDock(this)),
      hex_(new HexDock(this)), edits_(*session_) {
    setWindowTitle(kAppTitle);
    setCentralWidget(listing_);
    // The database is asked for at each call, because files are opened and closed while the
    // navigation object lives on.
    navigation_ = new ListingNavigation(*listing_, [this]() -> const Database * {
        return session_->isOpen() ? &session_->database() : nullptr;
    });
    references_ = new ReferenceCommands(
        *session_, *listing_, *navigation_,
        [this](const QString &text) { statusBar()->showMessage(text, 5000); }, this);
    position_ = new PositionLabel;
    // Runs for each change of the current row, also the one a rebuild causes when it restores the
    // selection. The screen address is set first, then the label and the hex view follow.
    listing_->onAddressChanged = [this](ea_t ea) {
        session_->screenEa = ea;
        trace(QString::fromStdString("view " + hexAddress(ea)));
        position_->show(session_->isOpen() ? &session_->database() : nullptr, ea);
        trace("position " + position_->fullText());
        followListing(ea);
    };
    addDockWidget(Qt::BottomDockWidgetArea, output_);
    addDockWidget(Qt::RightDockWidgetArea, hex_);
    // Both lower corners belong to the bottom area, so the docks there run under the hex view over
    // the full width.
    setCorner(Qt::BottomLeftCorner, Qt::BottomDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);
    // A pick in the hex view moves the listing, whose change of row then comes back through
    // followListing. It does not go through jumpTo and so is not kept in the jump history.
    hex_->onAddressPicked = [this](ea_t ea) { listing_->showAddress(ea); };
    edits_.onChanged = [this](const DatabaseEdits::Change &change) { changed(change); };
    // Lets the edit and search actions ask whether a plug-in is running at the moment they are
    // used.
    auto canChange = [this] { return !running_; };
    editActions_ = new EditActions(*listing_, edits_, *session_, canChange);
    search_ = new SearchActions(*this, *listing_, *navigation_, *session_, canChange);
    search_->onStatus = [this](const QString &text) { statusBar()->showMessage(text, 10000); };
    review_ = new ListReview(*this);
    review_->afterStep = [this] { listing_->setFocus(); };

    analysisLabel_ = new QLabel;
    analysisBar_ = new QProgressBar;
    analysisBar_->setRange(0, 100);
    analysisBar_->setMaximumWidth(160);
    analysisBar_->hide();
    statusBar()->addPermanentWidget(position_);
    statusBar()->addPermanentWidget(analysisLabel_);
    statusBar()->addPermanentWidget(analysisBar_);

    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString &text) {
        // An empty text only means that the last message was taken away.
        if (!text.isEmpty())
            trace("status " + text + (QApplication::overrideCursor() ? " (busy cursor)" : ""));
    });

    // Needs the edit, search, review and reference objects made above, as each adds its own
    // entries.
    buildMenus();
    if (!restoreWindowLayout(*this)) {
        QSize room = screen()->availableGeometry().size();
        // Without a kept layout the window takes at most nine tenths of the free screen: 1366 by
        // 768 gives 1229 by 691, while a large screen stops at 1440 by 900.
        resize(std::min(1440, room.width() * 9 / 10), std::min(900, room.height() * 9 / 10));
    }
    shares_ = new DockShares(*this);
    shares_->track(output_);
    shares_->track(hex_);
    for (QDockWidget *dock : {static_cast<QDockWidget *>(output_), static_cast<QDockWidget *>(hex_)})
        connect(dock, &QDockWidget::visibilityChanged, this, [this, dock](bool shown) {
            trace("dock " + dock->windowTitle() + (shown ? " shown" : " hidden"));
        });
    shares_->onSettled = [this] {
        trace(QStringLiteral("docks output %1 high, hex view %2 wide")
                  .arg(output_->height())
                  .arg(hex_->width()));
    };
    analysisTimer_.setInterval(kAnalysisPollMs);
    connect(&analysisTimer_, &QTimer::timeout, this, &MainWindow::pollAnalysis);
    repaintTimer_.setSingleShot(true);
    connect(&repaintTimer_, &QTimer::timeout, this, &MainWindow::repaintViews);
    // Started here so that the first requestRepaint has a time to measure from.
    sinceRepaint_.start();
}

MainWindow::~MainWindow() {
    session_.reset(); // its last calls reach the docks, which are still there
    // The docks are hidden as the base class destroys them, after this object's members are gone.
    shares_->onSettled = nullptr;
    for (QDockWidget *dock : {static_cast<QDockWidget *>(output_), static_cast<QDockWidget *>(hex_)})
        disconnect(dock, &QDockWidget::visibilityChanged, this, nullptr);
}

void MainWindow::buildMenus() {
    QMenu *file = menuBar()->addMenu(tr("&File"));
    QAction *open = file->addAction(tr("&Open..."), this, &MainWindow::openWithDialog);
    open->setShortcut(QKeySequence::Open);
    recentMenu_ = file->addMenu(tr("Open &recent"));
    // Filled each time it is about to show, so opening a file does not have to update the menu.
    connect(recentMenu_, &QMenu::aboutToShow, this, &MainWindow::fillRecentMenu);
    file->addSeparator();
    QAction *quit = file->addAction(tr("&Quit"), this, &QWidget::close);
    quit->setShortcut(QKeySequence::Quit);

    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    editActions_->addTo(*edit);
    edit->addSeparator();
    // Stays empty until loadPlugins fills it for an opened database.
    pluginsMenu_ = edit->addMenu(tr("&Plugins"));

    search_->addTo(*menuBar()->addMenu(tr("&Search")));

    QMenu *view = menuBar()->addMenu(tr("&View"));
    view->addAction(output_->toggleViewAction());
    view->addAction(hex_->toggleViewAction());
    view->addSeparator();
    review_->addTo(*view);
    view->addSeparator();
    references_->addToMenu(*view);
    view->addSeparator();
    QAction *next = view->addAction(tr("&Next pane"), this, [this] { focusPane(false); });
    next->setShortcut(Qt::Key_F6);
    QAction *previous = view->addAction(tr("&Previous pane"), this, [this] { focusPane(true); });
    previous->setShortcut(Qt::SHIFT | Qt::Key_F6);
}

void MainWindow::focusPane(bool backwards) {
    // `panes` and `names` must grow in step: the number focusNextPane returns is used as an index
    // into `names`.
    std::vector<Pane> panes{{listing_, nullptr}, {hex_->view(), hex_}};
    QStringList names{QStringLiteral("listing"), QStringLiteral("hex view")};
    for (ListWindowDock *dock : listWindows()) {
        panes.push_back({dock->view(), dock});
        names << QStringLiteral("list ") + dock->windowTitle();
    }
    panes.push_back({output_->findChild<QPlainTextEdit *>(), output_});
    names << QStringLiteral("output");
    int focused = focusNextPane(panes, backwards);
    if (focused >= 0)
        trace("focus " + names[focused]);
}

void MainWindow::fillRecentMenu() {
    recentMenu_->clear();
    // Each action keeps its own copy of the path, as the list behind the loop variable does not
    // outlive the loop.
    for (const QString &path : recent_.list())
        recentMenu_->addAction(path, this, [this, path] { openRecent(path); });
    if (recentMenu_->isEmpty())
        recentMenu_->addAction(tr("(none)"))->setEnabled(false);
}

bool MainWindow::openFile(const OpenOptions &options, QString *error) {
    // The running plug-in works on the open session, which must not be replaced under it.
    if (running_) {
        *error = tr("A plug-in is running.");
        return false;
    }
    // Preparing comes before anything is closed, so a file that fails to open costs the user
    // nothing.
    Result<Session::Prepared> next = session_->prepare(options);
    if (!next) {
        *error = QString::fromStdString(next.error()); // it names the file; the open database stays as it is
        return false;
    }
    if (session_->isOpen()) {
        session_->close();
        listing_->listing().setDatabase(nullptr);
        hex_->setDatabase(nullptr);
        // Kept jumps are addresses in the database just closed and mean nothing in the next one.
        navigation_->history().clear();
        edits_.clear();
    }
    session_->adopt(std::move(*next));
    showDatabase();
    loadPlugins();
    // An absolute path, so the entry still works when the program is started from another folder.
    recent_.add(QFileInfo(QString::fromStdString(session_->databasePath())).absoluteFilePath());
    return true;
}

void MainWindow::openWithDialog() {
    QString folder = lastFolder(QStringLiteral("open"));
    // With no remembered folder, the dialog starts beside the open database.
    if (folder.isEmpty() && session_->isOpen())
        folder = QFileInfo(QString::fromStdString(session_->databasePath())).absolutePath();
    std::optional<OpenOptions> options =
        askInputToOpen(this, folder, [this](const QString &line) { trace(line); });
    QString error;
    // A cancelled dialog gives no options and shows no error.
    if (options && !openFile(*options, &error))
        QMessageBox::critical(this, tr("Open a file"), error);
}

void MainWindow::openRecent(const QString &path) {
    OpenOptions options;
    options.input = path.toStdString();
    QString error;
    if (!openFile(options, &error)) {
        // Only a path that no longer exists leaves the list. Other failures, such as a plug-in
        // still running, keep the entry for another try.
        if (!QFileInfo::exists(path)) {
            recent_.remove(path);
            error += "\n\n" + tr("%1 is no longer listed in File > Open recent.").arg(path);
        }
        QMessageBox::critical(this, tr("Open a file"), error);
    }
}

void MainWindow::showDatabase() {
    setWindowTitle(kAppTitle + " - " + QString::fromStdString(session_->databasePath()));
    listing_->listing().setDatabase(&session_->database());
    hex_->setDatabase(&session_->database());
    const Database &db = session_->database();
    if (!db.entry() || !listing_->showAddress(*db.entry())) // a file opens where it starts running
        if (db.segmentCount())
            listing_->showAddress(db.segment(0).seg.start_ea);
    listing_->setFocus(); // its keys work at once
    session_->analysis().start();
    // Remembered so that pollAnalysis rebuilds the listing once at the end, and only if there was
    // something to analyse.
    analysisRunning_ = session_->analysis().pending();
    analysisTimer_.start(); // the first poll below stops it when there is nothing to wait for
    pollAnalysis();
}

void MainWindow::loadPlugins() {
    session_->plugins().loadFolder(pluginDir_);
    // Clearing the menu deletes the actions it owns, so the pointers in pluginActions_ have to go
    // with them.
    pluginsMenu_->clear();
    pluginActions_.clear();
    const std::vector<Plugin> &plugins = session_->plugins().loaded();
    // `n` counts hidden plug-ins too, since runPlugin uses it as an index into the loaded ones: of
    // three plug-ins with the second hidden, the menu's two actions run 0 and 2.
    for (size_t n = 0; n < plugins.size(); ++n) {
        const plugin_t &d = *plugins[n].descriptor;
        if (d.flags & PLUGIN_HIDE)
            continue;
        QString name = QString::fromUtf8(d.wanted_name ? d.wanted_name : "");
        // A plug-in without a name is listed under its file name.
        QAction *action =
            pluginsMenu_->addAction(name.isEmpty() ? QFileInfo(plugins[n].path.c_str()).fileName() : name);
        action->setShortcut(hotkey(d.wanted_hotkey));
        action->setShortcutContext(Qt::ApplicationShortcut);
        if (d.comment)
            action->setStatusTip(QString::fromUtf8(d.comment));
        connect(action, &QAction::triggered, this, [this, n] { runPlugin(n); });
        pluginActions_.push_back(action);
    }
    pluginsMenu_->setEnabled(!pluginActions_.empty());
}

void MainWindow::runPlugin(size_t index) {
    Plugin *plugin = session_->plugins().at(index);
    if (running_ || !plugin)
        return; // one run at a time: a plug-in's dialogs pump events
    // Stays set through the whole run, including events handled inside it; openFile, closeEvent,
    // pollAnalysis and the edit and search actions go by it.
    running_ = true;
    trace("run " + QString::fromUtf8(plugin->descriptor->wanted_name ? plugin->descriptor->wanted_name : ""));
    analysisLabel_->clear(); // not "Ready" while the run works
    session_->run(*plugin);
    running_ = false;
    trace("run ended");
    if (traceUi_) // once the output window has laid out what the run wrote
        QTimer::singleShot(100, this, [this] {
            trace(output_->endInView() ? "output end in view" : "output scrolled away from its end");
        });
    // If the analysis is still being polled, pollAnalysis shows "Ready" when that ends.
    if (!analysisTimer_.isActive())
        showReady();
}

// Follows the session's order of open windows, as lists_ is looked up by pointer only. A window
// without a dock is left out.
std::vector<ListWindowDock *> MainWindow::listWindows() const {
    std::vector<ListWindowDock *> docks;
    for (const auto &w : session_->lists().open())
        if (auto found = lists_.find(w.get()); found != lists_.end())
            docks.push_back(found->second);
    return docks;
}

QIcon MainWindow::iconFor(int id) const {
    const QImage *image = session_->icons().find(id);
    return image ? QIcon(QPixmap::fromImage(*image)) : QIcon();
}

void MainWindow::openListWindow(ListWindow &w) {
    auto *dock = new ListWindowDock(w, iconFor(w.chooser->icon), this);
    dock->onClose = [this](ListWindowDock &d) { closeListWindow(d); };
    if (traceUi_)
        dock->onTrace = [this, title = dock->windowTitle()](const QString &line) {
            trace("list " + title + ": " + line);
        };
    references_->attach(*dock);
    // Taken before the new dock enters lists_, so it holds only older docks; otherwise the new one
    // could be placed as a tab on itself.
    std::vector<ListWindowDock *> open = listWindows();
    lists_[&w] = dock;
    if (open.empty()) {
        addDockWidget(Qt::BottomDockWidgetArea, dock);
        // The first list window takes the left part of the bottom area and the output the right:
        // in a window 1440 by 900 they get 864 and 576 of the width and the list asks for a height
        // of 360. Later list windows become tabs on the last one.
        splitDockWidget(dock, output_, Qt::Horizontal);
        resizeDocks({dock, output_}, {width() * 3 / 5, width() * 2 / 5}, Qt::Horizontal);
        resizeDocks({dock}, {height() * 2 / 5}, Qt::Vertical);
    } else {
        tabifyDockWidget(open.back(), dock);
    }
    dock->show();
    dock->raise();
    keepColumnWidths(*dock->view(), dock->windowTitle());
    shares_->track(dock);
    review_->used(dock);
    trace("list opened " + dock->windowTitle());
}

// Unlike refreshListRows, this also renews the icon and brings the dock to the front.
void MainWindow::refreshListWindow(ListWindow &w) {
    if (auto found = lists_.find(&w); found != lists_.end()) {
        found->second->setIcon(iconFor(w.chooser->icon));
        found->second->refresh();
        found->second->raise();
    }
}

void MainWindow::refreshListRows(ListWindow &w) {
    if (auto found = lists_.find(&w); found != lists_.end())
        found->second->refresh();
}

void MainWindow::closeListWindow(ListWindowDock &dock) {
    // The chooser's closed() may release what the plug-in holds; that is kept with the database.
    bool own = session_->isOpen() && !session_->store().inTransaction();
    // When a transaction is already open, closing becomes part of it and whoever began it commits;
    // beginning and committing here would end that one early.
    if (own)
        session_->store().begin();
    session_->lists().close(dock.window());
    if (own)
        session_->store().commit();
}

void MainWindow::removeListWindow(ListWindow &w) {
    auto found = lists_.find(&w);
    if (found == lists_.end())
        return;
    ListWindowDock *dock = found->second;
    // Leaves the map first, so that no later repaint or refresh reaches this dock, which stays
    // alive until the event loop deletes it.
    lists_.erase(found);
    trace("list closed " + dock->windowTitle());
    shares_->forget(dock);
    dock->detach();
    removeDockWidget(dock);
    dock->deleteLater(); // it may be closing itself right now
}

void MainWindow::setStrictLists(bool on) {
    session_->lists().setStrict(on);
}

void MainWindow::moveView(ea_t ea) {
    // Goes through jumpTo, so the move can be undone with Back. The focus changes only if a row
    // holds the address.
    if (navigation_->jumpTo(ea))
        listing_->setFocus();
}

void MainWindow::followListing(ea_t ea) {
    if (!session_->isOpen())
        return;
    const Database &db = session_->database();
    ea_t head = db.itemHead(ea);
    // The whole item is shown, not just the address: for 0x401002 inside a 5-byte item at 0x401000
    // the range is 0x401000 up to but not including 0x401005. The range has at least one byte even
    // if the item's end is not past its head.
    hex_->showItem(head, std::max(db.itemEnd(head), head + 1));
    trace(QString::fromStdString("hex " + hexAddress(head)));
}

void MainWindow::changed(const DatabaseEdits::Change &change) {
    const char *what = change.what == DatabaseEdits::What::Comment ? "comment " : "name ";
    std::string now = edits_.current(change.what, change.ea);
    trace(QString::fromStdString(what + hexAddress(change.ea) + " = " + now));
    // Repaints at once instead of through requestRepaint, because a new name may add a label row
    // and showAddress must search the new rows.
    repaintViews();
    listing_->showAddress(change.ea);
}

void MainWindow::requestRepaint() {
    // Requests made while the timer runs join the one already waiting. If the last repaint was 30
    // ms ago the timer is set to 70 ms; after 100 ms or more it fires as soon as events are
    // handled.
    if (!repaintTimer_.isActive())
        repaintTimer_.start(std::max<qint64>(0, kRepaintMs - sinceRepaint_.elapsed()));
}

void MainWindow::repaintViews() {
    // Direct calls count as well, so a request right after one waits its full interval.
    sinceRepaint_.restart();
    listing_->rebuildInPlace();
    // Strict windows are passed over here; refreshListWindow and refreshListRows still renew them.
    for (auto &[window, dock] : lists_)
        if (!window->strict || ReferenceCommands::ownsWindow(*window)) // the host's own lists follow names
            dock->refresh();
}

void MainWindow::pollAnalysis() {
    if (!session_->isOpen()) {
        analysisTimer_.stop();
        return;
    }
    Analysis &analysis = session_->analysis();
    // poll does its share of work and returns true once the analysis is finished; until then the
    // timer keeps running and only the progress is updated.
    if (analysis.pending() && !analysis.poll()) {
        analysisLabel_->setText(tr("Analysing"));
        analysisBar_->setValue(int(analysis.percentDone()));
        analysisBar_->show();
        return;
    }
    analysisTimer_.stop();
    analysisBar_->hide();
    if (analysisRunning_)
        listing_->rebuildInPlace(); // the code items are in
    analysisRunning_ = false;
    // During a run the label stays blank; runPlugin finds the timer stopped afterwards and shows
    // "Ready" itself.
    if (!running_)
        showReady();
}

void MainWindow::showReady() {
    analysisLabel_->setText(tr("Ready"));
    trace("ready");
}

void MainWindow::trace(const QString &line) const {
    if (traceUi_)
        std::fprintf(stderr, "ui: %s\n", line.toUtf8().constData());
}

void MainWindow::closeEvent(QCloseEvent *event) {
    if (running_) {
        // Asked from inside the run's event pumping: yes ends the process here, so the run's
        // changes are never committed and the database stays as before the run.
        event->ignore();
        if (QMessageBox::question(this, tr("Quit"), tr("A scan is running. Quit anyway?"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes) {
            std::fprintf(stderr, "quarry-host: quit during a run; the run's changes are not saved\n");
            // _Exit skips destructors and the flushing of stdio buffers, so output still waiting
            // in stdout is written out first.
            std::fflush(stdout);
            std::_Exit(0);
        }
        return;
    }
    // Saved before the session closes, because that takes the list windows away and would change
    // the layout.
    saveWindowLayout(*this);
    session_->close(); // list windows closed as a user would, plug-ins ended, changes saved
    event->accept();
}

} // namespace host
