// The image button: a press that ends on the button clicks, one that ends off it does
// not, a double click is two clicks, disabling ends a press; bitmaps resize it and are
// freed only when owned; its look released, pressed and disabled.
#include "controls/buttons/imagebutton.h"

#include "tests/controls/common/control_dialog.h"

namespace {

class CCountingButton : public CImageButton {
public:
    // Counts the calls of the drawing hook; a value above 0 shows that painting the button reaches
    // the override.
    int extras = 0;
    void DrawExtra(CDC*, const RECT&) override { ++extras; }
};

class ImageButtonTest : public ctltest::ControlDialogTest {
protected:
    void SetUp() override
    {
        ControlDialogTest::SetUp();
        // Squares of 4 pixels: at (0, 0) the sum is 0 and the pixel yellow, at (4, 0) it is 1 and
        // the pixel blue. The file must be written before OpenDialog, whose script names it.
        ctltest::WriteBmp(TempDir() + "/face.bmp", 16, 12, [](int x, int y) {
            return (x / 4 + y / 4) % 2 ? RGB(0, 0, 160) : RGB(255, 255, 0);
        });
        const std::string script = "20 BITMAP \"" + TempDir() + "/face.bmp\"\n" R"(
100 DIALOG 0, 0, 120, 60
STYLE WS_POPUP | WS_VISIBLE
BEGIN
    PUSHBUTTON "", 601, 10, 10, 20, 16
END
)";
        ASSERT_TRUE(OpenDialog(script));
        ASSERT_TRUE(button.Create("", &dialog, 600, 20));
        // SWP_NOSIZE makes the two zeros irrelevant, so the button keeps the size that its bitmap
        // gave it.
        button.SetWindowPos(nullptr, 40, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
        driver.RunUntilIdle();
    }
    int Clicks() const
    {
        int n = 0;
        // The dialog's record keeps the control id in wParam and the notification code in the high
        // word of lParam's lower 32 bits, hence the cast before HIWORD.
        for (const auto& h : dialog.heard)
            n += h.message == WM_COMMAND && h.wParam == 600 && HIWORD(static_cast<DWORD>(h.lParam)) == BN_CLICKED;
        return n;
    }
    CCountingButton button;
};

}  // namespace

TEST_F(ImageButtonTest, IsFourPixelsLargerThanItsBitmap)
{
    RECT r;
    button.GetWindowRect(&r);
    // The bitmap is 16 x 12, and 4 more each way makes 20 x 16.
    EXPECT_EQ(r.right - r.left, 20);
    EXPECT_EQ(r.bottom - r.top, 16);
    EXPECT_GT(button.extras, 0);
}

TEST_F(ImageButtonTest, ClicksOnlyWhenReleasedOnIt)
{
    PressAt(button.m_hWnd, 5, 5);
    EXPECT_TRUE(button.IsPressed());
    // (60, 40) is well outside the 20 x 16 button. The press is only suspended there: coming back
    // presses it again, and a release inside still clicks.
    MoveTo(button.m_hWnd, 60, 40);
    EXPECT_FALSE(button.IsPressed());
    MoveTo(button.m_hWnd, 6, 6);
    EXPECT_TRUE(button.IsPressed());
    ReleaseAt(button.m_hWnd, 6, 6);
    EXPECT_EQ(Clicks(), 1);
    PressAt(button.m_hWnd, 5, 5);
    MoveTo(button.m_hWnd, 60, 40);
    ReleaseAt(button.m_hWnd, 60, 40);
    EXPECT_EQ(Clicks(), 1);
    EXPECT_EQ(GetCapture(), HWND());
    driver.DoubleClick(TestDriver::At(button.m_hWnd, 5, 5));
    driver.RunUntilIdle();
    // The one click from before plus two from the double click.
    EXPECT_EQ(Clicks(), 3);
}

TEST_F(ImageButtonTest, DisablingEndsAPressWithoutAClick)
{
    PressAt(button.m_hWnd, 5, 5);
    button.EnableWindow(FALSE);
    EXPECT_FALSE(button.IsPressed());
    EXPECT_EQ(GetCapture(), HWND());
    // The release comes after the press has already ended, and must not be taken for a click.
    ReleaseAt(button.m_hWnd, 5, 5);
    EXPECT_EQ(Clicks(), 0);
    ExpectLook(button.m_hWnd, "imagebutton_disabled");
}

TEST_F(ImageButtonTest, LooksReleasedAndPressed)
{
    ExpectLook(button.m_hWnd, "imagebutton_released");
    PressAt(button.m_hWnd, 5, 5);
    ExpectLook(button.m_hWnd, "imagebutton_pressed");
    ReleaseAt(button.m_hWnd, 5, 5);
}

TEST_F(ImageButtonTest, ABitmapNotOwnedIsLeftAlone)
{
    CBitmap shared;
    shared.CreateBitmap(8, 8, 1, 24, nullptr);
    button.SetBitmap(&shared, FALSE, TRUE);
    RECT r;
    button.GetWindowRect(&r);
    // The last argument of SetBitmap asks for a resize: 8 + 4 is 12.
    EXPECT_EQ(r.right - r.left, 12);
    // Made with new because the TRUE below hands it to the button, which then deletes it.
    auto* owned = new CBitmap;
    owned->CreateBitmap(4, 4, 1, 24, nullptr);
    button.SetBitmap(owned, TRUE, FALSE);  // replaces the shared one without deleting it
    BITMAP info{};
    // GetObject succeeds only while the bitmap handle is alive, so this shows that the replacement
    // did not free it.
    EXPECT_TRUE(shared.GetObject(sizeof info, &info));
    EXPECT_EQ(info.bmWidth, 8);
    button.GetWindowRect(&r);
    // Resizing was not asked for this time, or the width would be 4 + 4, which is 8.
    EXPECT_EQ(r.right - r.left, 12);
}

TEST_F(ImageButtonTest, TakesThePlaceOfADialogItem)
{
    CImageButton replacing;
    ASSERT_TRUE(replacing.ReplaceDlgItem(601, &dialog));
    // The new window answers to the old item's id, so the dialog finds it under 601; an id with no
    // item, such as 999, makes the call fail.
    EXPECT_EQ(Item(601), replacing.m_hWnd);
    RECT r;
    replacing.GetClientRect(&r);
    EXPECT_GT(r.right, 0);
    EXPECT_FALSE(replacing.ReplaceDlgItem(999, &dialog));
}
