/*
 * Computes sine, cosine and tangent of 16.16 degree angles from tables covering 0 to 90 degrees,
 * built on first use. An angle is reduced to one turn, cut to a tenth and folded into the first
 * quadrant with the sign put back. Atan2Fixed uses floating point and no table.
 */
#include "pageobjects/angles.h"

#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr int kTableEntries = 901;  // 0 .. 90 degrees in tenths

struct AngleTables {
    std::array<WORD, kTableEntries> cosine;   // 2.14
    std::array<LONG, kTableEntries> tangent;  // 16.16
    AngleTables()
    {
        for (int k = 0; k < kTableEntries; ++k) {
            const double radians = k * (std::numbers::pi / 1800);
            cosine[k] = static_cast<WORD>(std::lround(std::cos(radians) * 16384));
            // The tangent has no finite value at 90 degrees, so the last entry is the largest
            // LONG.
            tangent[k] = k < 900 ? static_cast<LONG>(std::tan(radians) * 65536) : 0x7FFFFFFF;
        }
    }
};

const AngleTables& Tables()
{
    static const AngleTables tables;
    return tables;
}

Fixed Reduce(Fixed angle)
{
    while (angle < 0)
        angle += ANGLE_FULL_TURN;
    while (angle >= ANGLE_FULL_TURN)
        angle -= ANGLE_FULL_TURN;
    return angle;
}

// The table index of a reduced angle: whole tenths of a degree, 0 .. 3599.
int TenthsOf(Fixed reduced) { return (reduced * 10) >> 16; }

}  // namespace

Fixed CosFixed(Fixed angle)
{
    const auto& c = Tables().cosine;
    const int i = TenthsOf(Reduce(angle));
    int entry;
    if (i <= 900)
        entry = c[i];
    else if (i <= 1800)
        entry = -c[1800 - i];
    else if (i <= 2700)
        entry = -c[i - 1800];
    else
        entry = c[3600 - i];
    // From 2.14 to 16.16: 120 degrees is index 1200, so -c[600] = -8192, times 4 is -32768, or
    // -0.5.
    return entry * 4;
}

Fixed SinFixed(Fixed angle)
{
    const Fixed a = Reduce(angle);
    if (a > ANGLE_THREE_QUARTERS)
        return -CosFixed(a - ANGLE_THREE_QUARTERS);
    if (a > ANGLE_HALF_TURN)
        return -CosFixed(ANGLE_THREE_QUARTERS - a);
    if (a > ANGLE_QUARTER_TURN)
        return CosFixed(a - ANGLE_QUARTER_TURN);
    // The difference is what gets cut to a tenth: for 30.05 degrees CosFixed sees 59.95 and uses
    // 59.9, which is the sine of 30.1.
    return CosFixed(ANGLE_QUARTER_TURN - a);
}

Fixed TanFixed(Fixed angle)
{
    const auto& t = Tables().tangent;
    const int i = TenthsOf(Reduce(angle));
    if (i <= 900)
        return t[i];
    if (i <= 1800)
        return -t[1800 - i];
    // 270 degrees lands here on t[900], so it gives +0x7FFFFFFF just as 90 does.
    if (i <= 2700)
        return t[i - 1800];
    return -t[3600 - i];
}

Fixed Atan2Fixed(Fixed dy, Fixed dx)
{
    constexpr double kUnit = 1.52587890625e-05;  // 1 / 65536
    const double radians = std::atan2(dy * kUnit, dx * kUnit);
    return static_cast<Fixed>(radians * 65536 * RADIANS_TO_DEGREES);
}
