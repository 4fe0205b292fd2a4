/*
 * Checks the zoom arithmetic against tables of worked values: the resolution steps, the ladder of
 * zoom ratios, the trimming of ratios and the rounded scaling. No window is needed. Ratios are
 * compared as "numerator:denominator" text, so a failure shows both numbers and equal fractions in
 * different terms do not pass for each other.
 */
#include "view/zoom/zoommath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Text(zoom::Ratio r) { return std::to_string(r.numerator) + ":" + std::to_string(r.denominator); }

TEST(ZoomMath, ScreenResolutionsSnapToDivisorsOfTheDocumentUnit)
{
    struct Case {
        int dpi;
        WORD step;
    };
    // 95 lies as far from 90 as from 100 and goes down. 1 is raised to 40, and 600 comes down to
    // 450 although it divides 1800 itself.
    for (const Case& c : {Case{96, 100}, Case{72, 72}, Case{1, 40}, Case{95, 90}, Case{144, 150}, Case{600, 450},
                          Case{210, 200}}) {
        EXPECT_EQ(zoom::NearestResolutionStep(c.dpi), c.step) << c.dpi;
        EXPECT_EQ(1800 % zoom::NearestResolutionStep(c.dpi), 0) << c.dpi;
    }
}

TEST(ZoomMath, StepsInAndOutGoBySixthsOfADecadeToTheLimits)
{
    std::vector<std::string> in, out;
    zoom::Ratio r{1, 1};
    for (int i = 0; i < 8; ++i)
        in.push_back(Text(r = zoom::Step(r, zoom::kIn)));
    // Each numerator is the one before times 1.47 with the fraction dropped: 216 x 1.47 = 317.52
    // gives 317. 683 x 1.47 = 1004.01 is held at 1000, and further steps stay there.
    EXPECT_EQ(in, (std::vector<std::string>{"147:100", "216:100", "317:100", "465:100", "683:100", "1000:100",
                                            "1000:100", "1000:100"}));
    r = {1, 1};
    for (int i = 0; i < 7; ++i)
        out.push_back(Text(r = zoom::Step(r, zoom::kOut)));
    EXPECT_EQ(out, (std::vector<std::string>{"100:147", "100:216", "100:317", "100:465", "100:683", "100:1000",
                                             "100:1000"}));
    EXPECT_FALSE(zoom::CanZoomIn({1000, 100}));
    EXPECT_TRUE(zoom::CanZoomOut({1000, 100}));
    EXPECT_FALSE(zoom::CanZoomOut({100, 1000}));
}

TEST(ZoomMath, RatiosAreHalvedIntoSixteenBitsAndCappedAtTenTimes)
{
    // Both parts are halved together, here twice. In the lines below, a part of zero or less
    // counts as 1 before the limit applies, so 500:0 becomes 500:1 and then 10:1.
    EXPECT_EQ(Text(zoom::NormalizeRatio(3000, 2000)), "750:500");
    EXPECT_EQ(Text(zoom::NormalizeRatio(0, 7)), "1:7");
    EXPECT_EQ(Text(zoom::NormalizeRatio(500, 0)), "10:1");
    EXPECT_EQ(Text(zoom::NormalizeRatio(900000, 1800)), "10:1") << "past the limit";
    EXPECT_EQ(Text(zoom::NormalizeRatio(-5, 3)), "1:3");
}

TEST(ZoomMath, ScaleRoundedRoundsAndRefusesNegativeInput)
{
    // 499.5 rounds up to 500, and a half below rounds up to 1.
    EXPECT_EQ(zoom::ScaleRounded(500, 999, 1000), 500);
    EXPECT_EQ(zoom::ScaleRounded(1, 1, 2), 1);
    EXPECT_EQ(zoom::ScaleRounded(-1, 10, 10), 0);
    EXPECT_EQ(zoom::ScaleRounded(1, 0, 10), 0);
    EXPECT_EQ(zoom::ScaleRounded(1, 10, 0), 0);
    EXPECT_EQ(zoom::ScaleRounded(2000000, 999, 2000000), 999) << "no overflow";
}

}  // namespace
