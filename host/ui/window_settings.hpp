// What the window keeps in the host's settings from one session to the next: the main window's
// place, size and docks, the column widths of each list window (by title), and the folder each
// file dialog was last left in.
#pragma once

#include <QString>

class QMainWindow;
class QTableView;

namespace host {

void saveWindowLayout(const QMainWindow &window);
// False when nothing was kept yet.
bool restoreWindowLayout(QMainWindow &window);

// The widths a person gave the columns of the list window with this title come back, and any
// width they give later is kept.
void keepColumnWidths(QTableView &view, const QString &listTitle);

// The folder a file dialog (by its own key) was last left in; empty when none was.
QString lastFolder(const QString &dialog);
void setLastFolder(const QString &dialog, const QString &chosenFile);

} // namespace host
