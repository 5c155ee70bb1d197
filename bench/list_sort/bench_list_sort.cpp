// A list window of a million matches, as the match list shows them: the time to sort it by each
// column and to filter it, beside the time of one pass that reads every row from the chooser
// (what any order of all rows costs at least). The target: each sort within a second.
#include "host/ui/list_window_rows.hpp"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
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

double millisecondsOf(const std::function<void()> &work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    MatchLikeChooser chooser;
    host::ChooserModel source(&chooser);
    host::ListWindowRows rows(source);

    qstrvec_t cols;
    double pass = millisecondsOf([&] {
        for (size_t n = 0; n < kRows; ++n)
            source.fetch(n, cols);
    });
    std::printf("%-40s %10s %10s\n", "1,000,000 rows", "ms", "x pass");
    std::printf("%-40s %10.0f %10.2f\n", "one pass over every row (get_row)", pass, 1.0);
    bool withinASecond = true;
    auto line = [&](const char *what, double ms, bool isSort) {
        std::printf("%-40s %10.0f %10.2f\n", what, ms, ms / pass);
        if (isSort && ms > 1000)
            withinASecond = false;
    };
    line("sort by Address (by value)", millisecondsOf([&] { rows.sort(0, Qt::AscendingOrder); }), true);
    line("  again, descending", millisecondsOf([&] { rows.sort(0, Qt::DescendingOrder); }), true);
    line("sort by Description (by text)", millisecondsOf([&] { rows.sort(1, Qt::AscendingOrder); }), true);
    line("sort by Tags (mostly equal texts)", millisecondsOf([&] { rows.sort(2, Qt::AscendingOrder); }),
         true);
    line("filter \"rule 12\" on the sorted rows", millisecondsOf([&] { rows.setFilter("rule 12"); }), false);
    std::printf("shown after the filter: %d rows\n", rows.rowCount());
    std::printf("every sort within a second: %s\n", withinASecond ? "yes" : "NO");
    return 0;
}
