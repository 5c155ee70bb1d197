// The question of a search: what to look for (hex bytes or text), which way, and whether to list
// every hit.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace host {

struct SearchRequest {
    QString text;
    bool matchCase = false; // text only
    bool backward = false;
    bool listAll = false;
};

// Nothing when the person cancels. A text search offers "Match case".
std::optional<SearchRequest> askSearch(QWidget *parent, bool text, const SearchRequest &last);

} // namespace host
