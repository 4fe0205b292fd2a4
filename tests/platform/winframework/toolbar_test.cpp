// The tool bar's paint pass through its three drawing steps, which a subclass replaces to
// give buttons a look of its own.
#include "platform/winframework/afxbars.h"
#include "platform/user/testdriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The pixel checks compare this colour exactly with GetPixel, so it has to differ from the
// system's button face for the unchecked button's EXPECT_NE to mean anything.
constexpr COLORREF kOwnLook = RGB(0, 200, 0);

// Checked buttons are drawn flat green; the steps are written down as they come.
class COwnLookToolBar : public CToolBar {
public:
    std::vector<std::string> steps;
    // The base runs first because its result decides which text is recorded. When it returns FALSE
    // the buttons are still drawn, but EndDrawButton is not called.
    BOOL PrepareDrawButton(CDC* dc, DrawState& ds) override
    {
        BOOL ok = CToolBar::PrepareDrawButton(dc, ds);
        steps.push_back(ok ? "prepare" : "prepare: no strip");
        return ok;
    }
    BOOL DrawButton(CDC* dc, int x, int y, int image, UINT style) override
    {
        // Recorded before the style is looked at, so a button passed on to the base and one
        // painted here both leave a step.
        steps.push_back("button at " + std::to_string(x) + "," + std::to_string(y) + " image " +
                        std::to_string(image) + ((style & TBBS_CHECKED) ? " checked" : ""));
        if (!(style & TBBS_CHECKED))
            return CToolBar::DrawButton(dc, x, y, image, style);
        CBrush green(kOwnLook);
        // Right and bottom lie outside the fill: a button at 0,0 gets columns 0 to 23 and rows 0
        // to 21.
        RECT r{x, y, x + 24, y + 22};
        dc->FillRect(&r, &green);
        return TRUE;
    }
    void EndDrawButton(DrawState& ds) override
    {
        steps.push_back("end");
        CToolBar::EndDrawButton(ds);
    }
};

class ToolBarTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "Tools", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 300, 200}));
        ASSERT_TRUE(bar.Create(frame));
        // The separator takes an index but no image, so the buttons at indexes 0, 2 and 3 show
        // images 0, 1 and 2.
        const UINT ids[] = {101, ID_SEPARATOR, 102, 103};
        bar.SetButtons(ids, 4);
        frame->RecalcLayout();
        driver.RunUntilIdle();
    }
    void TearDown() override
    {
        // A failed assertion in SetUp can leave the bar without a window. The bar goes before the
        // frame that is its parent.
        if (bar.m_hWnd)
            bar.DestroyWindow();
        frame->DestroyWindow();
    }
    // Expected places come from the bar's own layout, so the step texts hold no fixed coordinates.
    std::string At(int index) const
    {
        RECT r;
        bar.GetItemRect(index, &r);
        return std::to_string(r.left) + "," + std::to_string(r.top);
    }
    COLORREF PixelOfButton(int index)
    {
        RECT r;
        bar.GetItemRect(index, &r);
        HDC dc = ::GetDC(bar.m_hWnd);
        // The middle of the item lies well inside the 24 x 22 fill, away from edges that a button
        // face may draw.
        COLORREF c = ::GetPixel(dc, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        ::ReleaseDC(bar.m_hWnd, dc);
        return c;
    }
    void Repaint()
    {
        // Cleared first, so steps recorded by earlier paints don't count. UpdateWindow paints
        // before it returns, so the list is complete when the caller reads it.
        bar.steps.clear();
        bar.Invalidate();
        bar.UpdateWindow();
    }
    TestDriver driver;
    CFrameWnd* frame = nullptr;
    COwnLookToolBar bar;
};

TEST_F(ToolBarTest, EachPaintPreparesOnceDrawsEveryButtonAtItsPlaceAndEndsOnce)
{
    // A strip of three 16 x 15 images.
    HDC screen = ::GetDC(HWND());
    HBITMAP strip = ::CreateCompatibleBitmap(screen, 48, 15);
    ::ReleaseDC(HWND(), screen);
    bar.SetBitmap(strip);
    bar.SetButtonStyle(2, TBBS_CHECKED);
    Repaint();
    EXPECT_EQ(bar.steps, (std::vector<std::string>{"prepare", "button at " + At(0) + " image 0",
                                                  "button at " + At(2) + " image 1 checked",
                                                  "button at " + At(3) + " image 2", "end"}));
    // The subclass's look is what shows; the others keep the framework's face.
    EXPECT_EQ(PixelOfButton(2), kOwnLook);
    EXPECT_NE(PixelOfButton(3), kOwnLook);
}

TEST_F(ToolBarTest, WithoutAStripTheFacesAreDrawnAndNothingIsEnded)
{
    // SetBitmap was not called, which makes the prepare step fail and leaves "end" out of the
    // expected list.
    Repaint();
    EXPECT_EQ(bar.steps,
              (std::vector<std::string>{"prepare: no strip", "button at " + At(0) + " image 0",
                                        "button at " + At(2) + " image 1", "button at " + At(3) + " image 2"}));
    EXPECT_EQ(PixelOfButton(0), ::GetSysColor(COLOR_BTNFACE));
}

}  // namespace
