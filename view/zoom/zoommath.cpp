/*
 * Integer and ratio arithmetic for the zoom that keeps no state, so each result depends only on
 * the arguments.
 */
#include "view/zoom/zoommath.h"

#include <cmath>
#include <cstdlib>
#include <algorithm>

namespace zoom {

namespace {
constexpr WORD kResolutions[] = {40, 45, 50, 60, 72, 75, 90, 100, 120, 150, 180, 200, 225, 300, 360, 450};
}

WORD NearestResolutionStep(int value)
{
    WORD best = kResolutions[0];
    // For 96 the distance to 90 is 6 and to 100 is 4, so 100 wins.
    for (WORD r : kResolutions)
        if (std::abs(value - int(r)) < std::abs(value - int(best)))
            best = r;
    return best;
}

Ratio LevelRatio(int level)
{
    switch (level) {
    case k25:
        return {1, 4};
    case k50:
        return {1, 2};
    case k200:
        return {2, 1};
    case k400:
        return {4, 1};
    default:
        return {1, 1};
    }
}

Ratio NormalizeRatio(LONG n, LONG d)
{
    if (n < 0)
        n = 0;
    if (d < 0)
        d = 0;
    // Both terms are halved together so the ratio roughly holds: 3000:2000 becomes 1500:1000, then
    // 750:500.
    while (n > 1024 || d > 1024) {
        n >>= 1;
        d >>= 1;
    }
    if (n == 0)
        n = 1;
    if (d == 0)
        d = 1;
    if (n > 10 * d)
        n = 10 * d;
    return {static_cast<WORD>(n), static_cast<WORD>(d)};
}

Ratio Step(Ratio current, int direction)
{
    const double n = current.numerator ? current.numerator : 1;
    const double d = current.denominator ? current.denominator : 1;
    const double base = std::pow(10.0, 1.0 / 6.0);
    // The exponent counts sixths of a decade, so 1:1 is 0 and 10:1 is 6.
    double e = std::log(n / d) / std::log(base);
    e = direction == kIn ? std::min(e + 1, 6.0) : std::max(e - 1, -6.0);
    // One step in from 1:1 gives 147:100, one step out 100:147.
    if (e >= 0)
        return {static_cast<WORD>(std::floor(100 * std::pow(base, e) + 0.5)), 100};
    return {100, static_cast<WORD>(std::floor(100 * std::pow(base, -e) + 0.5))};
}

LONG ScaleRounded(LONG a, LONG b, LONG c)
{
    if (a < 0 || b <= 0 || c <= 0)
        return 0;
    // The product is formed in 64 bits, so it cannot overflow before the division.
    return static_cast<LONG>((int64_t(a) * b + c / 2) / c);
}

}  // namespace zoom
