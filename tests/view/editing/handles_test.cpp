// The cursor a handle of a turned object shows: the handle the pointer meets on the screen.
#include "view/editing/selecttool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace {

// Checks which handle's cursor is shown for a handle of a turned object, by calling
// RotatedHandleIndex with an angle and an index. The table gives angles in degrees and the test
// turns them into radians.
struct HandleCase {
    const char* name;
    double degrees;
    int handle;
    int shown;
};
void PrintTo(const HandleCase& c, std::ostream* os) { *os << c.name; }

class RotatedHandles : public ::testing::TestWithParam<HandleCase> {};

TEST_P(RotatedHandles, TheHandleStepsOnceForEachEighthOfATurn)
{
    const HandleCase& c = GetParam();
    EXPECT_EQ(RotatedHandleIndex(c.degrees * 3.14159265358979323846 / 180.0, c.handle), c.shown);
}

// The handles form a ring 0, 3, 6, 7, 8, 5, 2, 1, and the angle rounds to whole steps of 45
// degrees: 22 gives none, 24 gives one. From 0, a turn of 90 is two steps, to 6, and -30 is one
// step back, to 1.
INSTANTIATE_TEST_SUITE_P(Turns, RotatedHandles,
                         ::testing::Values(HandleCase{"upright", 0, 0, 0}, HandleCase{"just_under_an_eighth", 22, 0, 0},
                                           HandleCase{"just_over_an_eighth", 24, 0, 3},
                                           HandleCase{"quarter_corner", 90, 0, 6}, HandleCase{"quarter_side", 90, 1, 3},
                                           HandleCase{"half_corner", 180, 0, 8}, HandleCase{"half_side", 180, 5, 3},
                                           HandleCase{"centre_stays", 135, 4, 4},
                                           HandleCase{"rotator_stays", 200, 9, 9},
                                           HandleCase{"negative_turn", -30, 0, 1}, HandleCase{"whole_turn", 360, 2, 2},
                                           HandleCase{"no_handle", 90, -1, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
