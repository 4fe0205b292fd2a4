// Threads: any.
// The arithmetic of the view's zoom and scrolling: screen resolutions that divide the
// document unit (1/1800 inch) evenly, the zoom levels and their ratios, the step of a sixth
// of a decade of the zoom in and out, the limits of the ratio and the scroll-bar scale.
#pragma once

#include "platform/base/windef.h"

namespace zoom {

// The levels of the zoom commands.
enum Level : SHORT {
    kCurrent = 1,   // the current ratio
    kFitRect = 2,   // fit a rectangle (or keep the ratio without one)
    k25 = 3,
    k50 = 4,
    k100 = 5,
    k200 = 6,
    k400 = 7,
    kWholePage = 8,
    kPageWidth = 9,
    kPageHeight = 10,
    kIn = 11,
    kOut = 12,
};

struct Ratio {
    WORD numerator = 1;
    WORD denominator = 1;
    double Value() const { return denominator ? double(numerator) / denominator : 0.0; }
};

// The resolution of the table (each divides 1800) closest to a screen's; the first of two
// equally close ones.
WORD NearestResolutionStep(int value);
// The fixed ratio of levels 3 to 7 (1:1 for any other).
Ratio LevelRatio(int level);
// Both halved while either is above 1024; 0 becomes 1; at most 10:1 (1000 percent).
Ratio NormalizeRatio(LONG numerator, LONG denominator);
// One sixth of a decade in (kIn) or out (kOut), no further than 10:1 and 1:10.
Ratio Step(Ratio current, int direction);
// The zoom can go in while the ratio is below 10, out while it is above 0.1.
inline bool CanZoomIn(Ratio r) { return r.Value() < 10.0; }
inline bool CanZoomOut(Ratio r) { return r.Value() > 0.1; }
// (a * b + c / 2) / c; 0 when a < 0, b <= 0 or c <= 0.
LONG ScaleRounded(LONG a, LONG b, LONG c);

}  // namespace zoom
