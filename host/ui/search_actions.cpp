/*
 * Keeps two independent searches, one for bytes and one for text, that run through the same
 * functions. Asking fills in the request, compiles it to patterns and then either jumps to one hit
 * or lists them all; the next-hit commands reuse the stored patterns and direction. The state that
 * carries over from one command to the next is the request, the patterns and the last hit.
 * Outcomes go to onStatus when it is set.
 */
#include "host/ui/search_actions.hpp"

#include "host/ui/listing_navigation.hpp"
#include "host/ui/listing_view.hpp"
#include "host/ui/search_hits.hpp"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>

namespace host {

// The window becomes the QObject parent and so deletes this object. The listing, navigation and
// session are kept as references and must stay alive as long as it is used.
SearchActions::SearchActions(QWidget &window, ListingView &listing, ListingNavigation &navigation,
                             Session &session, std::function<bool()> canSearch)
    : QObject(&window), window_(window), listing_(listing), navigation_(navigation), session_(session),
      canSearch_(std::move(canSearch)) {}

void SearchActions::addTo(QMenu &menu) {
    auto add = [&](const QString &text, const QKeySequence &key, void (SearchActions::*slot)()) {
        QAction *action = menu.addAction(text, this, slot);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
    };
    add(tr("&Bytes..."), QKeySequence(Qt::ALT | Qt::Key_B), &SearchActions::askBytes);
    add(tr("Next &bytes"), QKeySequence(Qt::CTRL | Qt::Key_B), &SearchActions::nextBytes);
    menu.addSeparator();
    add(tr("&Text..."), QKeySequence(Qt::ALT | Qt::Key_T), &SearchActions::askText);
    add(tr("Next &text"), QKeySequence(Qt::CTRL | Qt::Key_T), &SearchActions::nextText);
}

void SearchActions::ask(Search &search) {
    if (!session_.isOpen() || !canSearch_())
        return;
    std::optional<SearchRequest> request = askSearch(&window_, search.text, search.request);
    // The dialog runs its own event loop, so the session is tested again in case it was closed
    // meanwhile.
    if (!request || !session_.isOpen())
        return;
    // Stored before compiling, so that a pattern that is refused stands in the dialog again the
    // next time.
    search.request = *request;
    if (!compile(search))
        return;
    if (request->listAll)
        listAll(search);
    else
        find(search, true);
}

void SearchActions::next(Search &search) {
    if (search.patterns.empty())
        ask(search); // nothing searched yet
    else if (session_.isOpen() && canSearch_())
        find(search, false);
}

bool SearchActions::compile(Search &search) {
    std::string text = search.request.text.toStdString();
    // Cleared first: after a refused pattern the list stays empty and next() asks again instead of
    // repeating an older search.
    search.patterns.clear();
    if (search.text) {
        // Both encodings are searched at once, so a single search finds the text as ASCII or as
        // UTF-16.
        for (bool utf16 : {false, true})
            search.patterns.push_back(BytePattern::fromText(text, utf16, search.request.matchCase));
        return true;
    }
    std::string why;
    if (std::optional<BytePattern> p = BytePattern::fromHex(text, &why)) {
        search.patterns.push_back(std::move(*p));
        return true;
    }
    QString reason = QString::fromStdString(why);
    reason[0] = reason[0].toUpper();
    QMessageBox::warning(&window_, tr("Search bytes"), reason + '.');
    return false;
}

QString SearchActions::describe(const Search &search) const {
    return search.text ? QStringLiteral("\"%1\"").arg(search.request.text)
                       : tr("bytes %1").arg(search.request.text.trimmed());
}

void SearchActions::find(Search &search, bool includeFrom) {
    std::optional<ea_t> at = listing_.selectedAddress();
    const Database &db = session_.database();
    // Without a selected address the search starts at the first segment, or at 0 when there is
    // none.
    ea_t from = at ? *at : db.segmentCount() ? db.segment(0).seg.start_ea : 0;
    // A hit inside an item shows as the item's row: the next one is looked for from the hit.
    if (!includeFrom && search.lastHit && at && db.itemHead(*search.lastHit) == *at)
        from = *search.lastHit;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::optional<ea_t> hit = findNext(db, search.patterns, from, search.request.backward, includeFrom);
    QApplication::restoreOverrideCursor();
    // A failed search clears this too, so the next one starts from the selection.
    search.lastHit = hit;
    if (hit && navigation_.jumpTo(*hit)) {
        listing_.setFocus();
        if (onStatus)
            onStatus(
                tr("Search: %1 found at %2").arg(describe(search), QString::fromStdString(hexAddress(*hit))));
    } else if (onStatus) {
        onStatus(tr("Search: %1 not found %2 %3")
                     .arg(describe(search), search.request.backward ? tr("before") : tr("after"),
                          QString::fromStdString(hexAddress(from))));
    }
}

void SearchActions::listAll(const Search &search) {
    bool cut = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<ea_t> hits = findAllHits(session_.database(), search.patterns, kMaxListed, &cut);
    QApplication::restoreOverrideCursor();
    if (hits.empty()) {
        if (onStatus)
            onStatus(tr("Search: %1 not found").arg(describe(search)));
        return;
    }
    // The longest pattern sets how many bytes a row shows: "ab" takes 2 as ASCII and 4 as UTF-16,
    // so every row gets 4.
    size_t length = 0;
    for (const BytePattern &p : search.patterns)
        length = std::max(length, p.size());
    QString title = tr("Occurrences of %1").arg(describe(search));
    session_.lists().choose(new SearchHits(title.toStdString(), session_.database(), std::move(hits), length),
                            {});
    if (cut && onStatus)
        onStatus(tr("Search: only the first %1 hits of %2 are listed").arg(kMaxListed).arg(describe(search)));
}

} // namespace host
