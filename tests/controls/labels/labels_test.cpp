// The framed label in place of a static item: edges from its text's letters, its own text
// and font; and the colour label: its colours, and SetWindowText changing what it paints
// but not the window's own text.
#include "controls/labels/colorlabel.h"
#include "controls/labels/framedlabel.h"

#include "tests/controls/common/control_dialog.h"

#include <cstring>

namespace {

// Items 701 to 704 have consecutive ids, so the fixture can loop over them; 703 has no "|" and
// stands for a label without edges. 705 stays a plain static for the colour label to take over.
constexpr const char kScript[] = R"(
100 DIALOG 0, 0, 200, 100
STYLE WS_POPUP | WS_VISIBLE
FONT 8, "MS Sans Serif"
BEGIN
    LTEXT "Framed twice|FF", 701, 5, 5, 60, 20
    LTEXT "Raised over etched|BD", 702, 70, 5, 60, 20
    LTEXT "No edges at all", 703, 135, 5, 60, 20
    LTEXT "Sunken then raised line|sb", 704, 5, 30, 60, 20
    LTEXT "Heading", 705, 70, 30, 60, 12
END
)";

class LabelsTest : public ctltest::ControlDialogTest {
protected:
    // Framed labels take the place of the dialog's items, while the colour label subclasses the
    // existing static, which therefore keeps its window and its text "Heading". A failed assertion
    // here keeps the test body from running on missing controls.
    void SetUp() override
    {
        ControlDialogTest::SetUp();
        ASSERT_TRUE(OpenDialog(kScript));
        // framed[i] belongs to item 701 + i, so framed[2] is the label without edges.
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(framed[i].ReplaceDlgItem(701 + i, &dialog));
        ASSERT_TRUE(colored.SubclassDlgItem(705, &dialog));
        // Subclassing repaints nothing by itself; this makes the label paint once in its own
        // colours before a test looks at it.
        colored.Invalidate(TRUE);
        driver.RunUntilIdle();
    }
    CFramedLabel framed[4];
    CColorLabel colored;
};

}  // namespace

