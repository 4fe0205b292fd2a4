// The progress bar class in a dialog: its text read with PBS_FROMTEXT, hidden until the
// dialog shows it, drawn with the bar's proportion and percentage.
#include "controls/progress/progressbar.h"

#include "tests/controls/common/control_dialog.h"

namespace {

class ProgressBarTest : public ctltest::ControlDialogTest {
protected:
    // Leaves the bar hidden and returns it; a test must show it and run the driver before reading
    // pixels. The style is written as a number, so the script needs no name for it.
    HWND OpenWith(const std::string& text, DWORD style)
    {
        classes = {{&RegisterProgressBarClass, [] { UnregisterProgressBarClass(); }}};
        const std::string script = "100 DIALOG 0, 0, 160, 40\nSTYLE WS_POPUP | WS_VISIBLE\nBEGIN\n"
                                   "    CONTROL \"" + text + "\", 300, \"TrbProgressBar\", WS_CHILD | WS_VISIBLE | " +
                                   std::to_string(style) + ", 4, 4, 100, 12\nEND\n";
        // An ASSERT cannot stand here, because the function returns a value.
        EXPECT_TRUE(OpenDialog(script));
        HWND bar = Item(300);
        ShowWindow(bar, SW_HIDE);
        // A one-pixel frame leaves 100 x 16 inside, so each percent of the bar is one pixel wide.
        MoveWindow(bar, 10, 10, 102, 18, FALSE);
        return bar;
    }
    CProgressBar* Bar(HWND h) { return static_cast<CProgressBar*>(CWnd::FromHandlePermanent(h)); }
};

}  // namespace

// A text needs a format, a semicolon and three unsigned numbers; anything after the third is
// ignored. A refused text yields the defaults as a whole, even where some numbers were readable. A
// position outside the range becomes 0, not the nearest limit: 5 in 10 to 20 gives 0, although 0
// is below the minimum too.
TEST(ProgressBarText, ReadsFormatAndNumbersOrFallsBack)
{
    struct Case {
        const char* text;
        BOOL parsed;
        const char* format;
        DWORD min, max, pos;
    } cases[] = {
        {"%d%%;0,200,50", TRUE, "%d%%", 0, 200, 50},
        {"%d%%;10,20,5", TRUE, "%d%%", 10, 20, 0},
        {"Done %d;1,2,3,junk", TRUE, "Done %d", 1, 2, 0},
        {";0,1,1", FALSE, "%d%%", 0, 100, 0},
        {"%d", FALSE, "%d%%", 0, 100, 0},
        {"%d;", FALSE, "%d%%", 0, 100, 0},
        {"%d;1", FALSE, "%d%%", 0, 100, 0},
        {"%d;1,2,", FALSE, "%d%%", 0, 100, 0},
        {"%d;1,2,3", TRUE, "%d", 1, 2, 0},
        {"%d;1,2", FALSE, "%d%%", 0, 100, 0},
        {"%d;-1,2,1", FALSE, "%d%%", 0, 100, 0},
        // Formats that would read arguments that are not there are refused.
        {"%s;0,10,5", FALSE, "%d%%", 0, 100, 0},
        {"%d %d;0,10,5", FALSE, "%d%%", 0, 100, 0},
    };
    for (const Case& c : cases) {
        ProgressSetup s;
        EXPECT_EQ(ParseProgressText(c.text, &s), c.parsed) << c.text;
        EXPECT_EQ(s.format, c.format) << c.text;
        EXPECT_EQ((std::vector<DWORD>{s.min, s.max, s.pos}), (std::vector<DWORD>{c.min, c.max, c.pos})) << c.text;
    }
    ProgressSetup s;
    // A format of 202 characters is cut to the limit, not refused.
    const std::string longFormat = std::string(200, 'x') + "%d;0,1,0";
    ASSERT_TRUE(ParseProgressText(longFormat.c_str(), &s));
    EXPECT_EQ(s.format.GetLength(), kProgressFormatLimit);
}

