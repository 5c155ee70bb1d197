/*
 * Asks the user for files and turns the answers into paths and open options. Both public questions
 * share one dialog setup and remember the folder of the picked file, by direction and filter for
 * plug-ins and under one key for opening an input. The small parsers between them translate a
 * plug-in's filter string into Qt's form and read hexadecimal addresses. A cancel at any step
 * gives an empty result.
 */
#include "host/ui/file_dialogs.hpp"

#include "host/ui/input_kind.hpp"
#include "host/ui/window_settings.hpp"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>

namespace host {

namespace {

const QString kAllFiles = QStringLiteral("All files (*)");

// The same dialog everywhere, tests included: Qt's own, not the desktop's.
void makeOwnDialog(QFileDialog &dialog, const FileDialogTrace &trace) {
    // Only Qt's own dialog has child widgets to search, so this comes before the lookup. The field
    // is found by the object name Qt gives it; without it neither the popup handling nor the trace
    // is connected.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!name)
        return;
    // The name field's completer may still be filling its list when the dialog closes, and it
    // pops up again: a popup takes every key, so the next one typed into the dialog underneath
    // would be lost. It goes with the dialog.
    QObject::connect(&dialog, &QDialog::finished, name, [name] {
        if (QCompleter *completer = name->completer())
            if (completer->popup())
                completer->popup()->hide();
    });
    if (trace)
        QObject::connect(name, &QLineEdit::textChanged, &dialog,
                         [trace](const QString &text) { trace(QStringLiteral("file dialog name ") + text); });
}

QString askOpenPath(QWidget *parent, const QString &title, const QStringList &filters, const QString &folder,
                    const FileDialogTrace &trace) {
    QFileDialog dialog(parent, title, folder);
    makeOwnDialog(dialog, trace);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

// Asks until the answer is an address or the user gives up.
std::optional<uint64_t> askBase(QWidget *parent, const QString &path) {
    // The text lives outside the loop, so a mistyped address comes back for correction instead of
    // being reset to 0x0.
    QString text = QStringLiteral("0x0");
    for (;;) {
        bool ok = false;
        text = QInputDialog::getText(parent, QObject::tr("Load a raw file"),
                                     QObject::tr("Load address of %1 (hexadecimal):").arg(path),
                                     QLineEdit::Normal, text, &ok);
        if (!ok)
            return std::nullopt;
        if (std::optional<uint64_t> base = parseAddress(text))
            return base;
        QMessageBox::warning(parent, QObject::tr("Load a raw file"),
                             QObject::tr("\"%1\" is not a hexadecimal address.").arg(text));
    }
}

} // namespace

// Blank parts are dropped: "*.yar; ;*.txt" gives "Files (*.yar *.txt)" and then the entry for all
// files.
QStringList nameFilters(const std::string &filter) {
    QStringList patterns;
    for (const QString &p : QString::fromStdString(filter).split(';', Qt::SkipEmptyParts))
        if (!p.trimmed().isEmpty())
            patterns << p.trimmed();
    QStringList filters;
    // An empty filter or a lone "*" would only repeat the entry for all files, so it gets no entry
    // of its own.
    if (!patterns.isEmpty() && patterns != QStringList{QStringLiteral("*")})
        filters << QStringLiteral("Files (%1)").arg(patterns.join(' '));
    filters << kAllFiles;
    return filters;
}

// Takes off a 0x prefix or else an h suffix, not both: "401000h" is read as 0x401000, while
// "0x10h" keeps its h and fails. A bare "0x" leaves no digits, and a value beyond 64 bits does not
// convert; both give nothing.
std::optional<uint64_t> parseAddress(const QString &text) {
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        t = t.mid(2);
    else if (t.endsWith('h', Qt::CaseInsensitive))
        t.chop(1);
    bool ok = false;
    qulonglong value = t.toULongLong(&ok, 16);
    return ok && !t.isEmpty() ? std::optional<uint64_t>(value) : std::nullopt;
}

QString defaultSuffix(const std::string &filter) {
    QStringList patterns = QString::fromStdString(filter).split(';', Qt::SkipEmptyParts);
    // With several patterns no single extension is the obvious one, so none is added.
    if (patterns.size() != 1)
        return {};
    QString p = patterns.first().trimmed();
    // At least one character must follow "*." and none may be a wildcard: "*.tar.gz" gives
    // "tar.gz", while "*.", "*.*" and "*.t?t" give nothing.
    if (!p.startsWith(QLatin1String("*.")) || p.size() < 3 ||
        p.mid(2).contains(QRegularExpression("[*?\\[]")))
        return {};
    return p.mid(2);
}

namespace {
// Each kind of file (by its filter) is asked for where the last one was picked.
QString folderKey(bool forSaving, const std::string &filter) {
    // The filter string counts as written, so the same patterns in another order have a folder of
    // their own.
    return QString::fromStdString((forSaving ? "save " : "open ") + filter);
}
} // namespace

QString fileDialogFolder(bool forSaving, const std::string &filter) {
    return lastFolder(folderKey(forSaving, filter));
}

std::optional<std::string> askFileDialog(QWidget *parent, bool forSaving, const std::string &filter,
                                         const std::string &prompt, const FileDialogTrace &trace) {
    QString title = QString::fromStdString(prompt);
    QString key = folderKey(forSaving, filter);
    QString path;
    if (forSaving) {
        QFileDialog dialog(parent, title, lastFolder(key));
        makeOwnDialog(dialog, trace);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(nameFilters(filter));
        // A name without an extension gets the filter's; the dialog asks before it replaces a file.
        dialog.setDefaultSuffix(defaultSuffix(filter));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().first();
    } else {
        path = askOpenPath(parent, title, nameFilters(filter), lastFolder(key), trace);
    }
    if (path.isEmpty())
        return std::nullopt;
    // Reached only with a picked file, so a cancelled dialog leaves the remembered folder
    // unchanged.
    setLastFolder(key, path);
    return path.toStdString();
}

std::optional<OpenOptions> askInputToOpen(QWidget *parent, const QString &startFolder,
                                          const FileDialogTrace &trace) {
    QString path = askOpenPath(
        parent, QObject::tr("Open a file"),
        {kAllFiles, QStringLiteral("Databases (*.qdb)"), QStringLiteral("JSON descriptions (*.json)")},
        startFolder, trace);
    if (path.isEmpty())
        return std::nullopt;
    // Stored before the load address is asked for, so the folder is kept even if that question is
    // cancelled. The key has no trailing blank and so differs from the one folderKey() builds for
    // an empty filter.
    setLastFolder(QStringLiteral("open"), path);
    OpenOptions options;
    options.input = path.toStdString();
    if (needsLoadAddress(options.input)) {
        // A raw file cannot be placed without an address, so cancelling here gives up the whole
        // opening rather than falling back to 0.
        std::optional<uint64_t> base = askBase(parent, path);
        if (!base)
            return std::nullopt;
        options.load.rawBase = *base;
    }
    return options;
}

} // namespace host
