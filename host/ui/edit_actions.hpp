// The Edit menu's changes to the listing's current item: its repeatable comment (;), deleting it,
// its name (N), and undo (Ctrl-Z) and redo (Ctrl-Shift-Z) of these changes.
#pragma once

#include "host/ui/database_edits.hpp"

#include <QObject>
#include <functional>

class QAction;
class QMenu;

namespace host {

class ListingView;

class EditActions : public QObject {
public:
    // canEdit says whether the database may be changed now (no plug-in runs).
    EditActions(ListingView &listing, DatabaseEdits &edits, Session &session, std::function<bool()> canEdit);

    void addTo(QMenu &menu);
    void editComment();
    void deleteComment();
    void rename();
    void undo();
    void redo();

private:
    // The current item's head (comments) or the current row's address (names).
    std::optional<ea_t> currentItem() const;
    std::optional<ea_t> currentRow() const;
    void tell(const QString &title, const std::optional<std::string> &failure) const;
    QAction *addAction(const QString &text, const QKeySequence &key, void (EditActions::*slot)());

    ListingView &listing_;
    DatabaseEdits &edits_;
    Session &session_;
    std::function<bool()> canEdit_;
    std::vector<QAction *> actions_;
};

} // namespace host
