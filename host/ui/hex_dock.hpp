// The hex view: a dock with the bytes around the listing's current address, the current item
// highlighted. It follows the listing, and the listing follows the byte a person moves to here.
#pragma once

#include "host/ui/hex_model.hpp"

#include <QDockWidget>
#include <functional>

class QTableView;

namespace host {

class HexDock : public QDockWidget {
public:
    explicit HexDock(QWidget *parent = nullptr);

    HexModel &model() { return model_; }
    QTableView *view() const { return view_; }
    void setDatabase(const Database *db);
    // The listing's current item is [start, end).
    void showItem(ea_t start, ea_t end);

    // A person moved to the byte at ea.
    std::function<void(ea_t)> onAddressPicked;

private:
    void currentChanged(const QModelIndex &current);
    void setColumnWidths();

    HexModel model_;
    QTableView *view_;
    bool following_ = false; // the current cell moves with the listing, not by a person
};

} // namespace host
