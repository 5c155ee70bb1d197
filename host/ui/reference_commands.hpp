// The keys that follow references: X lists the references to the current item of the listing, or
// to the address of the current row of a list window whose first column is an address; Enter in
// the listing follows the current instruction's operand; View > Functions lists the functions.
#pragma once

#include "host/kernel/session.hpp"

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>

class QMenu;

namespace host {

class ListingNavigation;
class ListingView;
class ListWindowDock;

class ReferenceCommands : public QObject {
public:
    // say shows a status-bar message.
    ReferenceCommands(Session &session, ListingView &listing, ListingNavigation &navigation,
                      std::function<void(const QString &)> say, QObject *parent = nullptr);

    // The entries that belong in the View menu.
    void addToMenu(QMenu &view);
    // X on the window's rows.
    void attach(ListWindowDock &dock);

    // Opens "xrefs to NAME" for ea; says so in the status bar when nothing refers to it.
    void showReferencesTo(ea_t ea);
    void showFunctions();
    // Enter: the listing goes to what the current instruction names; false when it names nothing.
    bool followOperand();
    // A list window of these commands: its rows show names, so it is redrawn when one changes.
    static bool ownsWindow(const ListWindow &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::optional<ea_t> rowAddress(const ListWindowDock &dock) const;

    Session &session_;
    ListingView &listing_;
    ListingNavigation &navigation_;
    std::function<void(const QString &)> say_;
    std::map<QObject *, ListWindowDock *> docks_; // the views of the list windows, while they exist
};

} // namespace host
