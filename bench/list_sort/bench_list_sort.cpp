// A list window of a million matches, as the match list shows them: a filter keystroke on the
// sorted list beside a plain substring filter over the same rows, the sort by address beside a
// plain std::stable_sort over the same parsed keys (both read every row from the chooser, as any
// order of all rows must), and the other sorts beside one pass over the rows. Processor time of
// this one thread, the two sides in turn; the rows go to the benchmarks' one table.
#include "bench/table/table.hpp"
#include "host/ui/list_window_rows.hpp"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kRows = 1000000;
const char *const kHeaders[] = {"Address", "Description", "Tags", "File"};
const int kWidths[] = {12, 40, 8, 20};
const char *const kSegments[] = {".text", ".rodata", ".data", ".data.rel.ro"};

struct Match {
    uint64_t ea;
    unsigned segment;
    unsigned rule;
};

// Rows built on demand from a compact record, the way the match list builds them.
class MatchLikeChooser : public chooser_multi_t {
public:
    MatchLikeChooser() : chooser_multi_t(0, 4, kWidths, kHeaders, "{ Bench }") {
        std::mt19937_64 random(7);
        for (size_t n = 0; n < kRows; ++n)
            matches_.push_back({random() % 0x4000000, unsigned(random() % 4), unsigned(random() % 600)});
    }
    size_t get_count() const override { return matches_.size(); }
    void get_row(qstrvec_t *cols, int *icon, chooser_item_attrs_t *, size_t n) const override {
        const Match &m = matches_[n];
        char text[96];
        std::snprintf(text, sizeof text, "%s:%08llX", kSegments[m.segment], (unsigned long long)m.ea);
        (*cols)[0] = text;
        std::snprintf(text, sizeof text, "Rule %u: a string of the rule matched here", m.rule);
        (*cols)[1] = text;
        (*cols)[2] = m.rule % 3 ? "crypto " : "";
        (*cols)[3] = "/usr/share/quarry/rules/default.yar";
        *icon = -1;
    }

private:
    std::vector<Match> matches_;
};

double cpuNow() {
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}

double secondsOf(const std::function<void()> &work) {
    double start = cpuNow();
    work();
    return cpuNow() - start;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Pair {
    double ours, plain, ratio;
};

// ours and plain in turn, runs times each, setUp (untimed) before each of ours.
Pair inTurn(int runs, const std::function<void()> &setUp, const std::function<void()> &ours,
            const std::function<void()> &plain) {
    std::vector<double> a, b, ratios;
    for (int run = 0; run < runs; ++run) {
        setUp();
        a.push_back(secondsOf(ours));
        b.push_back(secondsOf(plain));
        ratios.push_back(a.back() / b.back());
    }
    return {median(a), median(b), median(ratios)};
}

std::string detail(const Pair &pair) {
    return bench::milliseconds(pair.ours) + " vs " + bench::milliseconds(pair.plain) + " CPU";
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int runs = 3;
    const double filterTarget = 1.4, sortTarget = 1.2;
    const char *section = "(10) list windows: 1,000,000 rows of a match-like chooser";
    MatchLikeChooser chooser;
    host::ChooserModel source(&chooser);
    host::ListWindowRows rows(source);
    bench::Table table;

    // A keystroke that makes the filter "rule 12" on the list sorted by address.
    size_t plainShown = 0;
    rows.sort(0, Qt::AscendingOrder);
    Pair filter = inTurn(
        runs, [&] { rows.setFilter(""); }, [&] { rows.setFilter("rule 12"); },
        [&] {
            qstrvec_t cols;
            std::vector<uint32_t> shown;
            for (size_t n = 0; n < kRows; ++n) {
                source.fetch(n, cols);
                for (const qstring &c : cols)
                    if (std::string_view(c.c_str(), c.size()).find("Rule 12") != std::string_view::npos) {
                        shown.push_back(uint32_t(n));
                        break;
                    }
            }
            plainShown = shown.size();
        });
    bool sameRows = size_t(rows.rowCount()) == plainShown;
    table.add({section, "a filter keystroke on the sorted list / a plain substring filter",
               bench::fixed(filter.ratio, 2), bench::ratioTarget("<=", filterTarget, "CPU"),
               sameRows && filter.ratio <= filterTarget,
               detail(filter) + ", " + std::to_string(rows.rowCount()) + " rows shown" +
                   (sameRows ? "" : " (THE PLAIN FILTER SHOWS " + std::to_string(plainShown) + ")")});
    rows.setFilter("");

    // The address column's keys: "SEGMENT:HEX".
    Pair sort = inTurn(
        runs, [&] { rows.sort(-1); }, [&] { rows.sort(0, Qt::AscendingOrder); },
        [&] {
            qstrvec_t cols;
            std::vector<std::pair<uint64_t, uint32_t>> keys(kRows);
            for (size_t n = 0; n < kRows; ++n) {
                source.fetch(n, cols);
                const char *text = cols[0].c_str();
                const char *colon = std::strrchr(text, ':');
                keys[n] = {std::strtoull(colon ? colon + 1 : text, nullptr, 16), uint32_t(n)};
            }
            std::stable_sort(keys.begin(), keys.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
        });
    table.add({section, "sort by Address / std::stable_sort over the same parsed keys",
               bench::fixed(sort.ratio, 2), bench::ratioTarget("<=", sortTarget, "CPU"),
               sort.ratio <= sortTarget, detail(sort)});

    // For information: the other sorts against one pass over every row.
    qstrvec_t cols;
    double pass = secondsOf([&] {
        for (size_t n = 0; n < kRows; ++n)
            source.fetch(n, cols);
    });
    auto passes = [&](const char *what, int column, Qt::SortOrder order) {
        rows.sort(-1);
        double time = secondsOf([&] { rows.sort(column, order); });
        table.add(
            {section, what, bench::fixed(time / pass, 2) + " passes", "", true, bench::milliseconds(time)});
    };
    passes("sort by Address, descending / one pass over the rows", 0, Qt::DescendingOrder);
    passes("sort by Description (by text) / one pass", 1, Qt::AscendingOrder);
    passes("sort by Tags (mostly equal texts) / one pass", 2, Qt::AscendingOrder);
    table.finish();
    return 0;
}
