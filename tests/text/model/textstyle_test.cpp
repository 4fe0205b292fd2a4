/*
 * Checks a text style as stored bytes, as a value to compare and copy, and as a holder of font
 * faces, together with the tab stops it carries. Fill gives the stored fields telling values,
 * Stored turns a style into bytes, and kGoldenStyle is what those bytes must be; the reading tests
 * start from the same bytes or from a variant of the filled style. The tab tests work in document
 * coordinates of 1800 to the inch, while tab positions are 16.16 inches. The face tests depend on
 * who holds a use of a face, so the order of releases and the end of each scope matter there.
 */
#include "text/model/textstyle.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/storage/support/failing_device.h"
#include "tests/storage/support/golden_bytes.h"
#include "tests/storage/support/thrown_code.h"
#include "tests/text/support/text_document.h"
#include "text/model/styledescriptors.h"
#include "text/model/textentries.h"

namespace {

// Each call also checks that GetStoredSize foretells the number of bytes Write puts out.
std::vector<uint8_t> Stored(const CTextStyle& style)
{
    CByteVectorDevice out;
    style.Write(&out);
    EXPECT_EQ(static_cast<LONG>(out.Bytes().size()), style.GetStoredSize(&out));
    return out.Bytes();
}

// A style whose every stored field holds a value that shows its place.
void Fill(CTextStyle& s)
{
    s.m_styleRecord = 0x11;
    s.m_paragraphReserved = 0x22;
    s.m_alignment = 2;
    s.m_spacingMode = 1;
    s.m_lineSpacing = 0x10000;
    s.m_firstIndent = -1;
    s.m_leftIndent = 0x8000;
    s.m_rightIndent = 3;
    s.m_spaceBefore = 4;
    s.m_spaceAfter = 5;
    TabStop tab;
    tab.m_kind = 3;
    tab.m_position = 0x18000;
    tab.m_leader = '.';
    ASSERT_EQ(s.m_tabs.AddTab(tab), 0);
    s.m_tabs.m_interval = 0x4000;
    s.m_characterReserved = 6;
    s.m_bold = 1;
    s.m_italic = 0xFF;
    s.m_size = 12 << 16;
    s.m_nominalSize = 10 << 16;
    s.m_widthRatio = 0x10000;
    s.m_spacing = 0x8000;
    s.m_underline = 1;
    s.m_reserved8 = 7;
    s.m_reserved16 = 8;
    s.m_color = static_cast<LONG>(0xFF000000);
    s.m_oldFill = 1;
    s.m_oldOutline = 2;
    s.m_oldShadow = 3;
    // With m_effects and m_halo set, reading keeps the fill, outline and shadow as stored, even
    // though the three old indexes above are not zero. The test of the older style clears both to
    // have the effects derived instead.
    s.m_effects = 1;
    s.m_halo = 1;
    s.m_fill = FillStyle{1, 0x01020304};
    s.m_outline = OutlineStyle{4, 1, 0x20000, 5, -2};
    s.m_shadow = ShadowStyle{2, 0, 0x100, -0x100, 6, 0x0A0B0C0D};
    for (int i = 0; i < 6; ++i)
        s.m_metrics[i] = i + 1;
    s.m_olderWords[0] = 0x0102;
    s.m_olderWords[1] = 0x0304;
    s.m_olderWords[2] = 0x0506;
    s.m_extra = 0x99;
}

// Each group except the tabs begins with its length in a word: 36, 82, 24, 6 and 1. The tabs begin
// with their count instead and take 20 bytes with the interval. One of the two '.' values is the
// alignment character, which Fill leaves at its default.
const std::vector<uint8_t> kGoldenStyle = {
    // paragraph group
    36,
    0,
    0x11,
    0,
    0,
    0,
    0x22,
    0,
    0,
    0,
    2,
    0,
    1,
    0,
    0,
    0,
    1,
    0,
    0xFF,
    0xFF,
    0xFF,
    0xFF,
    0,
    0x80,
    0,
    0,
    3,
    0,
    0,
    0,
    4,
    0,
    0,
    0,
    5,
    0,
    0,
    0,
    // one decimal tab at 1.5 inches with a dotted leader, then the interval 0.25 inch
    1,
    0,
    3,
    0,
    '.',
    0,
    0,
    0x80,
    1,
    0,
    '.',
    0,
    0,
    0,
    4,
    0,
    0,
    0x40,
    0,
    0,
    // character group
    82,
    0,
    6,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    1,
    0xFF,
    0,
    0,
    12,
    0,
    0,
    0,
    10,
    0,
    0,
    0,
    1,
    0,
    0,
    0x80,
    0,
    0,
    1,
    7,
    8,
    0,
    0,
    0,
    0,
    0xFF,
    1,
    0,
    2,
    0,
    3,
    0,
    1,
    0,
    1,
    0,
    1,
    0,
    4,
    3,
    2,
    1,
    4,
    0,
    1,
    0,
    0,
    0,
    2,
    0,
    5,
    0,
    0xFE,
    0xFF,
    0xFF,
    0xFF,
    2,
    0,
    0,
    0,
    0,
    1,
    0,
    0,
    0,
    0xFF,
    0xFF,
    0xFF,
    6,
    0,
    0x0D,
    0x0C,
    0x0B,
    0x0A,
    // metrics
    24,
    0,
    1,
    0,
    0,
    0,
    2,
    0,
    0,
    0,
    3,
    0,
    0,
    0,
    4,
    0,
    0,
    0,
    5,
    0,
    0,
    0,
    6,
    0,
    0,
    0,
    // older words, the 8-bit value
    6,
    0,
    2,
    1,
    4,
    3,
    6,
    5,
    1,
    0,
    0x99,
};

TEST(TextStyle, StoredFormMatchesTheGoldenBytesAndReadsBack)
{
    CTextStyle style;
    Fill(style);
    EXPECT_TRUE(BytesEqual(Stored(style), kGoldenStyle));

    CByteVectorDevice in(kGoldenStyle);
    CTextStyle back;
    back.Read(&in);
    EXPECT_TRUE(BytesEqual(Stored(back), kGoldenStyle));
    EXPECT_TRUE(back.IsEqual(style));
    // IsEqual passes over tab stops, so the tab needs a comparison of its own to show that it was
    // read back.
    ASSERT_EQ(back.m_tabs.GetCount(), 1);
    EXPECT_EQ(back.m_tabs.GetTab(0), style.m_tabs.GetTab(0));
}

TEST(TextStyle, OlderStyleGetsItsEffectsFromTheColourAndTheThreeIndexes)
{
    CTextStyle style;
    Fill(style);
    style.m_effects = 0;
    style.m_halo = 0;
    style.m_color = 0x00FF0000;  // cyan
    style.m_oldFill = 0;
    style.m_oldOutline = 1;
    style.m_oldShadow = 5;
    CByteVectorDevice io;
    style.Write(&io);
    // The same device is written and then read, so it has to go back to its start first.
    ASSERT_EQ(io.Seek(0, 0), 0);
    CTextStyle back;
    back.Read(&io);
    // The expected effects start from the written ones and pass through the same setters, with the
    // colour and the indexes 0, 1 and 5. A field that a setter leaves alone is thus expected to
    // keep its stored value.
    FillStyle fill = style.m_fill;
    SetFillFromKind(&fill, 0x00FF0000, 0);
    OutlineStyle outline = style.m_outline;
    SetOutlineFromIndex(&outline, 0x00FF0000, 1);
    ShadowStyle shadow = style.m_shadow;
    SetShadowFromIndex(&shadow, 0x00FF0000, 5);
    EXPECT_EQ(back.m_effects, 1);
    EXPECT_EQ(back.m_halo, 1);
    EXPECT_TRUE(back.m_fill == fill);
    EXPECT_TRUE(back.m_outline == outline);
    EXPECT_TRUE(back.m_shadow == shadow);
}

TEST(TextStyle, ShortDeviceRaisesItsCode)
{
    // The paragraph group takes 38 bytes and the tabs 20, so 60 bytes end just after the length
    // word of the character group. Read is promised 82 bytes and finds none.
    std::vector<uint8_t> cut(kGoldenStyle.begin(), kGoldenStyle.begin() + 60);
    CByteVectorDevice in(cut);
    CTextStyle style;
    EXPECT_NE(ThrownCode([&] { style.Read(&in); }), 0);
}

TEST(TextStyle, SizeBelowOnePointBecomesOne)
{
    CTextStyle style;
    // Sizes are 16.16 points: 0x8000 is half a point and is raised to 0x10000, while one and two
    // points stay as they are.
    for (LONG size : {0x8000, 0x10000, 0x20000}) {
        style.m_size = size;
        style.UpdateMetrics();
        EXPECT_EQ(style.m_size, size < 0x10000 ? 0x10000 : size);
    }
}

TEST(TextStyle, TabStopsDifferingAloneLeaveStylesEqual)
{
    CTextStyle a, b;
    TabStop tab;
    tab.m_position = 0x10000;
    ASSERT_EQ(b.m_tabs.AddTab(tab), 0);
    EXPECT_TRUE(a.IsEqual(b));
    b.m_bold = 1;
    EXPECT_FALSE(a.IsEqual(b));
}

struct TabCase {
    const char* name;
    int16_t kind;
    // The tab's own place. The three values after it are document coordinates: where tabs are
    // measured from, where the text stands, and the answer.
    LONG position;  // 16.16 inches
    LONG reference;
    LONG x;
    LONG expected;
};

// GoogleTest finds this by argument lookup and prints the case's name when a test fails, not the
// bytes of the struct.
void PrintTo(const TabCase& c, std::ostream* os) { *os << c.name; }

class TabPosition : public ::testing::TestWithParam<TabCase> {};

TEST_P(TabPosition, IsTheDocumentCoordinateOfTheTab)
{
    const TabCase& c = GetParam();
    TabStop tab;
    tab.m_kind = c.kind;
    tab.m_position = c.position;
    EXPECT_EQ(CTabStopList::GetTabPosition(c.reference, c.x, tab), c.expected);
}

// One inch is 1800, so the left tab lies at 100 + 1800 = 1900 whatever x is. A half inch repeats
// every 900 from the reference: past 1000 comes 1800, on 1800 comes 2700, and from 300 the stops
// are 300, 1200 and so on. A kind that is not known answers 0.
INSTANTIATE_TEST_SUITE_P(Kinds, TabPosition,
                         ::testing::Values(TabCase{"left_one_inch", 0, 0x10000, 100, 5000, 1900},
                                           TabCase{"repeating_half_inch_past_1000", 4, 0x8000, 0, 1000, 1800},
                                           TabCase{"repeating_on_a_stop_skips_to_the_next", 4, 0x8000, 0, 1800, 2700},
                                           TabCase{"repeating_from_a_reference", 4, 0x8000, 300, 1000, 1200},
                                           TabCase{"unknown_kind", 7, 0x10000, 100, 0, 0}),
                         [](const ::testing::TestParamInfo<TabCase>& info) { return std::string(info.param.name); });

TEST(TabStops, NextTabIsTheNearestAheadElseTheDefaultInterval)
{
    CTabStopList list;
    TabStop far, near;
    far.m_position = 0x20000;   // 3600
    near.m_position = 0x10000;  // 1800
    // The far tab goes in first, so the search cannot pass by simply answering the order of
    // adding.
    ASSERT_EQ(list.AddTab(far), 0);
    ASSERT_EQ(list.AddTab(near), 0);
    TabStop found;
    ASSERT_TRUE(list.FindNextTab(0, 100, &found));
    EXPECT_EQ(found.m_position, 0x10000);
    // A tab exactly at x is not ahead of it: from 1800 the answer is the tab at 3600, which keeps
    // a tab character from having no width.
    ASSERT_TRUE(list.FindNextTab(0, 1800, &found));
    EXPECT_EQ(found.m_position, 0x20000);
    ASSERT_TRUE(list.FindNextTab(0, 4000, &found));  // past every tab: the 0.5 inch interval
    EXPECT_EQ(found.m_kind, 4);
    // The default stops lie every 900, and the first one past 4000 is 5 × 900 = 4500.
    EXPECT_EQ(CTabStopList::GetTabPosition(0, 4000, found), 4500);
    list.RemoveTabs(0x10000);
    EXPECT_EQ(list.FindTab(0x10000), -1);
    EXPECT_EQ(list.FindTab(0x20000), 0);
    list.RemoveTabs(kAllTabs);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(TabStops, ChangeCarriesTheWholeTab)
{
    TabStop tab;
    tab.m_kind = 3;
    tab.m_alignChar = ',';
    // The position needs more than 16 bits and each field differs from the next, so a value cut
    // short or swapped while packed in the change would show.
    tab.m_position = 0x12345;
    tab.m_leader = '_';
    StyleChange change;
    CTabStopList::TabToChange(tab, &change);
    EXPECT_EQ(change.m_kind, OpTabStop);
    EXPECT_EQ(CTabStopList::ChangeToTab(change), tab);
}

// ---- faces across documents ----------------------------------------------------------------------------

LONG Uses(CDocumentDatabase* db, LONG face)
{
    // A face record's uses show in whether a release deletes it: count by adding and releasing.
    ERRORCODE error = 0;
    // The answer is 1 while a record can still be locked under this number, however many uses it
    // has, and -1 once it cannot.
    CDatabaseRecord* record = db->LockRecord(face, &error, 3, FALSE);
    if (!record)
        return -1;
    ReleaseRecord(record);
    return 1;
}

TEST(TextStyle, AssignAcrossDocumentsTakesTheFaceByName)
{
    TextDocument a, b;
    const LONG sans = a.Face("Sans");
    // With another face already in b, a number carried over from a unchanged would be caught by
    // the name check below.
    b.Face("Other");
    CTextStyle source(a.db.get());
    source.SetFont(sans);
    CTextStyle target(b.db.get(), 0);
    target.Assign(source);
    ASSERT_GT(target.GetFace(), 0);
    char name[64];
    ASSERT_EQ(b.db->GetFontFaceName(target.GetFace(), name, sizeof name), 0);
    EXPECT_STREQ(name, "Sans");
    EXPECT_EQ(target.GetDatabase(), b.db.get());
    // The stored use in b keeps the face there after the temporary style in a goes.
    EXPECT_EQ(Uses(b.db.get(), target.GetFace()), 1);
    // The target was made with 0, so its use of the face is a stored one and is given back by
    // hand.
    b.db->ReleaseFontFace(target.GetFace(), 0);
}

TEST(TextStyle, TemporaryStyleReleasesItsFaceWhenDestroyed)
{
    TextDocument doc;
    ERRORCODE error = 0;
    const LONG face = doc.db->AddFontFaceRef("Held", 0, &error);
    {
        // The style and its copy both hold the face until this block ends. Each has to give back
        // exactly its own use, or the release below would not be the one that deletes the record.
        CTextStyle style(doc.db.get());
        style.SetFont(face);
        CTextStyle copy(style);
        EXPECT_EQ(copy.GetFace(), face);
    }
    // Only the stored use is left: releasing it deletes the face record.
    EXPECT_EQ(doc.db->ReleaseFontFace(face, 0), 0);
    EXPECT_EQ(Uses(doc.db.get(), face), -1);
}

}  // namespace
