// Search > Bytes (Alt-B), Text (Alt-T), and the next hit of the last one (Ctrl-B, Ctrl-T): from
// the listing's current address, forward or backward, each hit a jump the history keeps; or
// every hit listed in a list window.
#pragma once

#include "host/kernel/byte_search.hpp"
#include "host/kernel/session.hpp"
#include "host/ui/search_dialog.hpp"

#include <QObject>
#include <functional>

class QMenu;
class QWidget;

namespace host {

class ListingNavigation;
class ListingView;

class SearchActions : public QObject {
public:
    static constexpr size_t kMaxListed = 100000;

    SearchActions(QWidget &window, ListingView &listing, ListingNavigation &navigation, Session &session,
                  std::function<bool()> canSearch);

    void addTo(QMenu &menu);
    void askBytes() { ask(bytes_); }
    void askText() { ask(text_); }
    void nextBytes() { next(bytes_); }
    void nextText() { next(text_); }

    // What a search found, for the status bar: "Search: ...".
    std::function<void(const QString &)> onStatus;

private:
    struct Search {
        bool text;
        SearchRequest request;
        std::vector<BytePattern> patterns;
        std::optional<ea_t> lastHit;
    };
    void ask(Search &search);
    void next(Search &search);
    // Nothing when the request cannot be searched for (the reason said already).
    bool compile(Search &search);
    void find(Search &search, bool includeFrom);
    void listAll(const Search &search);
    QString describe(const Search &search) const;

    QWidget &window_;
    ListingView &listing_;
    ListingNavigation &navigation_;
    Session &session_;
    std::function<bool()> canSearch_;
    Search bytes_{false, {}, {}, {}}, text_{true, {}, {}, {}};
};

} // namespace host
