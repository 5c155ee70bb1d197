// The match list as a disassembler's user handles it: header clicks sort it, the filter narrows
// it, Ctrl-C and the context menu put its rows on the clipboard, F6 reaches it and the output
// window; Enter on a sorted row still moves the listing to that match.
#include "tests/desktop/host_program.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <regex>
#include <sys/mount.h>
#include <unistd.h>

using namespace desktop;

namespace {

const std::string kList = "ui: list { YARA Matches }: ";

std::vector<std::string> sampleArgs(const Desktop &d) {
    return {testing_support::buildDir() + "/samples/quarry-sample", "--db", d.scratch() + "/sample.qdb"};
}

struct Point {
    int x = 0, y = 0;
};

// The middle of each column header, from the last "header" line the window traced.
std::map<std::string, Point> headers(const HostProgram &host) {
    std::string err = host.err();
    size_t at = err.rfind(kList + "header ");
    std::map<std::string, Point> out;
    if (at == std::string::npos)
        return out;
    std::string line = err.substr(at, err.find('\n', at) - at);
    static const std::regex place("([A-Za-z]+)@([0-9]+),([0-9]+)");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), place); it != std::sregex_iterator(); ++it)
        out[(*it)[1]] = {std::stoi((*it)[2]), std::stoi((*it)[3])};
    return out;
}

std::vector<std::vector<std::string>> tsvRows(const std::string &text) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string &line : testing_support::splitLines(text)) {
        if (line.empty())
            continue;
        std::vector<std::string> cells;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            cells.push_back(line.substr(start, tab - start));
        cells.push_back(line.substr(start));
        rows.push_back(cells);
    }
    return rows;
}

uint64_t addressOf(const std::string &cell) {
    return std::stoull(cell.substr(cell.rfind(':') + 1), nullptr, 16);
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::vector<std::string> filesIn(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *folder = opendir(dir.c_str())) {
        while (dirent *entry = readdir(folder))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(folder);
    }
    return names;
}

// Select every row of the focused list and copy; the clipboard's rows once the copy is traced.
std::vector<std::vector<std::string>> copyEveryRow(const Desktop &d, const HostProgram &host) {
    int copies = occurrences(host.err(), kList + "copied");
    d.key("ctrl+a");
    d.key("ctrl+c");
    EXPECT_TRUE(host.waitForErr(kList + "copied", 10000, copies + 1)) << host.err();
    return tsvRows(d.clipboard());
}

} // namespace

