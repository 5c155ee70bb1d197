// Row texts of rules that no compiler produces, faults while a row is built, and the release
// when the window closes.
#include "host/kernel/session.hpp"
#include "results/results.hpp"
#include "scan/scan.hpp"
#include "tests/support/recording_face.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Builds single rows of the match window directly, without a database, and compares their four
// texts. The tests share two globals, matchList and segmentNameCache: the fixture empties the list
// around each test and creates the cache only when there is none. rowOf appends a record and then
// asks a new chooser for the last row, so records from earlier calls in the same test stay in the
// list.
class MatchChooserRows : public ::testing::Test {
protected:
    void SetUp() override {
        if (!segmentNameCache)
            segmentNameCache = std::make_unique<SegmentNameCache>();
        matchList.clear();
    }
    // The records are made from addresses of rules local to a test body, and matchList outlives
    // that body.
    void TearDown() override { matchList.clear(); }

    std::vector<std::string> rowOf(YR_RULE *rule, ea_t address) {
        matchList.push_back(MatchRecord{rule, address});
        std::unique_ptr<MatchChooser> chooser(new MatchChooser);
        qstrvec_t cols;
        cols.resize(4);
        int icon = 0;
        chooser_item_attrs_t attrs;
        chooser->get_row(&cols, &icon, &attrs, matchList.size() - 1);
        // icon starts at 0, so -1 shows that get_row set it, even for a row that faults.
        EXPECT_EQ(icon, -1);
        std::vector<std::string> texts;
        for (const qstring &col : cols)
            texts.emplace_back(col.c_str());
        return texts;
    }
};

TEST_F(MatchChooserRows, MissingNamesShowQuestionMarks) {
    YR_NAMESPACE unnamed{};
    YR_META valueless{};
    valueless.identifier = "description";
    valueless.type = META_TYPE_STRING;
    valueless.flags = META_FLAGS_LAST_IN_RULE;

    YR_RULE anonymous{};
    YR_RULE namelessNamespace{};
    namelessNamespace.identifier = "nameless_ns";
    namelessNamespace.ns = &unnamed;
    YR_RULE absentDescription{};
    absentDescription.identifier = "absent";
    absentDescription.metas = &valueless;

    // No database is open, so no address lies in a segment.
    EXPECT_EQ(rowOf(&anonymous, 0x401000), (std::vector<std::string>{"?????:0401000", "?????", "", "?????"}));
    // The list still holds 0x401000 from the call before, so 0x10 is padded to seven digits too.
    EXPECT_EQ(rowOf(&namelessNamespace, 0x10),
              (std::vector<std::string>{"?????:0000010", "nameless_ns", "", "?????"}));
    EXPECT_EQ(rowOf(&absentDescription, 0x10)[1], "absent");
}

// Keeps what the plug-in writes to the output window.
TEST_F(MatchChooserRows, FaultInARowIsReportedAndKeepsTheTextsSoFar) {
    testing_support::RecordingFace face;
    host::Session session(face);
    YR_RULE broken{};
    broken.identifier = "broken";
    broken.metas = reinterpret_cast<YR_META *>(uintptr_t(8)); // unmapped

    std::vector<std::string> row = rowOf(&broken, 0x401000);
    // The address was stored before the metas were read; the rule's name does not stand in for the
    // description here.
    EXPECT_EQ(row, (std::vector<std::string>{"?????:0401000", "", "", ""}));
    EXPECT_EQ(face.written, "MatchChooser:get_row(): ** General C exception **\n");
}

// The host may still count rows that matchList no longer has.
TEST_F(MatchChooserRows, RowsPastTheEndHaveEmptyCells) {
    YR_RULE rule{};
    rule.identifier = "only";
    matchList.push_back(MatchRecord{&rule, 0x401000});
    std::unique_ptr<MatchChooser> chooser(new MatchChooser);
    // 1 is the first index past the end. 1 << 40 cut to 32 bits would be the existing row 0, and
    // SIZE_MAX + 1 wraps to 0.
    for (size_t n : {size_t(1), size_t(2), size_t(1) << 40, SIZE_MAX}) {
        SCOPED_TRACE(n);
        qstrvec_t cols;
        cols.resize(4);
        for (qstring &col : cols)
            col = "left over";
        int icon = 0;
        chooser_item_attrs_t attrs;
        chooser->get_row(&cols, &icon, &attrs, n);
        EXPECT_EQ(icon, -1);
        for (const qstring &col : cols)
            EXPECT_STREQ(col.c_str(), "");
    }
    matchList.clear();
    qstrvec_t cols;
    cols.resize(4);
    int icon = 0;
    chooser_item_attrs_t attrs;
    chooser->get_row(&cols, &icon, &attrs, 0);
    EXPECT_STREQ(cols[0].c_str(), "");
}

TEST_F(MatchChooserRows, ClosingReleasesTheMatches) {
    YR_RULE rule{};
    matchList.push_back(MatchRecord{&rule, 0x401000});
    std::unique_ptr<MatchChooser> chooser(new MatchChooser);
    ASSERT_EQ(chooser->get_count(), 1u);
    // Without an entry the check for an empty cache would hold even if closed() did nothing.
    segmentNameCache->emplace(ea_t(0x401000), qstring("stale"));

    chooser->closed();
    EXPECT_EQ(chooser->get_count(), 0u);
    EXPECT_TRUE(segmentNameCache->empty());
}

} // namespace