TEST_F(LabelsTest, FramedLabelsTakeTheirEdgesFromTheirText)
{
    // Row i holds the top and bottom edge expected of framed[i]. "|BD" gives a raised line above
    // an etched one, "|sb" a sunken edge above a raised line: capital B and small b both mean the
    // raised line, B for the top here and b for the bottom.
    const int edges[4][2] = {{CFramedLabel::kFrame, CFramedLabel::kFrame},
                             {CFramedLabel::kRaisedLine, CFramedLabel::kEtchedLine},
                             {CFramedLabel::kNone, CFramedLabel::kNone},
                             {CFramedLabel::kSunken, CFramedLabel::kRaisedLine}};
    const char* captions[4] = {"Framed twice", "Raised over etched", "No edges at all", "Sunken then raised line"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(framed[i].m_topEdge, edges[i][0]) << i;
        EXPECT_EQ(framed[i].m_bottomEdge, edges[i][1]) << i;
        CString text;
        framed[i].GetWindowText(text);
        // The caption is what stands before the "|"; the bar and its letters must not be painted
        // or handed out as text.
        EXPECT_EQ(text, captions[i]) << i;
        // The replacement answers to the old item's id, so code that looks the control up by id
        // finds the new window.
        EXPECT_EQ(Item(701 + i), framed[i].m_hWnd);
        ExpectLook(framed[i].m_hWnd, "framedlabel_" + std::to_string(i + 1));
    }
    // Two nested one-pixel frames in the button text colour.
    EXPECT_EQ(TestDriver::PixelAt(framed[0].m_hWnd, 0, 5), GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(TestDriver::PixelAt(framed[0].m_hWnd, 1, 5), GetSysColor(COLOR_BTNTEXT));
    // Two frames of one pixel take columns 0 and 1, so column 2 is already background.
    EXPECT_EQ(TestDriver::PixelAt(framed[0].m_hWnd, 2, 5), GetSysColor(COLOR_BTNFACE));
    // Highlight above shadow at the top, shadow above highlight at the bottom.
    RECT r;
    framed[1].GetClientRect(&r);
    EXPECT_EQ(TestDriver::PixelAt(framed[1].m_hWnd, 5, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(TestDriver::PixelAt(framed[1].m_hWnd, 5, 1), GetSysColor(COLOR_BTNSHADOW));
    // r.bottom is one past the last row, so the two rows of the bottom edge are r.bottom - 2 and
    // r.bottom - 1.
    EXPECT_EQ(TestDriver::PixelAt(framed[1].m_hWnd, 5, r.bottom - 2), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(TestDriver::PixelAt(framed[1].m_hWnd, 5, r.bottom - 1), GetSysColor(COLOR_BTNHIGHLIGHT));
    framed[1].EnableWindow(FALSE);
    ExpectLook(framed[1].m_hWnd, "framedlabel_disabled");
}

TEST_F(LabelsTest, FramedLabelsKeepTheirOwnTextAndFont)
{
    // This label has no edges, so once its caption is gone too, its whole client area must be
    // background.
    CFramedLabel& label = framed[2];
    EXPECT_TRUE(label.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Another text")));
    // Filled with 'x' so that the terminating zero must come from the label and not from the
    // buffer's initial value.
    char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    // Eight bytes hold seven characters and the terminator: "Another text" is cut to "Another",
    // and the answer counts the characters without the terminator.
    EXPECT_EQ(label.SendMessage(WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)), 7);
    EXPECT_STREQ(buffer, "Another");
    EXPECT_EQ(label.SendMessage(WM_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer)), 0);
    // The cut-off copy above did not shorten the stored text: it still has 12 characters.
    EXPECT_EQ(label.SendMessage(WM_GETTEXTLENGTH), 12);
    const std::string longText(5000, 'L');
    EXPECT_TRUE(label.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(longText.c_str())));
    EXPECT_EQ(label.SendMessage(WM_GETTEXTLENGTH), 5000);
    EXPECT_TRUE(label.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("")));
    // Its font is a copy of the one given; handle 0 leaves it without, and no caption.
    HFONT given(static_cast<uint16_t>(dialog.SendMessage(WM_GETFONT)));
    const LRESULT own = label.SendMessage(WM_GETFONT);
    EXPECT_NE(own, 0);
    // Two different handles mean the label does not depend on the dialog's font staying alive.
    EXPECT_NE(own, static_cast<LRESULT>(given.value));
    // A caption is set before the font is taken away; with an empty text the blank label below
    // would prove nothing.
    label.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Hidden"));
    label.SendMessage(WM_SETFONT, 0, TRUE);
    EXPECT_EQ(label.SendMessage(WM_GETFONT), 0);
    driver.RunUntilIdle();
    RECT r;
    label.GetClientRect(&r);
    for (int x = 0; x < r.right; ++x)
        for (int y = 0; y < r.bottom; ++y)
            ASSERT_EQ(TestDriver::PixelAt(label.m_hWnd, x, y), GetSysColor(COLOR_BTNFACE)) << x << "," << y;
}

TEST_F(LabelsTest, ColourLabelsPaintTheirOwnTextInTheirColours)
{
    EXPECT_EQ(TestDriver::PixelAt(colored.m_hWnd, 1, 1), RGB(128, 128, 128));
    ExpectLook(colored.m_hWnd, "colorlabel_default");
    colored.SetWindowText("Changed");
    char buffer[32] = {};
    // The global function asks the window itself, which still has the dialog's text, while the
    // label's own SetWindowText stored "Changed" in m_text.
    GetWindowText(colored.m_hWnd, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Heading");
    EXPECT_EQ(colored.m_text, "Changed");
    colored.m_backColor = RGB(0, 64, 0);
    colored.m_textColor = RGB(255, 255, 0);
    colored.m_format = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
    // Assigning the fields paints nothing, so the new colours and format need a repaint before the
    // picture is taken.
    colored.Invalidate(TRUE);
    ExpectLook(colored.m_hWnd, "colorlabel_changed");
}
