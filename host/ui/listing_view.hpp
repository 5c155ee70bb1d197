// The listing view over ListingModel: fixed-width text, one line a row, whole rows selected.
#pragma once

#include "host/ui/listing_model.hpp"

#include <QTableView>
#include <functional>
#include <optional>

namespace host {

class ListingView : public QTableView {
public:
    explicit ListingView(QWidget *parent = nullptr);

    ListingModel &listing() { return model_; }
    // Scrolls to the row that holds ea and selects it; false when no row does.
    bool showAddress(ea_t ea);
    std::optional<ea_t> selectedAddress() const;
    // Rebuilds the rows after the items or comments changed, keeping the selection and the place.
    void rebuildInPlace();
    // Called with the address of the row that became current.
    std::function<void(ea_t)> onAddressChanged;

    // Qt's type-to-search asks every row for its text, seconds on a large database for one key
    // press: typing in the listing searches nothing.
    void keyboardSearch(const QString &) override {}

private:
    void currentRowChanged(const QModelIndex &current);

    ListingModel model_;
};

} // namespace host