// The last argument is the full scale. An empty range gives 0 instead of dividing by zero, and a
// position past the end stops at the scale: 30 in 10 to 20 would otherwise give 200. The last row
// needs more than 32 bits for its product and falls just short of a half, so it truncates to 49.
TEST(ProgressBarText, ProportionIsUnsignedAndTruncated)
{
    EXPECT_EQ(ProgressProportion(0, 200, 50, 100), 25u);
    EXPECT_EQ(ProgressProportion(0, 3, 1, 100), 33u);
    EXPECT_EQ(ProgressProportion(5, 5, 5, 100), 0u);
    EXPECT_EQ(ProgressProportion(10, 20, 30, 100), 100u);
    EXPECT_EQ(ProgressProportion(0, 0xFFFFFFFFu, 0x7FFFFFFFu, 100), 49u);
}

TEST_F(ProgressBarTest, StartsHiddenAndShowsAQuarterWhenTheDialogShowsIt)
{
    HWND bar = OpenWith("%d%%;0,200,50", PBS_FROMTEXT);
    EXPECT_FALSE(IsWindowVisible(bar));
    ShowWindow(bar, SW_SHOW);
    driver.RunUntilIdle();
    // Inner 100 x 16: a 25-pixel blue bar.
    EXPECT_EQ(TestDriver::PixelAt(bar, 10, 3), RGB(0, 0, 255));
    EXPECT_EQ(TestDriver::PixelAt(bar, 25, 3), RGB(0, 0, 255));
    // The inner area starts at x 1, so the 25 blue pixels are 1 to 25 and 26 is the first white
    // one.
    EXPECT_EQ(TestDriver::PixelAt(bar, 26, 3), RGB(255, 255, 255));
    EXPECT_EQ(TestDriver::PixelAt(bar, 0, 0), RGB(0, 0, 0));
    ExpectLook(bar, "progressbar_quarter");
}

TEST_F(ProgressBarTest, TheTextIsWhiteOverTheBarAndBlueBesideIt)
{
    HWND bar = OpenWith("%d%% copied here;0,200,100", PBS_FROMTEXT);
    ShowWindow(bar, SW_SHOW);
    driver.RunUntilIdle();
    // Inner 100 x 16, the bar 50 wide; the text "50% copied here" crosses its end.
    int whiteOnBar = 0, blueBeside = 0;
    for (int y = 1; y < 17; ++y)
        for (int x = 1; x < 101; ++x) {
            // The loops leave out the frame. White within the first 50 columns can only be text
            // over the blue bar, and blue beyond them only text on the white ground; blended edge
            // pixels match neither colour and are not counted.
            const COLORREF c = TestDriver::PixelAt(bar, x, y);
            whiteOnBar += x <= 50 && c == RGB(255, 255, 255);
            blueBeside += x > 50 && c == RGB(0, 0, 255);
        }
    EXPECT_GT(whiteOnBar, 20);
    EXPECT_GT(blueBeside, 20);
    ExpectLook(bar, "progressbar_half_long_text");
}

TEST_F(ProgressBarTest, WithoutItsStyleOrWithAValueOutsideItShowsNothingDone)
{
    // Both routes end at position 0: without the style the text is not read, and with it the 5
    // lies below the minimum of 10.
    for (DWORD style : {DWORD(0), PBS_FROMTEXT}) {
        HWND bar = OpenWith("%d%%;10,20,5", style);
        EXPECT_EQ(Bar(bar)->m_pos, 0u);
        ShowWindow(bar, SW_SHOW);
        driver.RunUntilIdle();
        EXPECT_EQ(TestDriver::PixelAt(bar, 2, 3), RGB(255, 255, 255));
        ExpectLook(bar, style ? "progressbar_outside_range" : "progressbar_default");
        // The next round registers the class again, so it is unregistered here, after the window
        // is gone: a class cannot be unregistered while a window of it exists.
        dialog.DestroyWindow();
        UnregisterProgressBarClass();
    }
}
