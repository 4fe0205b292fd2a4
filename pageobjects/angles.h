// Angles in 16.16 degrees (1.0 degree = 0x10000) for the fixed-point geometry, with
// sine, cosine and tangent taken from tables at a tenth of a degree. The angle is
// truncated to its tenth, never rounded, so results repeat exactly across runs.
#pragma once

#include "storage/fixed.h"

constexpr Fixed ANGLE_FULL_TURN = 0x1680000;       // 360
constexpr Fixed ANGLE_THREE_QUARTERS = 0x10E0000;  // 270
constexpr Fixed ANGLE_HALF_TURN = 0xB40000;        // 180
constexpr Fixed ANGLE_QUARTER_TURN = 0x5A0000;     // 90
constexpr Fixed ANGLE_TENTH_DEGREE = 0x1999;

// A stored rotation in radians as a 16.16 angle in degrees.
constexpr double RADIANS_TO_DEGREES = 57.29577951308232;

Fixed CosFixed(Fixed angle);
Fixed SinFixed(Fixed angle);
// +-0x7FFFFFFF at 90 and 270 degrees.
Fixed TanFixed(Fixed angle);
// The angle of (dx, dy) in -180 .. 180 degrees.
Fixed Atan2Fixed(Fixed dy, Fixed dx);
