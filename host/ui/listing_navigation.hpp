// Moving about the listing from the keyboard: G (or Ctrl-G) asks "Jump to address", Esc goes
// back through the jumps, Ctrl-Enter forward again. Every jump, also one a list window asks for,
// is kept in the history.
#pragma once

#include "host/kernel/database.hpp"

#include <QObject>
#include <functional>
#include <optional>
#include <vector>

namespace host {

class ListingView;

// The addresses left by jumps: back to the one before the last jump, forward to where back left.
class JumpHistory {
public:
    // A jump from `from` (what was shown before) to elsewhere.
    void jumped(ea_t from);
    // Where back goes from `at`; `at` is then ahead, for forward.
    std::optional<ea_t> back(ea_t at);
    std::optional<ea_t> forward(ea_t at);
    void clear();

private:
    std::vector<ea_t> back_, forward_;
};

class ListingNavigation : public QObject {
public:
    // The view's database is the one db() gives at each call (null: none open).
    ListingNavigation(ListingView &view, std::function<const Database *()> db);

    // Shows ea in the listing and keeps the jump; false when no row holds ea.
    bool jumpTo(ea_t ea);
    // The "Jump to address" dialog, again after a wrong answer until cancelled.
    void askJump();
    bool goBack();
    bool goForward();
    JumpHistory &history() { return history_; }

private:
    ListingView &view_;
    std::function<const Database *()> db_;
    JumpHistory history_;
    QString lastAnswer_;
};

} // namespace host
