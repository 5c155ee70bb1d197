/*
 * Gives the listing its jump, back and forward keys and remembers where jumps came from. Jumps go
 * through jumpTo, which moves the view first and records the address left only if the selection
 * really changed. JumpHistory keeps two stacks, and a step back or forward moves one address from
 * one stack to the other.
 */
#include "host/ui/listing_navigation.hpp"

#include "host/ui/jump_target.hpp"
#include "host/ui/listing_view.hpp"

#include <QAction>
#include <QInputDialog>
#include <QMessageBox>

namespace host {

void JumpHistory::jumped(ea_t from) {
    // Leaving the same address twice in a row is kept once, so Back does not seem to do nothing.
    if (back_.empty() || back_.back() != from)
        back_.push_back(from);
    // A new jump starts a new branch; the addresses ahead no longer follow from here.
    forward_.clear();
}

std::optional<ea_t> JumpHistory::back(ea_t at) {
    if (back_.empty())
        return std::nullopt;
    // After jumps from A to B to C the stack holds A, B; back(C) returns B and puts C ahead, so
    // forward(B) returns C.
    ea_t to = back_.back();
    back_.pop_back();
    forward_.push_back(at);
    return to;
}

std::optional<ea_t> JumpHistory::forward(ea_t at) {
    if (forward_.empty())
        return std::nullopt;
    ea_t to = forward_.back();
    forward_.pop_back();
    back_.push_back(at);
    return to;
}

void JumpHistory::clear() {
    back_.clear();
    forward_.clear();
}

ListingNavigation::ListingNavigation(ListingView &view, std::function<const Database *()> db)
    : QObject(&view), view_(view), db_(std::move(db)) {
    auto add = [&](const QString &text, std::initializer_list<QKeySequence> keys, auto slot) {
        auto *action = new QAction(text, &view_);
        action->setShortcuts(QList<QKeySequence>(keys));
        // The keys act only while the listing itself has the focus, so other panes keep Esc and G.
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, slot);
        view_.addAction(action);
    };
    add(tr("Jump to address..."), {QKeySequence(Qt::Key_G), QKeySequence(Qt::CTRL | Qt::Key_G)},
        &ListingNavigation::askJump);
    add(tr("Back"), {QKeySequence(Qt::Key_Escape)}, [this] { goBack(); });
    add(tr("Forward"), {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)},
        [this] { goForward(); });
}

bool ListingNavigation::jumpTo(ea_t ea) {
    std::optional<ea_t> from = view_.selectedAddress();
    if (!view_.showAddress(ea))
        return false;
    // Compares row addresses after the move: a jump into the row already selected is not kept.
    if (from && *from != view_.selectedAddress())
        history_.jumped(*from);
    return true;
}

void ListingNavigation::askJump() {
    const Database *db = db_();
    if (!db)
        return;
    QString text = lastAnswer_;
    for (;;) {
        bool ok = false;
        text = QInputDialog::getText(&view_, tr("Jump to address"),
                                     tr("Address (hexadecimal), SEGMENT:OFFSET or name:"), QLineEdit::Normal,
                                     text, &ok);
        // The dialog runs an event loop, during which the database may have changed or closed, so
        // the pointer is fetched again.
        db = db_();
        if (!ok || !db)
            return;
        QString why;
        std::optional<ea_t> ea = parseJumpTarget(*db, text, &why);
        if (ea && jumpTo(*ea)) {
            lastAnswer_ = text;
            view_.setFocus();
            return;
        }
        QMessageBox::warning(&view_, tr("Jump to address"),
                             ea ? tr("No row of the listing holds that address.") : why);
    }
}

bool ListingNavigation::goBack() {
    std::optional<ea_t> at = view_.selectedAddress();
    std::optional<ea_t> to = at ? history_.back(*at) : std::nullopt;
    // Uses showAddress, not jumpTo, which would record this step as a jump and empty the forward
    // stack.
    return to && view_.showAddress(*to);
}

bool ListingNavigation::goForward() {
    std::optional<ea_t> at = view_.selectedAddress();
    std::optional<ea_t> to = at ? history_.forward(*at) : std::nullopt;
    return to && view_.showAddress(*to);
}

} // namespace host
