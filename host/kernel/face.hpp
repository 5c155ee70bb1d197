// What the kernel asks of a user interface: the batch front end is one face, a window front end
// another. Every call comes on the user-interface thread.
#pragma once

#include "sdk/types.hpp"

#include <QtGlobal>

#include <optional>
#include <string>

QT_BEGIN_NAMESPACE
class QImage;
QT_END_NAMESPACE

namespace host {

struct ListWindow;

// How far the background analysis has come: while it runs (done false), the share of its bytes
// decoded and the seconds waited for it; once it is done, the instructions it found and, when it
// looked for them, the references and functions.
struct AnalysisProgress {
    bool done = false;
    size_t percent = 0;
    long long seconds = 0;
    size_t instructions = 0;
    std::optional<size_t> references, functions;
};

// "analysing: 40% after 3 s", "analysis done: 1234 instructions" or "analysis done: 1234
// instructions, 56 references, 7 functions".
std::string progressText(const AnalysisProgress &progress);

class Face {
public:
    virtual ~Face() = default;

    // Text for the output window, exactly as msg() formatted it.
    virtual void output(const char *text, size_t size) = 0;
    // The host's own messages (one line, no line feed).
    virtual void notice(const std::string &line) = 0;
    // The background analysis's progress, at most every second while a wait for it lasts, and
    // once when it is done.
    virtual void progress(const AnalysisProgress &progress) = 0;

    // A file picked by the user, or nothing when cancelled.
    virtual std::optional<std::string> askFile(bool forSaving, const std::string &filter,
                                               const std::string &prompt) = 0;

    virtual void listOpened(ListWindow &) {}
    // A second choose() for the open window (it comes to the front), and refresh_chooser() (it
    // stays where it is): the rows may have changed.
    virtual void listRefreshed(ListWindow &) {}
    virtual void listRowsChanged(ListWindow &) {}
    virtual void listClosing(ListWindow &) {}
    virtual void viewMoved(ea_t) {}
    virtual void refreshViews() {}
    virtual void iconAdded(int, const QImage &) {}
    virtual void iconRemoved(int) {}
};

} // namespace host
