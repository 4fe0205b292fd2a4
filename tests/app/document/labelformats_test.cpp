// The label-sheet and envelope-size files: records read from bytes written here by hand (the
// header's byte order, layout items longer and shorter than the block, files cut short, sheets
// that cannot be), and the program's own two files read whole with every cell on its sheet.
#include "app/document/labelformats.h"

#include "storage/bufferedstoragefile.h"
#include "storage/memorystoragefile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

// Builds label-format files in memory, byte by byte, and checks what CLabelFormatList::Read makes
// of them; the last test reads the two files under resources/program from disk instead. Header
// writes the start of a file, AppendRecord adds a Block made from a Grid and two texts, and
// ReadBytes passes the bytes to the list through a memory device. Damage within the records starts
// from TwoRecords, with the middle Grid altered by Changed or the tail removed by Cut. The sound
// records must then stay in the list while it reports the kind of fault and the record where it
// was met.
constexpr int32_t kInch = 0x10000;

// Stores the low byte first, over bytes that are already there: b must reach past at + 1, since
// operator[] does not check.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
}
// The cast to unsigned comes before the shift so that negative lengths keep their bit pattern:
// -kInch is 0xFFFF0000 and is stored as 00 00 FF FF.
void Put32(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}
void Append16(std::vector<uint8_t>& b, uint16_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
// The length counts the closing zero, so "One" is stored as 4, 0, 'O', 'n', 'e', 0, and an empty
// text still takes three bytes: 1, 0, 0.
void AppendText(std::vector<uint8_t>& b, const std::string& text)
{
    Append16(b, uint16_t(text.size() + 1));
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
}

// A layout block of a grid of cells (lengths in inches of 16.16), as a record's first item
// of the given stored length (longer: zeros after the block; shorter: the block cut).
struct Grid {
    // The defaults must describe a sheet that can be, since the damage cases change one field at a
    // time. Across, 3/16 + 2 * 2 3/4 + 2 5/8 = 8 5/16 inches of 8 1/2; down, 1/2 + 9 * 1 + 1 = 10
    // 1/2 inches of 11. One more column or row no longer fits.
    int32_t sheetW = 17 * kInch / 2, sheetH = 11 * kInch;
    uint16_t columns = 3, rows = 10;
    int32_t left = 3 * kInch / 16, top = kInch / 2, cellW = 21 * kInch / 8, cellH = kInch;
    int32_t pitchX = 11 * kInch / 4, pitchY = kInch;
    uint16_t kind = 0, shape = 1;
};
std::vector<uint8_t> Block(const Grid& g)
{
    // Bytes that no line below sets stay 0, the insets at the block's end among them.
    std::vector<uint8_t> b(114, 0);
    Put16(b, 2, g.kind), Put16(b, 6, 1), Put16(b, 8, 1);
    Put32(b, 10, g.sheetW), Put32(b, 14, g.sheetH);
    Put16(b, 26, g.shape), Put16(b, 28, g.columns), Put16(b, 30, g.rows);
    Put32(b, 32, g.left), Put32(b, 36, g.top), Put32(b, 40, g.cellW), Put32(b, 44, g.cellH);
    Put32(b, 48, g.pitchX), Put32(b, 52, g.pitchY);
    // Four margins of 1/16 inch at offsets 66, 70, 74 and 78; the list gives them back as
    // m_requested.
    for (int i = 0; i < 4; ++i)
        Put32(b, 66 + 4 * i, kInch / 16);
    return b;
}
// The name starts right after storedLength bytes, so a reader has to step by the stored length and
// not by the block's 114 bytes.
void AppendRecord(std::vector<uint8_t>& file, const Grid& g, const std::string& name, const std::string& description,
                  size_t storedLength = 114)
{
    std::vector<uint8_t> block = Block(g);
    block.resize(storedLength, 0);
    Append16(file, uint16_t(storedLength));
    file.insert(file.end(), block.begin(), block.end());
    AppendText(file, name);
    AppendText(file, description);
}
// The tag needs at least four characters. The block's length is written low byte first under
// either tag; only the bytes the caller puts in headerBlock differ in order.
std::vector<uint8_t> Header(const char* tag, std::vector<uint8_t> headerBlock)
{
    std::vector<uint8_t> file(tag, tag + 4);
    Append16(file, uint16_t(headerBlock.size()));
    file.insert(file.end(), headerBlock.begin(), headerBlock.end());
    return file;
}

// ASSERT_EQ needs a function returning void, so the result goes out through whole. A failed
// assertion leaves only this helper and whole keeps the caller's value, which is why callers start
// it at the opposite of what they expect. With no bytes nothing is appended and the list reads an
// empty device.
void ReadBytes(const std::vector<uint8_t>& bytes, CLabelFormatList& list, BOOL* whole)
{
    std::vector<uint8_t> copy = bytes;
    CMemoryStorageFile device(FALSE);
    if (!copy.empty()) {
        ASSERT_EQ(device.AppendBlock(copy.data(), int32_t(copy.size())), ERRORCODE_None);
    }
    *whole = list.Read(&device);
}

TEST(LabelFormats, TheHeadersByteOrderFollowsItsTag)
{
    struct Case {
        const char* tag;
        std::vector<uint8_t> header;
    } cases[] = {
        {"LBLS", {0, 0, 3, 0}},
        {"SLBL", {0, 0, 0, 3}},
        // Header bytes beyond the first four are skipped.
        {"LBLS", {9, 9, 3, 0, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = Header(c.tag, c.header);
        // The records are written low byte first under both tags, so only the count in header
        // bytes 2 and 3 changes its order: 3, 0 for LBLS and 0, 3 for SLBL.
        for (const char* name : {"One", "Two", "Three"})
            AppendRecord(file, Grid{}, name, "2 5/8 x 1 in");
        CLabelFormatList list;
        BOOL whole = FALSE;
        ReadBytes(file, list, &whole);
        EXPECT_TRUE(whole) << c.tag;
        // Stops here on a wrong size, because GetAt(2) and GetAt(0) below need all three records.
        ASSERT_EQ(list.GetSize(), 3) << c.tag;
        EXPECT_EQ(std::string(list.GetAt(2)->layout.m_name), "Three");
        EXPECT_EQ(std::string(list.GetAt(0)->description), "2 5/8 x 1 in");
        EXPECT_EQ(list.GetProblem(), LabelFileProblem::None);
    }
}

TEST(LabelFormats, LayoutItemsLongerOrShorterThanTheBlockKeepTheirFirstBytes)
{
    std::vector<uint8_t> file = Header("LBLS", {0, 0, 2, 0});
    // 120 bytes: six zero bytes after the block are skipped, and the name still follows.
    AppendRecord(file, Grid{}, "Long", "");
    // Offset 10, after the ten header bytes, is the low byte of the first record's layout length:
    // 114 becomes 120, and the high byte stays 0.
    file[6 + 4] = 120;
    // Offset 126 is the end of the first block: 10 of header, 2 of length, 114 of block. This has
    // to follow the first AppendRecord and come before the second, as the offsets hold for the
    // first record only. A reader that did not skip the six 0xAB bytes would take 0xABAB as the
    // length of the name.
    file.insert(file.begin() + 6 + 4 + 2 + 114, 6, 0xAB);
    // 100 bytes: the block's last 14 bytes (the insets, which are worked out again from the
    // margins) read as 0, and the name follows the 100.
    AppendRecord(file, Grid{}, "Short", "cut", 100);
    CLabelFormatList list;
    BOOL whole = FALSE;
    ReadBytes(file, list, &whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_EQ(std::string(list.GetAt(0)->layout.m_name), "Long");
    EXPECT_EQ(list.GetAt(0)->layout.m_columns, 3);
    EXPECT_EQ(std::string(list.GetAt(1)->layout.m_name), "Short");
    EXPECT_EQ(std::string(list.GetAt(1)->description), "cut");
    EXPECT_EQ(list.GetAt(1)->layout.m_requested[3], kInch / 16) << "offset 78 is inside 100 bytes";
    EXPECT_EQ(list.GetAt(1)->layout.m_effective[3], kInch / 16);
}

// One damaged file and what must be left of it. The field record is the zero-based place in the
// file, not in the list of kept records, and is -1 when the fault comes before any record.
struct DamageCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int kept;
    LabelFileProblem problem;
    int record;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// The header promises three records. The altered one stands in the middle, so a count of 2 shows
// that reading went on past it to the third.
std::vector<uint8_t> TwoRecords(const Grid& second)
{
    std::vector<uint8_t> file = Header("LBLS", {0, 0, 3, 0});
    AppendRecord(file, Grid{}, "First", "");
    AppendRecord(file, second, "Second", "");
    AppendRecord(file, Grid{}, "Third", "");
    return file;
}
// keep must not exceed the size, or resize would add zeros instead of cutting.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t keep)
{
    bytes.resize(keep);
    return bytes;
}
// Takes a plain function pointer, so the lambdas passed in cannot capture anything.
Grid Changed(void (*change)(Grid&))
{
    Grid g;
    change(g);
    return g;
}
// This comes to 127 bytes; "Second" has one more letter, so its record takes 128. After the 10
// header bytes the second record starts at 137 and ends at 265. Keeping 264 bytes loses just the
// closing zero of its description, while keeping 265 leaves two whole records and a promised third
// that is not there.
const size_t kRecordBytes = 2 + 114 + 2 + 6 + 2 + 1;  // "First" and an empty description

class LabelFormatDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(LabelFormatDamage, KeepsTheSoundRecordsAndNamesTheFault)
{
    const DamageCase& c = GetParam();
    CLabelFormatList list;
    BOOL whole = TRUE;
    ReadBytes(c.bytes, list, &whole);
    EXPECT_FALSE(whole);
    EXPECT_EQ(list.GetSize(), c.kept);
    EXPECT_EQ(list.GetProblem(), c.problem);
    EXPECT_EQ(list.GetProblemRecord(), c.record);
    for (int i = 0; i < list.GetSize(); ++i)
        EXPECT_TRUE(CLabelFormatList::IsSoundSheet(list.GetAt(i)->layout)) << i;
}

// The impossible sheets each break one rule, some by the least amount: a top of -1 is 1/65536 inch
// above the sheet, and a pitch of cellW - 1 overlaps by one unit while all three columns still
// fit. The huge sheet has room for every cell, so only a limit on the size itself can reject it. A
// pitchY of -kInch puts the second row at 1/2 - 1 inch, above the top.
INSTANTIATE_TEST_SUITE_P(
    Files, LabelFormatDamage,
    ::testing::Values(
        DamageCase{"empty", {}, 0, LabelFileProblem::Missing, -1},
        DamageCase{"other_tag", Header("RIFF", {0, 0, 1, 0}), 0, LabelFileProblem::NotLayouts, -1},
        DamageCase{"header_cut", Cut(Header("LBLS", {0, 0, 1, 0}), 7), 0, LabelFileProblem::Truncated, -1},
        DamageCase{"second_record_cut", Cut(TwoRecords(Grid{}), 10 + kRecordBytes + 50), 1,
                   LabelFileProblem::Truncated, 1},
        DamageCase{"description_cut", Cut(TwoRecords(Grid{}), 10 + 2 * kRecordBytes - 1 + 1), 1,
                   LabelFileProblem::Truncated, 1},
        DamageCase{"count_beyond_records", Cut(TwoRecords(Grid{}), 10 + 2 * kRecordBytes + 1), 2,
                   LabelFileProblem::Truncated, 2},
        // A sheet that cannot be is left out; the records after it still read.
        DamageCase{"no_columns", TwoRecords(Changed([](Grid& g) { g.columns = 0; })), 2, LabelFileProblem::Impossible,
                   1},
        DamageCase{"no_sheet", TwoRecords(Changed([](Grid& g) { g.sheetH = 0; })), 2, LabelFileProblem::Impossible, 1},
        DamageCase{"huge_sheet", TwoRecords(Changed([](Grid& g) { g.sheetW = 0x7FFFFFFF; })), 2,
                   LabelFileProblem::Impossible, 1},
        DamageCase{"cells_off_the_right", TwoRecords(Changed([](Grid& g) { g.columns = 4; })), 2,
                   LabelFileProblem::Impossible, 1},
        DamageCase{"cells_off_the_bottom", TwoRecords(Changed([](Grid& g) { g.rows = 11; })), 2,
                   LabelFileProblem::Impossible, 1},
        DamageCase{"cells_above_the_top", TwoRecords(Changed([](Grid& g) { g.top = -1; })), 2,
                   LabelFileProblem::Impossible, 1},
        DamageCase{"overlapping_cells", TwoRecords(Changed([](Grid& g) { g.pitchX = g.cellW - 1; })), 2,
                   LabelFileProblem::Impossible, 1},
        DamageCase{"negative_pitch", TwoRecords(Changed([](Grid& g) { g.pitchY = -kInch; })), 2,
                   LabelFileProblem::Impossible, 1},
        DamageCase{"empty_cells", TwoRecords(Changed([](Grid& g) { g.cellW = 0; })), 2, LabelFileProblem::Impossible,
                   1}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// The program's own files: every record reads, names are unique, every sheet is standard and
// each of its cells, computed here from the block's grid, lies on the sheet; envelopes are one
// cell as large as their sheet, the short side across the paper path.
TEST(LabelFormats, TheProgramsOwnFilesReadWholeWithEveryCellOnItsSheet)
{
    for (const char* name : {kLabelSheetsFile, kEnvelopeSizesFile}) {
        const std::string path = std::string(ORV_SOURCE_DIR) + "/resources/program/" + name;
        CBufferedStorageFile file(path.c_str());
        file.SetOpenMode(CBufferedStorageFile::ReadOnlyMode);
        ASSERT_EQ(file.Seek(0, 0), ERRORCODE_None) << path;
        CLabelFormatList list;
        EXPECT_TRUE(list.Read(&file)) << name;
        file.Close();
        // Equal counts show that no record was left out as impossible.
        EXPECT_EQ(list.GetSize(), list.GetPromisedCount());
        // Without a lower bound a file with no records would pass, as the loop below would check
        // nothing.
        EXPECT_GE(list.GetSize(), 10) << name;
        std::set<std::string> names;
        int continuous = 0;
        for (int i = 0; i < list.GetSize(); ++i) {
            const CLabelSheetLayout& l = list.GetAt(i)->layout;
            const std::string what = std::string(name) + " " + static_cast<LPCSTR>(l.m_name);
            EXPECT_TRUE(names.insert(static_cast<LPCSTR>(l.m_name)).second) << what;
            EXPECT_FALSE(list.GetAt(i)->description.IsEmpty()) << what;
            EXPECT_EQ(l.m_word6, 1) << what;
            continuous += l.m_sheetKind == 1;
            for (int row = 0; row < l.m_rows; ++row)
                for (int column = 0; column < l.m_columns; ++column) {
                    // Worked out in 64 bits so that a large pitch times a column number cannot
                    // wrap around and seem to lie on the sheet.
                    const int64_t left = int64_t(l.m_originX) + int64_t(column) * l.m_pitchX;
                    // A gap row of 0 means no extra gap. Otherwise the gap is added once to that
                    // row and to those after it: with a gap row of 5, rows 0 to 4 stay and rows 5
                    // and up move down.
                    int64_t top = int64_t(l.m_originY) + int64_t(row) * l.m_pitchY;
                    if (l.m_gapRow && row >= l.m_gapRow)
                        top += l.m_extraGap;
                    EXPECT_GE(left, 0) << what;
                    EXPECT_GE(top, 0) << what;
                    EXPECT_LE(left + l.m_cellWidth, l.m_sheetWidth) << what << " column " << column;
                    EXPECT_LE(top + l.m_cellHeight, l.m_sheetHeight) << what << " row " << row;
                    // Cells are numbered along the rows: with 3 columns, row 2, column 1 is cell
                    // 7.
                    const RECT r = l.GetCellRect(row * l.m_columns + column);
                    EXPECT_EQ(r.left, left) << what;
                    EXPECT_EQ(r.top, top) << what;
                }
            if (std::string(name) == kEnvelopeSizesFile) {
                EXPECT_EQ(l.m_columns * l.m_rows, 1) << what;
                // With the bounds checked above this also puts the cell at the sheet's left edge,
                // since a cell of full width fits nowhere else.
                EXPECT_EQ(l.m_cellWidth, l.m_sheetWidth) << what;
                EXPECT_LE(l.m_sheetWidth, l.m_sheetHeight) << what << ": the narrow edge goes in first";
            }
        }
        if (std::string(name) == kLabelSheetsFile) {
            EXPECT_GT(continuous, 0) << "tractor-feed printers have sheets to choose";
            EXPECT_TRUE(list.Find("Business cards, 10 a sheet"));
        }
    }
}

}  // namespace
