// The changes a person makes to the database by hand: a repeatable comment or a name. Each is
// saved on its own, all or nothing, before it shows; undo and redo walk them until the database
// closes.
#pragma once

#include "host/kernel/session.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host {

class DatabaseEdits {
public:
    enum class What { Comment, Name };
    struct Change {
        What what;
        ea_t ea;
        std::string before, after;
    };

    explicit DatabaseEdits(Session &session) : session_(session) {}

    // The repeatable comment or the name at ea becomes text (empty: none). Nothing when it is
    // saved; otherwise why not, and the database is as it was.
    std::optional<std::string> apply(What what, ea_t ea, const std::string &text);
    // Takes back the last change, or makes again the last one taken back.
    std::optional<std::string> undo();
    std::optional<std::string> redo();
    bool canUndo() const { return !done_.empty(); }
    bool canRedo() const { return !undone_.empty(); }
    // The database closes: what was done stays done.
    void clear();

    // What the database holds now.
    std::string current(What what, ea_t ea) const;

    // After each change that landed (also an undo or a redo).
    std::function<void(const Change &)> onChanged;

private:
    std::optional<std::string> save(What what, ea_t ea, const std::string &text);

    Session &session_;
    std::vector<Change> done_, undone_;
};

} // namespace host
