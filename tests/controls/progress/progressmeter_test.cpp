// The progress meter in place of a static item: its fraction and percentage, bad formats
// shown as the bar alone, SetRange waiting for the next paint and SetPos painting at once.
#include "controls/progress/progressmeter.h"

#include "tests/controls/common/control_dialog.h"

#include <cmath>
#include <limits>

namespace {

// Checks CProgressMeter in two ways. The first test sets its members directly and compares the
// text and fraction with no window; the second puts a meter over the static item of this template,
// whose caption becomes the meter's format, then reads its update region and pixels after each
// call.
constexpr const char kScript[] = R"(
100 DIALOG 0, 0, 160, 40
STYLE WS_POPUP | WS_VISIBLE
FONT 8, "MS Sans Serif"
BEGIN
    LTEXT "%d%%", 801, 5, 5, 100, 12
END
)";

}  // namespace

TEST(ProgressMeterValues, FractionAndText)
{
    // A NaN limit must still give a usable text: as maximum it shows 100%, as minimum 0%. Halves
    // round up, so 1 of 200, or 0.5%, shows as 1%.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double min, max, pos;
        const char* format;
        const char* text;
    } cases[] = {
        {0, 0, 0, "%d%%", "0%"},      {0, 10, 20, "%d%%", "100%"},  {0, 3, 1, "%d%%", "33%"},
        {0, 100, 45, "%d%%", "45%"},  {0, 100, 45, "", ""},         {0, 200, 1, "%d%%", "1%"},
        {0, 100, 45, "%s", ""},       {0, 100, 45, "%d%d", ""},     {0, nan, 5, "%d%%", "100%"},
        {nan, 10, 5, "%d%%", "0%"},   {-10, 10, 0, "Done: %d", "Done: 50"},
    };
    for (const Case& c : cases) {
        CProgressMeter meter;
        meter.m_min = c.min, meter.m_max = c.max, meter.m_pos = c.pos;
        meter.m_format = c.format;
        EXPECT_EQ(meter.Text(), c.text) << c.min << " " << c.max << " " << c.pos << " " << c.format;
        // A NaN fraction would fail here too, because every ordered comparison with NaN is false.
        EXPECT_TRUE(meter.Fraction() >= 0 && meter.Fraction() <= 1);
    }
}

class ProgressMeterTest : public ctltest::ControlDialogTest {};

TEST_F(ProgressMeterTest, SetRangeWaitsAndSetPosPaintsAtOnce)
{
    ASSERT_TRUE(OpenDialog(kScript));
    CProgressMeter meter;
    ASSERT_TRUE(meter.ReplaceDlgItem(801, &dialog));
    EXPECT_EQ(meter.m_format, "%d%%");
    meter.SetWindowPos(nullptr, 0, 0, 150, 20, SWP_NOMOVE | SWP_NOZORDER);
    driver.RunUntilIdle();
    ExpectLook(meter.m_hWnd, "progressmeter_empty");
    meter.SetRange(0, 3);
    RECT update;
    // No message is pumped between SetRange and SetPos, so the area found here can only have been
    // cleared by SetPos itself.
    EXPECT_TRUE(GetUpdateRect(meter.m_hWnd, &update, FALSE));
    meter.SetPos(1);
    EXPECT_FALSE(GetUpdateRect(meter.m_hWnd, &update, FALSE));
    // A third of 150: 50 pixels of bar.
    EXPECT_EQ(TestDriver::PixelAt(meter.m_hWnd, 10, 4), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(TestDriver::PixelAt(meter.m_hWnd, 49, 4), GetSysColor(COLOR_WINDOWTEXT));
    // The bar covers x 0 to 49, so 50 is the first background pixel.
    EXPECT_EQ(TestDriver::PixelAt(meter.m_hWnd, 50, 4), GetSysColor(COLOR_WINDOW));
    ExpectLook(meter.m_hWnd, "progressmeter_third");
    meter.SetPos(2.7);
    ExpectLook(meter.m_hWnd, "progressmeter_ninety");
}
