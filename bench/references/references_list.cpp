/*
 * Compares how soon two list windows of 10,000 rows show their first rows: the references to one
 * address, and a made-up match list. A generated fixture supplies the references, and its analysis
 * must end before timing starts. Both lists are opened, painted and closed through untilFirstRows,
 * in turns within one main window, so that they are measured alike.
 */
#include "bench/references/bench_parts.hpp"

#include "host/ui/list_window_dock.hpp"
#include "host/ui/main_window.hpp"
#include "host/ui/reference_commands.hpp"
#include "sdk/choosers.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTest>
#include <cstdio>
#include <fstream>

namespace bench_references {

namespace {

constexpr int kRows = 10000;
// The fixture's text spells out both addresses again, so a change here must be made there too.
constexpr uint64_t kCode = 0x401000, kTable = 0x500000;

// 10,000 instructions `lea rax, [rip + ...]` in a function, each to the same table.
std::string describeFixture(const std::string &dir) {
    std::string bytes;
    char piece[32];
    for (int i = 0; i < kRows; ++i) {
        // The displacement counts from the end of the 7-byte instruction. For i = 0 that end is
        // 0x401007, so disp is 0xFEFF9, written lowest byte first as f9 ef 0f 00.
        uint64_t next = kCode + uint64_t(i + 1) * 7;
        uint32_t disp = uint32_t(kTable - next);
        std::snprintf(piece, sizeof piece, "48 8d 05 %02x %02x %02x %02x ", disp & 0xff, (disp >> 8) & 0xff,
                      (disp >> 16) & 0xff, disp >> 24);
        bytes += piece;
    }
    // A return ends the function. The code then takes 70,001 bytes and ends at 0x412171, inside
    // the segment's 0x420000; more than 18,139 rows would not fit.
    bytes += "c3";
    std::string path = dir + "/references.json";
    // The temporary stream closes at the end of this statement, so the file is complete when its
    // path is returned.
    std::ofstream(path)
        << R"({"arch": "x86_64", "segments": [)"
        << R"({"name": ".text", "class": "CODE", "type": "SEG_CODE", "start": "0x401000",)"
        << R"( "end": "0x420000", "bytes": ")" << bytes << R"("},)"
        << R"({"name": ".rodata", "class": "DATA", "type": "SEG_DATA", "start": "0x500000",)"
        << R"( "end": "0x500400"}],)"
        << R"( "names": [{"ea": "0x401000", "name": "user"}, {"ea": "0x500000", "name": "table"}]})";
    return path;
}

const char *const kHeader[] = {"Address", "Description", "Tags", "Rules file"};
// One width per header, and as many of both as the column count given to the constructor.
const int kWidths[] = {CHCOL_EA | 16, 40, 20, 40};

// Rows like the plug-in's match list: an address, a description, tags and the rules file.
struct MatchRows : chooser_multi_t {
    MatchRows() : chooser_multi_t(0, 4, kWidths, kHeader, "{ YARA Matches }") {}
    size_t idaapi get_count() const override { return kRows; }
    void idaapi get_row(qstrvec_t *out, int *, chooser_item_attrs_t *, size_t n) const override {
        char address[32];
        // Rows are made from n on request, 16 bytes apart: row 3 reads .rodata:500030.
        std::snprintf(address, sizeof address, ".rodata:%05zX", size_t(0x500000 + n * 16));
        (*out)[0] = address;
        (*out)[1] = "AES encryption T-table Te0";
        (*out)[2] = "crypto aes ";
        (*out)[3] = "rules/library/crypto/block_ciphers.yar";
    }
};

// Milliseconds until the list window that open() makes has painted its first rows.
double untilFirstRows(host::MainWindow &window, const std::function<void()> &open) {
    QElapsedTimer clock;
    clock.start();
    open();
    std::vector<host::ListWindowDock *> docks = window.listWindows();
    // repaint() draws at once, so the painting falls within the measured time; update() would only
    // queue it.
    if (!docks.empty())
        docks.back()->view()->viewport()->repaint();
    QApplication::processEvents();
    double ms = double(clock.nsecsElapsed()) / 1e6;
    // Closes the list after the time is taken, so that the next call finds its own window last
    // among the docks.
    window.session().lists().closeAll();
    QApplication::processEvents();
    return ms;
}

} // namespace

bool referencesList(bench::Table &table, const std::string &scratch, int runs) {
    host::MainWindow window(scratch + "/no-plugins");
    window.show();
    host::OpenOptions options;
    options.input = describeFixture(scratch);
    options.dbPath = scratch + "/references.qdb";
    QString error;
    if (!window.openFile(options, &error)) {
        std::fprintf(stderr, "bench-references: %s\n", error.toUtf8().constData());
        return false;
    }
    // The references are complete only when the analysis is, and qWait keeps handling events
    // meanwhile.
    while (window.session().analysis().pending())
        QTest::qWait(20);
    QTest::qWait(100);
    std::vector<double> references, matches;
    size_t rows = 0;
    for (int run = 0; run < runs + 1; ++run) { // the first run of each warms up
        double x = untilFirstRows(window, [&] {
            window.references().showReferencesTo(kTable);
            std::vector<host::ListWindowDock *> docks = window.listWindows();
            // Counted inside the callback, because untilFirstRows has closed the window by the
            // time it returns.
            rows = docks.empty() ? 0 : size_t(docks.back()->rows().rowCount());
        });
        double list =
            untilFirstRows(window, [&] { window.session().lists().choose(new MatchRows, sizevec_t()); });
        if (run > 0)
            references.push_back(x), matches.push_back(list);
    }
    double a = median(references), b = median(matches), ratio = b > 0 ? a / b : 0;
    // Speed alone does not pass: a list with missing rows would be quicker to show, so the count
    // must be right too.
    table.add(
        {SECTION, "X on a table with 10,000 references / a 10,000-row match list, until the first rows",
         bench::fixed(ratio, 2), "wall <= 1.50", ratio <= 1.5 && rows == size_t(kRows),
         bench::fixed(a, 1) + " ms vs " + bench::fixed(b, 1) + " ms, " + std::to_string(rows) + " rows"});
    // A missed time target shows only in the table; the result is false just for a wrong row
    // count.
    return rows == size_t(kRows);
}

} // namespace bench_references
