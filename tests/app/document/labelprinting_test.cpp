// Printing label sheets: the sheets a job takes, which record each cell prints (collated or
// not, a new sheet per set, a start label), and where each cell's design lands on the page,
// checked against the program's own sheets cell by cell.
#include "app/document/labelformats.h"
#include "app/document/labelprinting.h"

#include "storage/bufferedstoragefile.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct CountCase {
    const char* name;
    CLabelJob job;
    int sheets, total;
};
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class LabelSheetCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(LabelSheetCountTest, IsTheSheetsTheLabelsFill)
{
    const CountCase& c = GetParam();
    int total = 0;
    EXPECT_EQ(LabelSheetCount(c.job, &total), c.sheets);
    EXPECT_EQ(total, c.total);
    // The sheets the labels are laid out on are as many, and hold every label once.
    const std::vector<CLabelSheetRun> sheets = LabelJobSheets(c.job);
    EXPECT_EQ(int(sheets.size()), c.sheets);
    size_t laid = 0;
    for (const CLabelSheetRun& sheet : sheets) {
        EXPECT_LE(sheet.firstCell + int(sheet.records.size()), c.job.cells);
        laid += sheet.records.size();
    }
    EXPECT_EQ(int(laid), c.total);
}

// records, copies, cells, start, collate, new sheet per set
INSTANTIATE_TEST_SUITE_P(
    Jobs, LabelSheetCountTest,
    ::testing::Values(CountCase{"one_sheet_of_one_label", {0, 30, 30, 0, FALSE, FALSE}, 1, 30},
                      CountCase{"one_more_from_the_second_cell", {1, 30, 30, 1, FALSE, FALSE}, 2, 30},
                      CountCase{"no_records_from_the_fifth_cell", {0, 30, 30, 4, FALSE, FALSE}, 2, 30},
                      CountCase{"collated_sets_on_sheets_of_their_own", {3, 4, 10, 0, TRUE, TRUE}, 4, 12},
                      CountCase{"each_records_copies_on_a_sheet", {3, 4, 10, 0, FALSE, TRUE}, 3, 12},
                      CountCase{"a_stream_of_labels", {3, 4, 10, 0, TRUE, FALSE}, 2, 12},
                      CountCase{"sets_longer_than_a_sheet", {25, 2, 10, 0, TRUE, TRUE}, 6, 50},
                      CountCase{"one_copy_runs_on", {5, 1, 10, 8, FALSE, TRUE}, 2, 5},
                      // The start cell shortens the first sheet only, not every set's.
                      CountCase{"collated_sets_after_a_late_start", {3, 4, 10, 8, TRUE, TRUE}, 5, 12},
                      CountCase{"copies_sets_after_a_late_start", {3, 4, 10, 8, FALSE, TRUE}, 4, 12}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

TEST(LabelJobSheets, RecordsFollowEachOtherAsCollationSays)
{
    // R1, R2, R3 as 0, 1, 2; two copies on a sheet of ten.
    auto first = [](const CLabelJob& job) { return LabelJobSheets(job).front().records; };
    EXPECT_EQ(first({3, 2, 10, 0, TRUE, FALSE}), (std::vector<int>{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(first({3, 2, 10, 0, FALSE, FALSE}), (std::vector<int>{0, 0, 1, 1, 2, 2}));

    // Not collated with a new sheet per set: each record's copies on a sheet of their own.
    std::vector<CLabelSheetRun> sets = LabelJobSheets({3, 2, 10, 0, FALSE, TRUE});
    ASSERT_EQ(sets.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sets[size_t(i)].records, (std::vector<int>{i, i})) << i;

    // With one copy a new sheet per set is no set: the records run on over the sheets.
    std::vector<CLabelSheetRun> runOn = LabelJobSheets({5, 1, 10, 8, FALSE, TRUE});
    ASSERT_EQ(runOn.size(), 2u);
    EXPECT_EQ(runOn[0].records, (std::vector<int>{0, 1}));
    EXPECT_EQ(runOn[1].records, (std::vector<int>{2, 3, 4}));

    // Start label 5 (cell 4): the first sheet starts there, the next at its first cell.
    std::vector<CLabelSheetRun> started = LabelJobSheets({0, 8, 6, 4, FALSE, FALSE});
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].firstCell, 4);
    EXPECT_EQ(started[0].records, (std::vector<int>{-1, -1})) << "no merge records: the fields as they are";
    EXPECT_EQ(started[1].firstCell, 0);
    EXPECT_EQ(started[1].records.size(), 6u);
}

// Each cell's design lands at the cell's place on the sheet, moved in by the insets and back
// by what the printer cannot print; turned with the sheet when it prints landscape.
TEST(LabelCellOrigin, EveryCellOfTheProgramsSheetsLandsAtItsPlace)
{
    const std::string path = std::string(ORV_SOURCE_DIR) + "/resources/program/LABELS.DAT";
    CBufferedStorageFile file(path.c_str());
    file.SetOpenMode(CBufferedStorageFile::ReadOnlyMode);
    ASSERT_EQ(file.Seek(0, 0), ERRORCODE_None);
    CLabelFormatList list;
    ASSERT_TRUE(list.Read(&file));
    file.Close();
    const LONG paper[4] = {0x4000, 0x3000, 0x2000, 0x1000};
    auto units = [](int64_t fixed) { return LONG(fixed * 1800 / 0x10000); };
    for (int i = 0; i < list.GetSize(); ++i) {
        const CLabelSheetLayout& l = list.GetAt(i)->layout;
        const LONG* in = l.m_effective;
        for (LONG n = 0; n < LONG(l.m_columns) * l.m_rows; ++n) {
            const int64_t left = l.m_originX + int64_t(n % l.m_columns) * l.m_pitchX;
            const int64_t top = l.m_originY + int64_t(n / l.m_columns) * l.m_pitchY +
                                (l.m_gapRow && n / l.m_columns >= l.m_gapRow ? l.m_extraGap : 0);
            const std::string what = std::string(static_cast<LPCSTR>(l.m_name)) + " cell " + std::to_string(n);
            const POINT portrait = LabelCellOrigin(l, paper, n, FALSE, 90);
            EXPECT_NEAR(portrait.x, units(left + in[0] - paper[0]), 1) << what;
            EXPECT_NEAR(portrait.y, units(top + in[1] - paper[1]), 1) << what;
            // A quarter turn to the left: the sheet's bottom edge becomes the page's left.
            const POINT turned = LabelCellOrigin(l, paper, n, TRUE, 90);
            EXPECT_NEAR(turned.x, units(l.m_sheetHeight - (top + l.m_cellHeight) + in[3] - paper[0]), 1) << what;
            EXPECT_NEAR(turned.y, units(left + in[0] - paper[1]), 1) << what;
            // The other way: the sheet's top edge becomes the page's left.
            const POINT other = LabelCellOrigin(l, paper, n, TRUE, 270);
            EXPECT_NEAR(other.x, units(top + in[1] - paper[0]), 1) << what;
            EXPECT_NEAR(other.y, units(l.m_sheetWidth - (left + l.m_cellWidth) + in[2] - paper[1]), 1) << what;
        }
    }
}

}  // namespace