TEST(DesktopListWindow, SortFilterCopyAndEnterOnASortedRow) {
    Desktop d;
    HostProgram host(d, sampleArgs(d));
    WindowId main = host.waitUntilReady();
    ASSERT_NE(main, 0u) << host.err();
    ASSERT_NE(openOptionsDialog(d, host, main), 0u) << host.err();
    d.key("Return"); // CONTINUE
    ASSERT_TRUE(host.waitForErr("ui: list opened { YARA Matches }")) << host.err() << host.out();
    ASSERT_TRUE(host.waitForErr("ui: run ended"));
    ASSERT_TRUE(host.waitForErr(kList + "header ", 10000)) << host.err();

    // F6 goes round the listing, the hex view, the list and the output window; Shift-F6 the
    // other way.
    ASSERT_TRUE(d.activate(main));
    ASSERT_TRUE(focusPane(d, host, "listing")) << host.err();
    d.key("F6");
    ASSERT_TRUE(host.waitForErr("ui: focus hex view", 5000)) << host.err();
    d.key("F6");
    ASSERT_TRUE(host.waitForErr("ui: focus list { YARA Matches }", 5000)) << host.err();
    std::vector<std::vector<std::string>> chooserOrder = copyEveryRow(d, host);
    ASSERT_GT(chooserOrder.size(), 20u) << "the sample's matches";
    d.key("F6");
    EXPECT_TRUE(host.waitForErr("ui: focus output", 5000));
    d.key("F6");
    EXPECT_TRUE(host.waitForErr("ui: focus listing", 5000, 2));
    d.key("shift+F6");
    EXPECT_TRUE(host.waitForErr("ui: focus output", 5000, 2));

    // Description: by text, ignoring case.
    std::map<std::string, Point> at = headers(host);
    ASSERT_EQ(at.count("Description"), 1u) << host.err();
    d.click(main, at["Description"].x, at["Description"].y);
    ASSERT_TRUE(host.waitForErr(kList + "sorted by Description ascending", 5000)) << host.err();
    ASSERT_TRUE(focusPane(d, host, "list { YARA Matches }")) << host.err();
    std::vector<std::vector<std::string>> rows = copyEveryRow(d, host);
    ASSERT_EQ(rows.size(), chooserOrder.size());
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                               [](const auto &a, const auto &b) { return lower(a[1]) < lower(b[1]); }));

    // Address, twice: by value, the highest first.
    at = headers(host);
    d.click(main, at["Address"].x, at["Address"].y);
    ASSERT_TRUE(host.waitForErr(kList + "sorted by Address ascending", 5000)) << host.err();
    d.click(main, at["Address"].x, at["Address"].y);
    ASSERT_TRUE(host.waitForErr(kList + "sorted by Address descending", 5000)) << host.err();
    rows = copyEveryRow(d, host);
    ASSERT_EQ(rows.size(), chooserOrder.size());
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
        return addressOf(a[0]) > addressOf(b[0]);
    }));

    // Enter on the top row moves the listing where the batch host's Enter on the same match does,
    // by the chooser's own index of that row.
    size_t index =
        size_t(std::find(chooserOrder.begin(), chooserOrder.end(), rows.front()) - chooserOrder.begin());
    ASSERT_LT(index, chooserOrder.size());
    testing_support::ProcessResult batch = testing_support::runProcess(
        {testing_support::hostPath(64), "--batch", "--quiet", "--strict-lists", "--db",
         d.scratch() + "/batch.qdb", "--run", "Quarry", "--enter", std::to_string(index),
         testing_support::buildDir() + "/samples/quarry-sample"});
    std::smatch view;
    ASSERT_TRUE(std::regex_search(batch.err, view, std::regex("view: (0x[0-9A-F]+)"))) << batch.err;
    d.key("ctrl+Home");
    d.key("Return");
    EXPECT_TRUE(host.waitForErr("ui: view " + view[1].str(), 5000)) << host.err();

    // The filter: Ctrl-F, a word in any case; Esc brings every row back.
    ASSERT_TRUE(d.activate(main));
    ASSERT_TRUE(focusPane(d, host, "list { YARA Matches }")) << host.err();
    d.key("ctrl+f");
    d.type("BLOWFISH");
    ASSERT_TRUE(host.waitForErr(kList + "shows ", 5000)) << host.err();
    d.key("Return"); // back to the rows
    rows = copyEveryRow(d, host);
    ASSERT_FALSE(rows.empty());
    EXPECT_LT(rows.size(), chooserOrder.size());
    for (const auto &row : rows)
        EXPECT_NE(lower(row[1] + row[2]).find("blowfish"), std::string::npos) << row[1];
    d.key("ctrl+f");
    d.key("Escape");
    EXPECT_TRUE(host.waitForErr(kList + "shows " + std::to_string(chooserOrder.size()) + " rows", 5000))
        << host.err();

    // The context menu's "Copy all": the header line, then every row.
    at = headers(host);
    d.click(main, at["Tags"].x, at["Tags"].y + 40, 3); // on a row
    int copies = occurrences(host.err(), kList + "copied");
    d.key("Down");
    d.key("Down");
    d.key("Return");
    ASSERT_TRUE(host.waitForErr(kList + "copied", 5000, copies + 1)) << host.err();
    rows = tsvRows(d.clipboard());
    ASSERT_EQ(rows.size(), chooserOrder.size() + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Address", "Description", "Tags", "File"}));

    d.key("ctrl+q");
    EXPECT_EQ(host.process().waitExit(20000), 0) << host.err();
}

