// The main window's bars in a frame of the test's own: their items' places across and down,
// hitting them, their states following the frame's handlers at idle, their commands, their
// titles and help, and what each looks like.
#include "controls/bars/formatfontbar.h"
#include "controls/bars/mainbars.h"
#include "platform/kernel/debug.h"
#include "tests/controls/bars/bar_frame.h"

namespace {

using bartest::BarFrameTest;

// A bar of test commands: one that the bar's pictures lack, and a title string that the
// program does not have.
class COddBar : public CMainToolBar {
public:
    // The tests depend on both ids staying unknown: 45000 stands in the layout but not in
    // GetButtonList, and 39999 must match no string of the program.
    static constexpr UINT kNoPicture = 45000, kMissingTitle = 39999;
    COddBar() : CMainToolBar(34001, 0, CGlobalToolBar::kBitmap) {}
    const UINT* GetButtonList() const override
    {
        // The place in this list is the picture index, so 57603 (save) has picture 0 and 57607
        // (print) picture 1. The array is static because the caller gets a bare pointer to it, and
        // kEndOfList marks where it stops.
        static const UINT list[] = {57603, 57607, kEndOfList};
        return list;
    }
    BOOL GetTitle(CString& text) const override { return TitleFromString(kMissingTitle, text); }
    BOOL Create(CWnd* parent)
    {
        if (!CMainToolBar::Create(parent, kTopBarStyle))
            return FALSE;
        // Print comes first here but second in GetButtonList, so a picture looked up by position
        // instead of by command would come out wrong.
        static const UINT layout[] = {57607, kNoPicture, 57603, kEndOfList};
        SetLayout(layout);
        return TRUE;
    }
};

class MainToolBarTest : public BarFrameTest {
protected:
    // A template lets each bar's own one-argument Create be called by its static type. It returns
    // void and fills in the caller's bar because ASSERT_TRUE can only be used in a void function.
    template <class Bar>
    void Make(Bar& bar)
    {
        ASSERT_TRUE(bar.Create(frame));
        // SW_SHOWNA shows the bar without activating it, and Layout runs afterwards so that the
        // positions are read from a bar already visible.
        bar.ShowWindow(SW_SHOWNA);
        Layout();
    }
    static RECT ItemRect(const CMainToolBar& bar, int index)
    {
        RECT r{};
        bar.GetItemRect(index, &r);
        return r;
    }
    static RECT WindowIn(const CWnd& child, const CWnd& bar)
    {
        // GetWindowRect answers in screen coordinates; converting to the bar's client area makes
        // the result comparable with what ItemRect returns.
        RECT r{};
        child.GetWindowRect(&r);
        bar.ScreenToClient(&r);
        return r;
    }
    void Click(const CMainToolBar& bar, UINT id)
    {
        // The id must be on the bar: ButtonIndexOf answers -1 for one that is not, and there is no
        // item to aim at. The centre of the item keeps the click clear of the edge pixels shared
        // with its neighbours.
        const RECT r = ItemRect(bar, bar.ButtonIndexOf(id));
        const POINT p = TestDriver::At(bar.m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        driver.Click(p);
        driver.RunUntilIdle();
    }
};

TEST_F(MainToolBarTest, ABarAcrossStartsWithItsTitleAndItemsShareTheirEdges)
{
    CGlobalToolBar global;
    Make(global);
    RECT bar{};
    global.GetClientRect(&bar);
    // Buttons 7 larger than the 24 x 23 pictures; borders of 4 and the bottom line.
    EXPECT_EQ(global.GetButtonSize().cx, 31);
    EXPECT_EQ(global.GetButtonSize().cy, 30);
    EXPECT_EQ(bar.bottom, 30 + 4 + 4 + 1);
    const RECT title = ItemRect(global, 0);
    EXPECT_EQ(title.left, 4);
    // 31 * 3 / 2 is 46 in whole numbers, so the title runs from 4 to 50. Item 1 is one pixel wide,
    // from 49 to 50, and the close button starts at 49 as well.
    EXPECT_EQ(title.right - title.left, 46) << "one and a half buttons";
    EXPECT_EQ(ItemRect(global, 1).left, title.right - 1);
    EXPECT_EQ(ItemRect(global, 1).right - ItemRect(global, 1).left, 1);
    // The close button, then a default separator, then the open button's slot.
    const RECT close = ItemRect(global, 2), separator = ItemRect(global, 3), open = ItemRect(global, 4);
    // Right edges are exclusive, so starting at right - 1 means that each item lies over the last
    // pixel column of the one before it.
    EXPECT_EQ(close.left, ItemRect(global, 1).right - 1);
    EXPECT_EQ(separator.left, close.right - 1);
    EXPECT_EQ(separator.right - separator.left, CMainToolBar::kDefaultSeparatorWidth);
    EXPECT_EQ(open.left, separator.right - 1);
    // The picture buttons stand on their slots, shown.
    const RECT openButton = WindowIn(global.m_buttons[0], global);
    EXPECT_TRUE(EqualRect(&openButton, &open));
    EXPECT_TRUE(global.m_buttons[0].IsWindowVisible());
    CString text;
    global.GetTitleWindow().GetWindowText(text);
    EXPECT_STREQ(text, "Global");
    global.DestroyWindow();
}

TEST_F(MainToolBarTest, ABarDownTheSideLaysItsItemsOutDownwardsAndHitsTheSharedPixelsButton)
{
    CAddToolBar add;
    Make(add);
    RECT bar{};
    add.GetClientRect(&bar);
    // The same sum as the height of a bar across, turned on its side: a 31 wide button, two
    // borders of 4 and the line make 40.
    EXPECT_EQ(bar.right, 31 + 4 + 4 + 1);
    EXPECT_EQ(ItemRect(add, 0).bottom - ItemRect(add, 0).top, 30) << "the title item is a button high";
    // Art, headline and verse, each apart from the next by a separator 0 high: with the
    // overlaps they overlap their neighbours by two pixels.
    const RECT art = WindowIn(add.m_buttons[0], add), headline = WindowIn(add.m_buttons[1], add),
               verse = WindowIn(add.m_buttons[2], add);
    // With art ending at 100, the separator starts at 99 and, being 0 high, ends at 99; the
    // headline then starts at 98.
    EXPECT_EQ(headline.top, art.bottom - 2);
    EXPECT_EQ(verse.top, headline.bottom - 2);
    EXPECT_EQ(art.left, 4);

    // The text frame button follows a half separator; the pixel they share is the button's.
    const int textFrame = add.ButtonIndexOf(32778);
    const RECT half = ItemRect(add, textFrame - 1), button = ItemRect(add, textFrame);
    // 15 is half a button's height, and the 2 makes up for the pixel shared at either end, so 15
    // clear rows remain between the buttons.
    EXPECT_EQ(half.bottom - half.top, 30 / 2 + 2);
    EXPECT_EQ(button.top, half.bottom - 1);
    // Row button.top belongs to both rectangles. A separator gives way to the button after it,
    // whereas between two buttons the earlier one wins, as the check at button.bottom - 1 shows.
    EXPECT_EQ(add.HitTest(POINT{10, button.top}), textFrame);
    EXPECT_EQ(add.HitTest(POINT{10, button.top - 1}), -1) << "inside the separator";
    EXPECT_EQ(add.HitTest(POINT{10, button.bottom - 1}), textFrame) << "two buttons' shared pixel is the first's";
    EXPECT_EQ(add.HitTest(POINT{10, button.bottom}), textFrame + 1);
    EXPECT_EQ(add.HitTest(POINT{3, button.top + 5}), -1) << "left of the buttons";
    // The buttons cover x from 4 to 34, so 3 and 35 are the nearest misses on either side.
    EXPECT_EQ(add.HitTest(POINT{4 + 31, button.top + 5}), -1) << "right of the buttons";
    EXPECT_EQ(add.HitTest(POINT{10, 2000}), -1) << "below the last item";
    add.DestroyWindow();
}

TEST_F(MainToolBarTest, ButtonsFollowTheFramesHandlersAtIdleAndSendTheirCommands)
{
    CGlobalToolBar global;
    // The frame's answers are set before Make because the states are checked right after it, with
    // no Idle call in between.
    frame->disabled = {ID_FILE_SAVE, ID_FILE_NEW};
    frame->checked[ID_FILE_PRINT] = 1;
    Make(global);
    EXPECT_TRUE(global.GetButtonState(ID_FILE_SAVE) & TBBS_DISABLED);
    EXPECT_TRUE(global.GetButtonState(ID_FILE_PRINT) & TBBS_CHECKED);
    EXPECT_FALSE(global.GetButtonState(ID_FILE_PRINT) & TBBS_DISABLED);
    // A picture button is a window of its own, so its state is read from the window and not from
    // the TBBS flags.
    EXPECT_FALSE(global.m_buttons[2].IsWindowEnabled()) << "the new-project picture button";

    Click(global, ID_FILE_SAVE);
    EXPECT_TRUE(frame->commands.empty()) << "a disabled button sends nothing";

    frame->disabled.clear();
    frame->checked[ID_FILE_PRINT] = 0;
    // Changing the frame's answers does not touch the bar by itself; the idle pass carries them
    // over to the buttons.
    Idle();
    EXPECT_FALSE(global.GetButtonState(ID_FILE_SAVE) & TBBS_DISABLED);
    EXPECT_FALSE(global.GetButtonState(ID_FILE_PRINT) & TBBS_CHECKED);
    EXPECT_TRUE(global.m_buttons[2].IsWindowEnabled());
    Click(global, ID_FILE_SAVE);
    const RECT newButton = WindowIn(global.m_buttons[2], global);
    driver.Click(TestDriver::At(global.m_hWnd, (newButton.left + newButton.right) / 2, newButton.top + 5));
    driver.RunUntilIdle();
    // The whole list is compared, so this also proves that neither the early click on the disabled
    // save button nor a repeat got through.
    EXPECT_EQ(frame->commands, (std::vector<UINT>{ID_FILE_SAVE, ID_FILE_NEW}));
    global.DestroyWindow();
}

TEST_F(MainToolBarTest, ABarAskedForAButtonItLacksAnswersNothingAndAMissingPictureIsTheFirst)
{
    COddBar odd;
    Make(odd);
    EXPECT_EQ(odd.ButtonIndexOf(ID_EDIT_CUT), -1);
    EXPECT_EQ(odd.GetButtonState(ID_EDIT_CUT), 0u);
    // Indexes before the first and past the last item must be ignored; reading 500 back shows that
    // no style was stored for it.
    odd.SetButtonStyle(-1, TBBS_CHECKED);
    odd.SetButtonStyle(500, TBBS_CHECKED);
    EXPECT_EQ(odd.GetButtonStyle(500), 0u);
    // Starting from 1 makes sure that the zeros checked below were written by GetButtonInfo and
    // not left over.
    UINT id = 1, style = 1;
    int image = 1;
    odd.GetButtonInfo(500, id, style, image);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(image, 0);
    odd.GetButtonInfo(odd.ButtonIndexOf(COddBar::kNoPicture), id, style, image);
    EXPECT_EQ(image, 0) << "a command the pictures lack shows the first picture";
    // Print is the first item of the layout yet has picture 1, which shows that the 0 above is a
    // fallback and not the answer for every item.
    odd.GetButtonInfo(odd.ButtonIndexOf(ID_FILE_PRINT), id, style, image);
    EXPECT_EQ(image, 1);
    // A title string the program lacks leaves an empty title window.
    ASSERT_TRUE(odd.GetTitleWindow().m_hWnd);
    CString text;
    odd.GetTitleWindow().GetWindowText(text);
    EXPECT_TRUE(text.IsEmpty());
    odd.DestroyWindow();
}

TEST_F(MainToolBarTest, HelpOverABarNamesTheControlOrTheButton)
{
    CAddToolBar add;
    Make(add);
    DebugOutputCapture trace;
    const RECT art = WindowIn(add.m_buttons[0], add);
    const RECT line = ItemRect(add, add.ButtonIndexOf(33015));
    // The point goes in lParam in the bar's client coordinates. Narrowing the result to a DWORD
    // lets it be compared with the unsigned ids.
    auto helpAt = [&](int x, int y) {
        return static_cast<DWORD>(add.SendMessage(WM_HELPHITTEST, 0, MAKELPARAM(x, y)));
    };
    // The art button is a child window and the line button a plain toolbar item; both must answer
    // with their command id.
    EXPECT_EQ(helpAt((art.left + art.right) / 2, (art.top + art.bottom) / 2), 32771u);
    EXPECT_EQ(helpAt((line.left + line.right) / 2, (line.top + line.bottom) / 2), 33015u);
    EXPECT_EQ(helpAt(5, 5), 0u) << "the title: no control, no button";
    add.DestroyWindow();
}

TEST_F(MainToolBarTest, TheBarsLookTheirPart)
{
    CGlobalToolBar global;
    CFormatFontBar text;
    CAddToolBar add;
    CModifyToolBar modify;
    CPlaceToolBar place;
    // Set before the bars are made, so that the pictures taken below also cover disabled and
    // checked items.
    frame->disabled = {ID_EDIT_REDO, 33047};
    frame->checked[32871] = 1;
    Make(global);
    Make(text);
    Make(add);
    Make(modify);
    Make(place);
    ExpectLook(global.m_hWnd, "global_bar");
    ExpectLook(text.m_hWnd, "text_bar");
    ExpectLook(add.m_hWnd, "add_bar");
    ExpectLook(modify.m_hWnd, "modify_bar");
    ExpectLook(place.m_hWnd, "place_bar");
    // The bars are of different classes, so the list names CWnd* as their common type. They go in
    // the reverse order of their making, while their objects still exist.
    for (CWnd* bar : std::initializer_list<CWnd*>{&place, &modify, &add, &text, &global})
        bar->DestroyWindow();
}

}  // namespace
