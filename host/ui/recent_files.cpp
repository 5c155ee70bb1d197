/*
 * Holds no list in memory: a change reads the stored one, edits that copy and writes it back.
 */
#include "host/ui/recent_files.hpp"

#include <QSettings>

namespace host {

namespace {
const QString kKey = QStringLiteral("recentFiles");
}

QStringList RecentFiles::list() const {
    return QSettings().value(kKey).toStringList();
}

void RecentFiles::add(const QString &path) {
    QStringList files = list();
    // Removing the path first moves a reopened file to the front instead of listing it twice.
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kMax)
        files.removeLast();
    QSettings().setValue(kKey, files);
}

void RecentFiles::remove(const QString &path) {
    QStringList files = list();
    files.removeAll(path);
    QSettings().setValue(kKey, files);
}

} // namespace host
