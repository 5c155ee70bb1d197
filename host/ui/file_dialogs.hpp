// The file questions of the window front end: a plug-in's ask_file and File > Open.
#pragma once

#include "host/kernel/session.hpp"

#include <QStringList>
#include <functional>
#include <optional>
#include <string>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace host {

// Receives "file dialog name TEXT" whenever a file dialog's name field changes, for scripted
// sessions (see MainWindow::setTraceUi); empty: nothing is traced.
using FileDialogTrace = std::function<void(const QString &line)>;

// "*.yar;*.yara;*.rules" -> {"Files (*.yar *.yara *.rules)", "All files (*)"}.
QStringList nameFilters(const std::string &filter);
// "0x401000", "401000h" or "401000" (hexadecimal); nothing when it is no address.
std::optional<uint64_t> parseAddress(const QString &text);

// "*.tsv" -> "tsv": the extension a saved file's name gets when it has none; empty for any
// filter of more or other patterns.
QString defaultSuffix(const std::string &filter);

// The folder the dialog for this filter opens in; empty: the dialog's own choice.
QString fileDialogFolder(bool forSaving, const std::string &filter);

// A file dialog with the plug-in's prompt and filter, in the folder the last file of that filter
// was picked from; the UTF-8 path, or nothing on cancel.
std::optional<std::string> askFileDialog(QWidget *parent, bool forSaving, const std::string &filter,
                                         const std::string &prompt, const FileDialogTrace &trace = {});

// File > Open: an executable, a raw file (its load address asked for), a JSON description or a
// database. Nothing when the user cancels.
std::optional<OpenOptions> askInputToOpen(QWidget *parent, const QString &startFolder,
                                          const FileDialogTrace &trace = {});

} // namespace host
