// The probe plug-in in the batch host: its lifecycle, the output window, list windows, dialogs
// and the other user-interface calls.
#include "tests/host/batch_fixture.hpp"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace batch_test;

// The parameter is the bits value for runHost(), so each TEST_P of this class runs against both
// the 64-bit and the 32-bit host.
class PluginInBothFlavours : public testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Hosts, PluginInBothFlavours, testing::Values(64, 32),
                         [](const auto &info) { return "bits" + std::to_string(info.param); });

// Compares the whole of stdout, so a line that is added, lost or out of order fails the test. Two
// runs share one init and one term, and the unloading comes last.
TEST_P(PluginInBothFlavours, OutputWindowIsStdoutByteForByteAndTermComesBeforeUnload) {
    Sample s;
    ProcessResult r = runHost(GetParam(), s.args({"--run", "Probe", "--repeat", "2"}), "msg");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Holds what a text layer could damage on the way: a line of 5000 characters, a two-byte UTF-8
    // character and a control byte.
    std::string formats =
        "probe: text| 3.14|ab  |z|ABC|%\n" + std::string(5000, 'L') + "\n\xc3\xa9\x01 no line feed\n";
    EXPECT_EQ(r.out, "probe: init\nprobe: run 1\n" + formats + "probe: run 2\n" + formats +
                         "probe: term\nprobe: unloaded\n");
}

TEST_P(PluginInBothFlavours, LoadsOnlyPluginsOfItsFlavour) {
    Sample s;
    // Each host finds exactly one probe in the folder that holds both.
    ProcessResult r = runHost(GetParam(), s.args(), "");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Exact equality does the counting: a second probe taken from the folder would print its own
    // init, term and unloaded lines.
    EXPECT_EQ(r.out, "probe: init\nprobe: term\nprobe: unloaded\n");
}

