// The host's main window: the listing in the middle, the output window and the list windows
// docked around it, File > Open, Edit > Plugins, and the analysis progress in the status bar.
#pragma once

#include "host/kernel/session.hpp"
#include "host/ui/database_edits.hpp"
#include "host/ui/gui_face.hpp"
#include "host/ui/recent_files.hpp"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <map>
#include <memory>
#include <vector>

QT_BEGIN_NAMESPACE
class QLabel;
class QMenu;
class QProgressBar;
QT_END_NAMESPACE

namespace host {

class DockShares;
class EditActions;
class HexDock;
class ListReview;
class ListingNavigation;
class ListingView;
class ListWindowDock;
class OutputDock;
class PositionLabel;
class ReferenceCommands;
class SearchActions;

class MainWindow : public QMainWindow {
public:
    // Plug-ins are loaded from pluginDir whenever a database opens.
    explicit MainWindow(std::string pluginDir, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Closes the open database (list windows, plug-ins) and opens another. On failure the old
    // database stays open, error says why, and false is returned.
    bool openFile(const OpenOptions &options, QString *error);
    // File > Open as a person uses it: dialogs, and a message box when the file cannot be opened.
    void openWithDialog();
    void openRecent(const QString &path);

    Session &session() { return *session_; }
    ListingView &listing() { return *listing_; }
    ListingNavigation &navigation() { return *navigation_; }
    OutputDock &output() { return *output_; }
    ReferenceCommands &references() { return *references_; }
    HexDock &hexView() { return *hex_; }
    DatabaseEdits &edits() { return edits_; }
    EditActions &editActions() { return *editActions_; }
    SearchActions &search() { return *search_; }
    ListReview &listReview() { return *review_; }
    std::vector<ListWindowDock *> listWindows() const;
    // The Edit > Plugins entries, one per loaded plug-in.
    const std::vector<QAction *> &pluginActions() const { return pluginActions_; }

    // Called by the face.
    void openListWindow(ListWindow &w);
    void refreshListWindow(ListWindow &w);
    // The rows of the list window, asked again where it is.
    void refreshListRows(ListWindow &w);
    void removeListWindow(ListWindow &w);
    void moveView(ea_t ea);
    // Repaints every view, at most every 100 ms.
    void requestRepaint();

    // For scripted sessions: the output window's text is copied to standard output, and each
    // step of the window is one stderr line: "ui: ready" (the status bar says Ready: analysis
    // done, no run under way), "ui: run NAME", "ui: run ended", "ui: list opened TITLE",
    // "ui: list closed TITLE", "ui: hex ADDRESS" (the hex view highlights the item there),
    // "ui: comment ADDRESS = TEXT" and "ui: name ADDRESS = NAME" (a change by hand, its undo or
    // redo landed), "ui: docks output H high, hex view W wide" (the docks laid out after the
    // window's size changed or a dock came), "ui: dock TITLE shown" or "... hidden" (the output
    // window or the hex view), "ui: file dialog PROMPT in FOLDER" (a plug-in's or a list
    // window's file dialog opens in FOLDER; empty: its own choice), "ui: file dialog name TEXT"
    // (a file dialog's name field now holds TEXT; a list window's line has its prefix),
    // "ui: status TEXT" (a status-bar message, with " (busy cursor)" while the busy cursor
    // shows), "ui: position TEXT" (the current address and its function).
    void setTraceUi(bool on) { traceUi_ = on; }
    // See ListWindows::setStrict; strict list windows are not redrawn with the other views.
    void setStrictLists(bool on);
    bool traceUi() const { return traceUi_; }
    // One "ui: LINE" on standard error when the trace is on.
    void trace(const QString &line) const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void fillRecentMenu();
    void showDatabase();
    void loadPlugins();
    void runPlugin(size_t index);
    void closeListWindow(ListWindowDock &dock);
    void repaintViews();
    void focusPane(bool backwards);
    void pollAnalysis();
    void showReady();
    QIcon iconFor(int id) const;
    // The listing moved to ea: the hex view follows.
    void followListing(ea_t ea);
    void changed(const DatabaseEdits::Change &change);

    std::string pluginDir_;
    GuiFace face_;
    std::unique_ptr<Session> session_;
    ListingView *listing_;
    ListingNavigation *navigation_;
    OutputDock *output_;
    ReferenceCommands *references_;
    PositionLabel *position_;
    HexDock *hex_;
    DatabaseEdits edits_;
    EditActions *editActions_ = nullptr;
    SearchActions *search_ = nullptr;
    ListReview *review_ = nullptr;
    DockShares *shares_ = nullptr;
    std::map<ListWindow *, ListWindowDock *> lists_;
    QMenu *pluginsMenu_ = nullptr;
    QMenu *recentMenu_ = nullptr;
    std::vector<QAction *> pluginActions_;
    QLabel *analysisLabel_;
    QProgressBar *analysisBar_;
    QTimer analysisTimer_;
    bool analysisRunning_ = false; // the listing shows the items from before the analysis
    QTimer repaintTimer_;
    QElapsedTimer sinceRepaint_;
    RecentFiles recent_;
    bool running_ = false; // a plug-in's run is under way
    bool traceUi_ = false;
};

} // namespace host
