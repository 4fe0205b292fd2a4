// Debug builds stop at a write outside a surface: whatever reaches the raster engine has
// been clipped to its surface, so such a write is the engine's own fault.
#include <gtest/gtest.h>

#include <functional>

#include "platform/gdi/surface.h"

namespace {

TEST(SurfaceInvariantDeathTest, WritesOutsideTheSurfaceStopADebugBuild)
{
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::function<void(gdi::Surface&)> write;
        const char* assertion;
    } cases[] = {
        {"span past the right edge", [](gdi::Surface& s) { s.FillSpan(1, 2, 9, 1); }, "Holds"},
        {"span left of the surface", [](gdi::Surface& s) { s.FillSpan(1, -1, 3, 1); }, "Holds"},
        {"span on the row below", [](gdi::Surface& s) { s.FillSpan(4, 0, 2, 1); }, "Holds"},
        {"pixel above the surface", [](gdi::Surface& s) { s.Set(0, -1, 1); }, "y >= 0"},
        {"pixel past the right edge", [](gdi::Surface& s) { s.Set(8, 0, 1); }, "x < m_width"},
    };
    for (int bpp : {1, 8, 24})
        for (const Case& c : cases) {
            gdi::Surface s;
            ASSERT_TRUE(s.Allocate(8, 4, bpp));
            EXPECT_DEATH(c.write(s), c.assertion) << c.name << " at " << bpp << " bits";
        }
    // The same writes inside the surface pass.
    gdi::Surface s;
    ASSERT_TRUE(s.Allocate(8, 4, 24));
    s.FillSpan(3, 0, 8, 0x123456);
    s.Set(7, 0, 0xABCDEF);
    EXPECT_EQ(s.Get(7, 3), 0x123456u);
    EXPECT_EQ(s.Get(7, 0), 0xABCDEFu);
#endif
}

}  // namespace
