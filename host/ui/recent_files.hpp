// The databases opened lately, newest first, kept in the user's settings.
#pragma once

#include <QStringList>

namespace host {

class RecentFiles {
public:
    static constexpr int kMax = 8;

    QStringList list() const;
    void add(const QString &path);
    void remove(const QString &path);
};

} // namespace host
