/*
 * Writes comment and name edits to the store first and to the in-memory database after the commit,
 * so a refused change leaves memory as it was. apply(), undo() and redo() all go through save(),
 * and move an entry between the two history lists only when it succeeds.
 */
#include "host/ui/database_edits.hpp"

namespace host {

std::string DatabaseEdits::current(What what, ea_t ea) const {
    const Database &db = session_.database();
    if (what == What::Name) {
        const std::string *name = db.nameAt(ea);
        return name ? *name : std::string();
    }
    const CommentMap &comments = db.comments(true);
    auto found = comments.find(ea);
    return found == comments.end() ? std::string() : std::string(found->text);
}

std::optional<std::string> DatabaseEdits::save(What what, ea_t ea, const std::string &text) {
    if (!session_.isOpen())
        return std::string("no database is open");
    Store &store = session_.store();
    // A commit here would also end the transaction that is already open, so the edit is turned
    // down instead.
    if (store.inTransaction())
        return std::string("a plug-in's changes are being made");
    store.begin();
    bool written = what == What::Comment ? store.setComment(ea, true, text) : store.setName(ea, text);
    Result<void> saved = store.commit();
    if (!written || !saved)
        return !saved ? saved.error() : std::string("the database file refused the change");
    Database &db = session_.database();
    if (what == What::Name) {
        db.setName(ea, text);
    } else if (text.empty()) {
        db.comments(true).erase(ea);
    } else {
        db.comments(true).set(ea, text);
    }
    return std::nullopt;
}

std::optional<std::string> DatabaseEdits::apply(What what, ea_t ea, const std::string &text) {
    Change change{what, ea, current(what, ea), text};
    // An edit that changes nothing leaves the history alone, so redo stays possible after it.
    if (change.before == change.after)
        return std::nullopt;
    if (std::optional<std::string> why = save(what, ea, text))
        return why;
    done_.push_back(change);
    // A new edit ends the redo line: after A, B, undo and C, B can no longer be redone.
    undone_.clear();
    if (onChanged)
        onChanged(change);
    return std::nullopt;
}

std::optional<std::string> DatabaseEdits::undo() {
    if (done_.empty())
        return std::nullopt;
    // A copy, because pop_back() destroys the entry before it is pushed and reported.
    Change change = done_.back();
    if (std::optional<std::string> why = save(change.what, change.ea, change.before))
        return why; // it stays to be undone
    done_.pop_back();
    undone_.push_back(change);
    // The change is reported as first made, before and after not swapped; current() gives the
    // value held now.
    if (onChanged)
        onChanged(change);
    return std::nullopt;
}

std::optional<std::string> DatabaseEdits::redo() {
    if (undone_.empty())
        return std::nullopt;
    Change change = undone_.back();
    if (std::optional<std::string> why = save(change.what, change.ea, change.after))
        return why;
    undone_.pop_back();
    done_.push_back(change);
    if (onChanged)
        onChanged(change);
    return std::nullopt;
}

void DatabaseEdits::clear() {
    done_.clear();
    undone_.clear();
}

} // namespace host
