// The label button in a dialog: its caption, bitmap and options from the window text,
// drawn normal, default, focused, pushed and disabled; state and enable messages that
// change nothing do nothing, and a double click acts as a second click.
#include "controls/buttons/labelbutton.h"

#include "tests/controls/common/control_dialog.h"

namespace {

using ctltest::Heard;

class LabelButtonTest : public ctltest::ControlDialogTest {
protected:
    void SetUp() override
    {
        ControlDialogTest::SetUp();
        // A 12 x 12 disk: red on a magenta ground (the bottom-left colour, transparent).
        ctltest::WriteBmp(TempDir() + "/disk.bmp", 12, 12, [](int x, int y) {
            const int dx = x - 6, dy = y - 6;
            return dx * dx + dy * dy <= 25 ? RGB(200, 0, 0) : RGB(255, 0, 255);
        });
        const std::string script = "DISK BITMAP \"" + TempDir() + "/disk.bmp\"\n" R"(
100 DIALOG 0, 0, 200, 120
STYLE WS_POPUP | WS_VISIBLE
FONT 8, "MS Sans Serif"
BEGIN
    DEFPUSHBUTTON "Plain", 501, 5, 5, 60, 20
    PUSHBUTTON "Save|DISK|R2", 502, 70, 5, 60, 20
    PUSHBUTTON "Open|DISK|LB", 503, 135, 5, 60, 20
    PUSHBUTTON "Print|DISK|T", 504, 5, 30, 60, 34
    PUSHBUTTON "Lost|NOSUCH|L0", 505, 70, 30, 60, 20
    PUSHBUTTON "Two words here|DISK|BMW", 506, 135, 30, 60, 34
END
)";
        ASSERT_TRUE(OpenDialog(script));
        for (int i = 0; i < 6; ++i) {
            ASSERT_TRUE(buttons[i].SubclassDlgItem(501 + i, &dialog));
            buttons[i].Invalidate(TRUE);
        }
        driver.RunUntilIdle();
    }
    CLabelButton buttons[6];
};

}  // namespace

TEST_F(LabelButtonTest, ReadsCaptionBitmapAndOptionsFromItsText)
{
    struct Expect {
        const char* caption;
        BOOL bitmap;
        int side, align;
        BOOL multi, wordBreak;
    } expected[] = {
        {"Plain", FALSE, CLabelButton::kLeft, 3, FALSE, FALSE},
        {"Save", TRUE, CLabelButton::kRight, 2, FALSE, FALSE},
        {"Open", TRUE, CLabelButton::kLeft, 3, FALSE, FALSE},  // L is looked for before B
        {"Print", TRUE, CLabelButton::kTop, 3, FALSE, FALSE},
        {"Lost", FALSE, CLabelButton::kLeft, 0, FALSE, FALSE},
        {"Two words here", TRUE, CLabelButton::kBottom, 3, TRUE, TRUE},
    };
    for (int i = 0; i < 6; ++i) {
        const Expect& e = expected[i];
        CString caption;
        buttons[i].GetWindowText(caption);
        EXPECT_EQ(caption, e.caption) << i;
        EXPECT_EQ(buttons[i].m_bBitmapReady, e.bitmap) << i;
        EXPECT_EQ(buttons[i].m_side, e.side) << i;
        EXPECT_EQ(buttons[i].m_align, e.align) << i;
        EXPECT_EQ(buttons[i].m_bMultiLine, e.multi) << i;
        EXPECT_EQ(buttons[i].m_bWordBreak, e.wordBreak) << i;
    }
    // The bitmap's transparent ground shows the face colour; its disk keeps its colour.
    HWND save = buttons[1].m_hWnd;
    RECT r;
    GetClientRect(save, &r);
    EXPECT_EQ(TestDriver::PixelAt(save, r.right - 5 - 6, r.bottom / 2), RGB(200, 0, 0));
    EXPECT_EQ(TestDriver::PixelAt(save, r.right - 5 - 11, r.bottom / 2 - 5), GetSysColor(COLOR_BTNFACE));
}

TEST_F(LabelButtonTest, LooksInEveryState)
{
    for (int i = 0; i < 6; ++i)
        ExpectLook(buttons[i].m_hWnd, "labelbutton_" + std::to_string(501 + i));
    buttons[1].SetFocus();
    driver.RunUntilIdle();
    ExpectLook(buttons[1].m_hWnd, "labelbutton_focused");
    RECT r;
    GetClientRect(buttons[1].m_hWnd, &r);
    PressAt(buttons[1].m_hWnd, 10, 10);
    ExpectLook(buttons[1].m_hWnd, "labelbutton_pushed");
    ReleaseAt(buttons[1].m_hWnd, 10, 10);
    buttons[2].EnableWindow(FALSE);
    ExpectLook(buttons[2].m_hWnd, "labelbutton_disabled");
}

TEST_F(LabelButtonTest, ClicksAndDoubleClicksReachTheDialog)
{
    HWND save = buttons[1].m_hWnd;
    driver.DoubleClick(TestDriver::At(save, 10, 10));
    driver.RunUntilIdle();
    std::vector<Heard> clicks;
    for (const Heard& h : dialog.heard)
        if (h.message == WM_COMMAND && h.wParam == 502)
            clicks.push_back(h);
    ASSERT_EQ(clicks.size(), 2u);
    for (const Heard& h : clicks)
        EXPECT_EQ(HIWORD(static_cast<DWORD>(h.lParam)), BN_CLICKED);
    // A state that does not change, or an enable message that disagrees, draws nothing anew.
    driver.RunUntilIdle();
    SendMessage(save, BM_SETSTATE, FALSE, 0);
    RECT update;
    EXPECT_FALSE(GetUpdateRect(save, &update, FALSE));
    SendMessage(save, WM_ENABLE, FALSE, 0);
    EXPECT_FALSE(GetUpdateRect(save, &update, FALSE));
    EXPECT_TRUE(IsWindowEnabled(save));
    SendMessage(save, BM_SETSTATE, TRUE, 0);
    EXPECT_TRUE(GetUpdateRect(save, &update, FALSE));
    EXPECT_TRUE(buttons[1].GetState() & BST_PUSHED);
}
