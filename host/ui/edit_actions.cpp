/*
 * Connects menu entries and shortcut keys to edits of the listing's selected row. Each handler
 * first checks that a database is open and may be changed, then asks for text where needed and
 * passes it to DatabaseEdits; tell() shows the reason when saving fails. Comments go to the head
 * of the selected item, names to the row's own address.
 */
#include "host/ui/edit_actions.hpp"

#include "host/ui/listing_view.hpp"

#include <QAction>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>

namespace host {

EditActions::EditActions(ListingView &listing, DatabaseEdits &edits, Session &session,
                         std::function<bool()> canEdit)
    : QObject(&listing), listing_(listing), edits_(edits), session_(session), canEdit_(std::move(canEdit)) {
    addAction(tr("&Comment..."), QKeySequence(Qt::Key_Semicolon), &EditActions::editComment);
    addAction(tr("&Delete comment"), QKeySequence(Qt::Key_Delete), &EditActions::deleteComment);
    addAction(tr("&Rename..."), QKeySequence(Qt::Key_N), &EditActions::rename);
    // Undo and redo work from any pane (a text field keeps them for its own text).
    addAction(tr("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), &EditActions::undo)
        ->setShortcutContext(Qt::WindowShortcut);
    addAction(tr("Re&do"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &EditActions::redo)
        ->setShortcutContext(Qt::WindowShortcut);
}

// The order of calls is the order in the menu. The returned action lets the constructor widen the
// shortcut's context for undo and redo.
QAction *EditActions::addAction(const QString &text, const QKeySequence &key, void (EditActions::*slot)()) {
    auto *action = new QAction(text, &listing_);
    action->setShortcut(key);
    // Keys of the listing: typed into a list window's filter they stay text.
    action->setShortcutContext(Qt::WidgetShortcut);
    connect(action, &QAction::triggered, this, slot);
    // A widget shortcut fires only while a widget that owns the action has the focus, so the
    // listing must be given it.
    listing_.addAction(action);
    actions_.push_back(action);
    return action;
}

void EditActions::addTo(QMenu &menu) {
    for (size_t n = 0; n < actions_.size(); ++n) {
        // Entries 0 to 2 are comment, delete and rename; the separator sets undo and redo apart.
        // An action added before them in the constructor moves this position.
        if (n == 3)
            menu.addSeparator();
        menu.addAction(actions_[n]);
    }
}

std::optional<ea_t> EditActions::currentRow() const {
    if (!session_.isOpen() || !canEdit_())
        return std::nullopt;
    return listing_.selectedAddress();
}

// A row inside a longer item leads to the item's first address, so its comment is found from any
// of its rows.
std::optional<ea_t> EditActions::currentItem() const {
    std::optional<ea_t> row = currentRow();
    return row ? std::optional<ea_t>(session_.database().itemHead(*row)) : std::nullopt;
}

void EditActions::tell(const QString &title, const std::optional<std::string> &failure) const {
    if (failure)
        QMessageBox::warning(&listing_, title,
                             tr("The change was not saved: %1.").arg(QString::fromStdString(*failure)));
}

void EditActions::editComment() {
    std::optional<ea_t> ea = currentItem();
    if (!ea)
        return;
    QString before = QString::fromStdString(edits_.current(DatabaseEdits::What::Comment, *ea));
    QString label = tr("Repeatable comment at %1:").arg(QString::fromStdString(hexAddress(*ea)));
    bool ok = false;
    // A one-line field cannot edit line breaks, so a comment that already has them opens in the
    // multi-line editor.
    QString text =
        before.contains('\n')
            ? QInputDialog::getMultiLineText(&listing_, tr("Comment"), label, before, &ok)
            : QInputDialog::getText(&listing_, tr("Comment"), label, QLineEdit::Normal, before, &ok);
    // The dialog runs its own event loop, so the database may have closed meanwhile. ok tells a
    // cancel from an emptied text, which removes the comment.
    if (ok && session_.isOpen())
        tell(tr("Comment"), edits_.apply(DatabaseEdits::What::Comment, *ea, text.toStdString()));
}

void EditActions::deleteComment() {
    if (std::optional<ea_t> ea = currentItem())
        tell(tr("Delete comment"), edits_.apply(DatabaseEdits::What::Comment, *ea, std::string()));
}

void EditActions::rename() {
    std::optional<ea_t> ea = currentRow();
    if (!ea)
        return;
    QString text = QString::fromStdString(edits_.current(DatabaseEdits::What::Name, *ea));
    // A rejected name is offered again for correction: " my name " is trimmed to "my name",
    // refused for its blank, and stands in the field the next time round.
    for (;;) {
        bool ok = false;
        text = QInputDialog::getText(
            &listing_, tr("Rename address"),
            tr("Name of %1 (empty: no name):").arg(QString::fromStdString(hexAddress(*ea))),
            QLineEdit::Normal, text.trimmed(), &ok);
        if (!ok || !session_.isOpen())
            return;
        std::string name = text.trimmed().toStdString();
        // An empty name takes the existing one away, so there is no other owner to look up.
        // Finding the name at this same address is no conflict.
        std::optional<ea_t> user = name.empty() ? std::nullopt : session_.database().addressOfName(name);
        QString why;
        if (name.find_first_of(" \t\r\n") != std::string::npos)
            why = tr("A name cannot hold blanks.");
        else if (user && *user != *ea)
            why = tr("The name %1 is used at %2 already.")
                      .arg(QString::fromStdString(name), QString::fromStdString(hexAddress(*user)));
        if (why.isEmpty()) {
            tell(tr("Rename address"), edits_.apply(DatabaseEdits::What::Name, *ea, name));
            return;
        }
        QMessageBox::warning(&listing_, tr("Rename address"), why);
    }
}

void EditActions::undo() {
    // Undo needs no selected row, so it makes the two checks itself instead of calling
    // currentRow().
    if (session_.isOpen() && canEdit_())
        tell(tr("Undo"), edits_.undo());
}

void EditActions::redo() {
    if (session_.isOpen() && canEdit_())
        tell(tr("Redo"), edits_.redo());
}

} // namespace host
