/*
 * Each function opens its own default QSettings, so they all share the application's one store,
 * and the application's names must be set before the first call. Window layout, column widths and
 * dialog folders lie under separate keys and do not depend on each other.
 */
#include "host/ui/window_settings.hpp"

#include <QFileInfo>
#include <QHeaderView>
#include <QMainWindow>
#include <QSettings>
#include <QTableView>

namespace host {

namespace {
const QString kGeometry = QStringLiteral("window/geometry");
const QString kState = QStringLiteral("window/state");
// Saved with the dock state and compared on restoring: Qt refuses a state with another number.
constexpr int kLayoutVersion = 1;

QString columnsKey(const QString &title) {
    // Slashes would make groups of the key.
    return QStringLiteral("listColumns/") + QString(title).replace('/', '_').replace('\\', '_');
}
} // namespace

void saveWindowLayout(const QMainWindow &window) {
    QSettings settings;
    settings.setValue(kGeometry, window.saveGeometry());
    settings.setValue(kState, window.saveState(kLayoutVersion));
}

bool restoreWindowLayout(QMainWindow &window) {
    QSettings settings;
    QByteArray geometry = settings.value(kGeometry).toByteArray();
    // Without usable geometry the docks are left alone as well.
    if (geometry.isEmpty() || !window.restoreGeometry(geometry))
        return false;
    window.restoreState(settings.value(kState).toByteArray(), kLayoutVersion);
    return true;
}

void keepColumnWidths(QTableView &view, const QString &listTitle) {
    QString key = columnsKey(listTitle);
    QList<QVariant> widths = QSettings().value(key).toList();
    QHeaderView *header = view.horizontalHeader();
    // The last column stretches to the window: its width is not the person's.
    for (int col = 0; col < widths.size() && col + 1 < header->count(); ++col)
        if (widths[col].toInt() > 0)
            view.setColumnWidth(col, widths[col].toInt());
    // Connected after the widths are restored, so restoring does not write them back. With the
    // view as context the connection ends with it, which keeps the captured reference valid.
    QObject::connect(header, &QHeaderView::sectionResized, &view, [&view, key](int, int, int) {
        QHeaderView *h = view.horizontalHeader();
        QList<QVariant> now;
        for (int col = 0; col + 1 < h->count(); ++col)
            now << h->sectionSize(col);
        QSettings().setValue(key, now);
    });
}

QString lastFolder(const QString &dialog) {
    QString folder = QSettings().value(QStringLiteral("lastFolder/") + dialog).toString();
    // A folder that has been removed since counts as none.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void setLastFolder(const QString &dialog, const QString &chosenFile) {
    // Takes the path of a file and keeps its folder: "/data/in/a.bin" stores "/data/in".
    QSettings().setValue(QStringLiteral("lastFolder/") + dialog, QFileInfo(chosenFile).absolutePath());
}

} // namespace host
