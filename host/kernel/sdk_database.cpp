// Segments, bytes, item flags, comments and the analysis state of the open database.
#include "host/kernel/session.hpp"
#include "sdk/sdk.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

using host::Session;

namespace {

// Null both without a session and while its database is closed, so callers need one test for the
// two cases.
host::Database *db() {
    Session *s = Session::current();
    return s && s->isOpen() ? &s->database() : nullptr;
}

// Goes from the SDK's segment pointer back to the host's record by way of its index; a null
// pointer, no database and a negative index all end as null.
host::Segment *segmentFor(const segment_t *seg) {
    host::Database *d = db();
    long n = d && seg ? d->indexOf(seg) : -1;
    return n < 0 ? nullptr : &d->segment(size_t(n));
}

// Returns the length without a terminator, so an empty text gives 0 and stays distinct from the -1
// of a failed lookup.
ssize_t copyText(qstring *out, std::string_view text) {
    out->assign(text.data(), text.size());
    return ssize_t(text.size());
}

} // namespace

// True without an open database, so that a caller waiting for the analysis does not wait for
// something that will not come.
bool auto_is_ok() {
    Session *s = Session::current();
    return !s || !s->isOpen() || s->analysis().poll();
}

int get_segm_qty() {
    return db() ? int(db()->segmentCount()) : 0;
}

// The pointer leads into the database's own segment record, not to a copy.
segment_t *getnseg(int n) {
    host::Database *d = db();
    return d && n >= 0 && size_t(n) < d->segmentCount() ? &d->segment(size_t(n)).seg : nullptr;
}

segment_t *getseg(ea_t ea) {
    host::Database *d = db();
    host::Segment *s = d ? d->segmentAt(ea) : nullptr;
    return s ? &s->seg : nullptr;
}

// out is cleared before the lookup, so a failed call leaves it empty instead of holding an older
// name.
ssize_t get_segm_name(qstring *out, const segment_t *seg, int) {
    out->clear();
    host::Segment *s = segmentFor(seg);
    return s ? copyText(out, s->name) : -1;
}

ssize_t get_segm_class(qstring *out, const segment_t *seg) {
    out->clear();
    host::Segment *s = segmentFor(seg);
    return s ? copyText(out, s->cls) : -1;
}

uchar get_db_byte(ea_t ea) {
    host::Database *d = db();
    if (!d)
        return 0;
    uchar byte = d->byte(ea);
    // The return value has no room for an error, so a failed read is told through the session.
    Session::current()->reportReadFailure();
    return byte;
}

ssize_t get_bytes(void *buf, ssize_t size, ea_t ea, int, void *) {
    if (size <= 0)
        return 0;
    if (host::Database *d = db()) {
        d->read(buf, size_t(size), ea);
        Session::current()->reportReadFailure();
    } else {
        // Without a database the buffer is still filled, since the full size is returned as if it
        // had been read.
        std::memset(buf, 0, size_t(size));
    }
    return size;
}

bool is_loaded(ea_t ea) {
    host::Database *d = db();
    return d && d->isLoaded(ea);
}

// Gives the first match in the half-open range from sEA, or BADADDR. With BIN_SEARCH_INITED the
// value is ignored and the first loaded address is the answer.
ea_t find_byte(ea_t sEA, asize_t size, uchar value, int bin_search_flags) {
    host::Database *d = db();
    if (!d || size == 0)
        return BADADDR;
    // A range that wraps is cut at BADADDR: starting 0x10 below the top of the address space with
    // size 0x20, the sum is 0x10, which is below sEA.
    ea_t end = sEA + size < sEA ? BADADDR : sEA + size;
    bool anyValue = (bin_search_flags & BIN_SEARCH_INITED) != 0;
    // Only loaded bytes are found: the runs between them are passed over whole.
    for (ea_t ea = sEA; ea < end;) {
        ea_t runEnd = d->loadedRunEnd(ea, end);
        // Forces at least one address of progress, without which the outer loop could stay at ea
        // forever.
        if (runEnd <= ea)
            runEnd = ea + 1;
        if (d->isLoaded(ea)) {
            if (anyValue)
                return ea;
            // Long runs are read in pieces: 150000 bytes take reads of 65536, 65536 and 18928. A
            // single byte cannot straddle two pieces, so they need no overlap.
            uchar block[65536];
            for (ea_t at = ea; at < runEnd;) {
                size_t length = size_t(std::min<ea_t>(runEnd - at, sizeof block));
                d->read(block, length, at);
                if (const void *hit = std::memchr(block, value, length)) {
                    Session::current()->reportReadFailure();
                    return at + ea_t(static_cast<const uchar *>(hit) - block);
                }
                at += ea_t(length);
            }
        }
        ea = runEnd;
    }
    // One report covers all the reads of the search. A search for any loaded byte reads no values
    // and has nothing to report.
    if (!anyValue)
        Session::current()->reportReadFailure();
    return BADADDR;
}

flags64_t get_flags_ex(ea_t ea, int how) {
    host::Database *d = db();
    const host::Segment *s = d ? d->segmentAt(ea) : nullptr;
    if (!s)
        return 0;
    // Indexed by the item class that flags.at gives, so the order here must follow the numbering
    // of those classes.
    static constexpr flags64_t kClassBits[] = {FF_UNK, FF_TAIL, FF_DATA, FF_CODE};
    uint64_t offset = ea - s->seg.start_ea; // one segment lookup for the byte and the item
    flags64_t flags = kClassBits[int(s->flags.at(offset))];
    // Only stored bytes have a value: with 0x200 bytes stored, offset 0x300 gets its class but not
    // FF_IVL. FF_IVL is set even when how does not ask for the value, and the value bits are then
    // left at zero.
    if (offset < s->bytes.stored()) {
        flags |= FF_IVL;
        // Only when asked for: reading the byte may read its chunk from the file.
        if (how & (GFE_VALUE | GFE_IDB_VALUE)) {
            flags |= s->bytes.at(offset);
            Session::current()->reportReadFailure();
        }
    }
    return flags;
}

ea_t prev_not_tail(ea_t ea) {
    return db() ? db()->itemHead(ea) : BADADDR;
}

// Without a database every address counts as an item of one byte, so a caller stepping from item
// to item still moves on.
ea_t get_item_end(ea_t ea) {
    return db() ? db()->itemEnd(ea) : ea + 1;
}

ssize_t get_cmt(qstring *buf, ea_t ea, bool rpt) {
    buf->clear();
    host::Database *d = db();
    if (!d)
        return -1;
    const host::CommentMap &map = d->comments(rpt);
    auto it = map.find(ea);
    return it == map.end() ? -1 : copyText(buf, it->text);
}

bool set_cmt(ea_t ea, const char *comment, bool rpt) {
    Session *s = Session::current();
    if (!s || !s->isOpen() || !s->database().segmentAt(ea))
        return false;
    // A null comment and an empty one mean the same: the comment is removed.
    std::string_view text = comment ? comment : "";
    // The store goes first. When it refuses, the map in memory is left as it was and does not show
    // a comment that was not stored.
    if (!s->store().setComment(ea, rpt, text))
        return false; // the run's changes are lost already; its end says so
    host::CommentMap &map = s->database().comments(rpt);
    if (text.empty())
        map.erase(ea);
    else
        map.set(ea, text);
    return true;
}