TEST(PluginLoading, InitSkipUnloadsAtOnce) {
    Sample s;
    ProcessResult r = runHost(64, s.args(), "", {{"PROBE_INIT", "skip"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "probe: init\nprobe: unloaded\n"); // no term for a plug-in never kept
    // The skipped plug-in is gone by the time --run looks for it, so the name is unknown and the
    // host exits with 1.
    r = runHost(64, s.args({"--run", "Probe"}), "", {{"PROBE_INIT", "skip"}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, "no plug-in named \"Probe\" is loaded")) << r.err;
}

TEST(PluginLoading, TakesItsOwnAndThePublishedInterfaceVersionOnly) {
    Sample s;
    ProcessResult r = runHost(64, s.args({"--run", "Probe"}), "msg", {{"PROBE_VERSION", "699"}});
    EXPECT_EQ(r.exitCode, 1);
    // The unloaded line without an init before it shows that the version is checked once the
    // library is loaded, but before any of its work is started.
    EXPECT_EQ(r.out, "probe: unloaded\n"); // neither init nor run
    EXPECT_TRUE(contains(r.err, "plug-in interface version 699, this host speaks 700 and 900; not loaded"))
        << r.err;
    r = runHost(64, s.args({"--run", "Probe"}), "msg", {{"PROBE_VERSION", "900"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "probe: init\nprobe: run 1\n")) << r.out;
}

// Both runs open a list with the same title. The first call returns 0 and keeps its chooser; the
// second returns -3 and its chooser is deleted at once, with no closed line. The rows printed
// later still say run 1, so the first chooser is the one that goes on serving the list.
TEST(ListWindows, SecondChooserWithTheSameIdRefreshesAndIsDeletedWithoutClosed) {
    Sample s;
    std::string json = s.dir + "/lists.json";
    ProcessResult r = runHost(
        64, s.args({"--run", "Probe", "--repeat", "2", "--trace-ui", "--chooser-json", json, "--enter", "1"}),
        "choose");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The order matters here: the list is printed after both runs, Enter is pressed on it next,
    // and the surviving chooser is closed and then deleted before the plug-in's term, while its
    // code is still loaded.
    EXPECT_EQ(r.out, "probe: init\n"
                     "probe: run 1\nprobe: choose -> 0\n"
                     "probe: run 2\nprobe: chooser of run 2 deleted\nprobe: choose -> -3\n"
                     "== list: Probe list\nAddress\tName\tRun\n401000\t.text\t1\n402000\t.data\t1\n"
                     "probe: enter 1\n"
                     "probe: chooser of run 1 closed\nprobe: chooser of run 1 deleted\n"
                     "probe: term\nprobe: unloaded\n");
    EXPECT_TRUE(contains(r.err, "ui: choose \"Probe list\" -> 0\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "ui: choose \"Probe list\" -> -3\n")) << r.err;
    // Enter on row 1 jumps into .data, a byte past its start: the view stops at that byte.
    EXPECT_TRUE(contains(r.err, "ui: jumpto 0x402001\nview: 0x402001\n")) << r.err;

    QJsonArray lists =
        QJsonDocument::fromJson(QByteArray::fromStdString(testing_support::readFile(json))).array();
    // Two choose calls, but one window, hence one entry.
    ASSERT_EQ(lists.size(), 1);
    QJsonObject list = lists[0].toObject();
    EXPECT_EQ(list["title"].toString(), "Probe list");
    EXPECT_EQ(list["columns"].toArray(), (QJsonArray{"Address", "Name", "Run"}));
    EXPECT_EQ(list["widths"].toArray(), (QJsonArray{12, 10, 6}));
    EXPECT_EQ(list["icon"].toInt(), -1);
    // Cells are strings, even the addresses and the run number, and the rows equal those printed
    // on stdout.
    EXPECT_EQ(list["rows"].toArray(),
              (QJsonArray{QJsonArray{"401000", ".text", "1"}, QJsonArray{"402000", ".data", "1"}}));
}

TEST(ListWindows, EnterPassesTheSelectionAndJumpsToTheItemHead) {
    Sample s;
    // --enter names the row that is opened, --select the rows handed over as the selection; the
    // probe reports both selected rows.
    ProcessResult r = runHost(64, s.args({"--run", "Probe", "--enter", "0", "--select", "0,1"}), "choose");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "probe: enter 0,1\n")) << r.out;
    // 0x401001 lies inside the 4-byte instruction at 0x401000 found by the analysis.
    EXPECT_TRUE(contains(r.err, "view: 0x401000\n")) << r.err;
}

struct DialogCase {
    const char *name;
    std::vector<std::string> args;
    // Only the lines between "run 1" and "term"; the test adds the rest.
    const char *expected;
};

class Dialogs : public testing::TestWithParam<DialogCase> {};

TEST_P(Dialogs, AreAnsweredAsAPersonWould) {
    Sample s;
    std::vector<std::string> args = GetParam().args;
    // The case's options come first, then --run, and Sample::args() closes the list with the
    // database and the input.
    args.insert(args.end(), {"--run", "Probe"});
    ProcessResult r = runHost(64, s.args(args), "dialog");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::string("probe: init\nprobe: run 1\n") + GetParam().expected +
                         "probe: term\nprobe: unloaded\n");
}