// "Save as TSV..." onto a full disk: the warning is the main window's own modal window, on top
// and active, and nothing is left on the disk.
TEST(DesktopListWindow, SaveAsTsvOntoAFullDiskWarnsOverTheMainWindow) {
    std::string full = testing_support::makeTempDir();
    if (::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    struct Unmount {
        std::string dir;
        ~Unmount() { ::umount2(dir.c_str(), MNT_DETACH); }
    } unmount{full};
    if (FILE *filler = std::fopen((full + "/filler").c_str(), "wb")) {
        std::string block(4096, '\0');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
               std::fflush(filler) == 0) {
        }
        std::fclose(filler);
    }

    Desktop d;
    HostProgram host(d, sampleArgs(d));
    WindowId main = host.waitUntilReady();
    ASSERT_NE(main, 0u) << host.err();
    ASSERT_NE(openOptionsDialog(d, host, main), 0u) << host.err();
    d.key("Return"); // CONTINUE
    ASSERT_TRUE(host.waitForErr("ui: run ended")) << host.err();
    ASSERT_TRUE(host.waitForErr(kList + "header ", 10000)) << host.err();

    std::map<std::string, Point> at = headers(host);
    d.click(main, at["Tags"].x, at["Tags"].y + 40, 3); // on a row
    d.key("Up");                                       // the menu's last entry: "Save as TSV..."
    d.key("Return");
    size_t opened = host.err().size();
    WindowId dialog = d.waitForWindow(host.pid(), "^Save as TSV$");
    ASSERT_NE(dialog, 0u) << host.err();
    ASSERT_TRUE(enterPath(d, host, dialog, "^Save as TSV$", full + "/rows.tsv", opened)) << host.err();
    WindowId warning = 0;
    for (int tries = 0; tries < 100 && !warning; ++tries) {
        for (WindowId w : d.windows(host.pid(), "^Save as TSV$"))
            if (w != dialog)
                warning = w;
        if (!warning)
            usleep(100000);
    }
    ASSERT_NE(warning, 0u) << "no warning";
    EXPECT_EQ(d.transientFor(warning), main);
    std::vector<std::string> state = d.netWmState(warning);
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_MODAL"), state.end());
    EXPECT_TRUE(d.isAbove(warning, main));
    EXPECT_EQ(filesIn(full), std::vector<std::string>{"filler"}) << "a file was left";
    d.key("Return");
    d.key("ctrl+q");
    EXPECT_EQ(host.process().waitExit(20000), 0) << host.err();
}

// A rerun whose rules no longer compile: the run aborts and the list window keeps its rows.
TEST(DesktopListWindow, RerunWithBrokenRulesKeepsTheRows) {
    Desktop d;
    std::string plugins = testing_support::pluginsWithRules(
        d.scratch(), "rule ret { strings: $ = { C3 } condition: all of them }\n");
    std::vector<std::string> args = sampleArgs(d);
    args.insert(args.end(), {"--plugins", plugins});
    HostProgram host(d, args);
    WindowId main = host.waitUntilReady();
    ASSERT_NE(main, 0u) << host.err();
    ASSERT_NE(openOptionsDialog(d, host, main), 0u) << host.err();
    d.key("Return");
    ASSERT_TRUE(host.waitForErr("ui: list opened { YARA Matches }")) << host.err() << host.out();
    ASSERT_TRUE(host.waitForErr("ui: run ended"));
    ASSERT_TRUE(d.activate(main));
    ASSERT_TRUE(focusPane(d, host, "list { YARA Matches }")) << host.err();
    std::vector<std::vector<std::string>> before = copyEveryRow(d, host);
    ASSERT_FALSE(before.empty());

    testing_support::writeFile(plugins + "/quarry_rules/default.yar", "rule ret { condition: }\n");
    ASSERT_NE(openOptionsDialog(d, host, main), 0u) << host.err();
    d.key("Return");
    ASSERT_TRUE(host.waitForErr("ui: run ended", 30000, 2)) << host.err();
    EXPECT_NE(host.out().find(" ** Rule compile ERROR: **"), std::string::npos) << host.out();
    EXPECT_NE(host.out().find("* Aborted *"), std::string::npos) << host.out();
    EXPECT_EQ(host.err().find("ui: list closed"), std::string::npos) << host.err();

    ASSERT_TRUE(d.activate(main));
    ASSERT_TRUE(focusPane(d, host, "list { YARA Matches }")) << host.err();
    EXPECT_EQ(copyEveryRow(d, host), before);
}