// With no options the dialog is accepted with its starting state, alpha=0 beta=1; the other cases
// show changes from that. "escape" gives alpha=1 although the dialog is rejected, so the checks
// are applied before it is canceled. In "press_closes" Cancel ends the dialog, and the Push after
// it prints no "pushed" line.
INSTANTIATE_TEST_SUITE_P(
    Cases, Dialogs,
    testing::Values(DialogCase{"enter", {}, "probe: dialog accepted alpha=0 beta=1\n"},
                    DialogCase{"checks",
                               {"--check", "Alpha=on", "--check", "Beta=off", "--check", "Gamma=on"},
                               "probe: dialog accepted alpha=1 beta=0\n"},
                    DialogCase{"press",
                               {"--press", "Push", "--press", "Push"},
                               "probe: pushed\nprobe: pushed\nprobe: dialog accepted alpha=0 beta=1\n"},
                    DialogCase{"escape",
                               {"--check", "Alpha=on", "--cancel-dialogs"},
                               "probe: dialog rejected alpha=1 beta=1\n"},
                    DialogCase{"press_closes",
                               {"--press", "Cancel", "--press", "Push"},
                               "probe: dialog rejected alpha=0 beta=1\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// Runs five actions in one session and compares both sides: what the probe got back on stdout, and
// what the host was asked on stderr. The jump to 0x401002 succeeds and the screen address becomes
// 401000, the head of the instruction around it. The jump to 0x500000 is outside both segments: it
// returns 0 and leaves the screen address where it was, though it is traced too.
TEST(UserInterface, AskFileIconsRefreshAndJumpsAreTraced) {
    Sample s;
    ProcessResult r = runHost(64, s.args({"--run", "Probe", "--trace-ui", "--ask-file", "/rules/x.yar"}),
                              "ask;icon;refresh;jump:0x401002;jump:0x500000");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "probe: ask_file /rules/x.yar\nprobe: icon 1 bad 0\n"
                                "probe: jumpto 1 screen 401000\nprobe: jumpto 0 screen 401000\n"))
        << r.out;
    EXPECT_TRUE(contains(r.err, "ui: ask_file -> /rules/x.yar\nui: load_custom_icon -> 1\n"
                                "ui: load_custom_icon -> 0\nui: free_custom_icon 1\nui: refresh\n"
                                "ui: jumpto 0x401002\nui: jumpto 0x500000\n"))
        << r.err;

    // Without --ask-file there is no answer to give, so the question counts as canceled and the
    // plug-in receives a null path.
    r = runHost(64, s.args({"--run", "Probe", "--trace-ui"}), "ask");
    EXPECT_TRUE(contains(r.out, "probe: ask_file (null)\n")) << r.out;
    EXPECT_TRUE(contains(r.err, "ui: ask_file -> cancel\n")) << r.err;
}

TEST(UserInterface, CancelProgressCancelsTheHiddenWaitBox) {
    Sample s;
    ProcessResult r = runHost(64, s.args({"--run", "Probe", "--cancel-progress", "50"}), "progress:20000");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "probe: progress canceled\n")) << r.out;
    // The counterpart: without --cancel-progress the same action reaches its end, so the cancel
    // above came from the option.
    r = runHost(64, s.args({"--run", "Probe"}), "progress:200");
    EXPECT_TRUE(contains(r.out, "probe: progress not canceled\n")) << r.out;
}

// Runs the same command twice on one database. With --no-wait the first run sees the bytes before
// analysis; the second session opens the database that the first one saved.
TEST(Analysis, HeldDuringRunsWithNoWaitAndDoneBeforeThemOtherwise) {
    Sample s;
    ProcessResult r = runHost(64, s.args({"--run", "Probe", "--no-wait"}), "auto;item:0x401001");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Not analyzed yet, so 0x401001 is an item of its own: head at itself, size 1. The low byte of
    // full, 8B, is the byte stored there, the second of .text.
    EXPECT_TRUE(contains(r.out, "probe: auto_is_ok 0\nitem 401001 flags=100 full=18B head=401001 size=1\n"))
        << r.out;
    // The analysis ran after the runs and was saved: the next session finds the instruction.
    r = runHost(64, s.args({"--run", "Probe", "--no-wait"}), "auto;item:0x401001");
    // Now the address lies inside the 4-byte instruction at 0x401000. The size counts from the
    // address asked about, not from the head: 0x401004 - 0x401001 = 3.
    EXPECT_TRUE(contains(r.out, "probe: auto_is_ok 1\nitem 401001 flags=300 full=38B head=401000 size=3\n"))
        << r.out;
}

} // namespace
