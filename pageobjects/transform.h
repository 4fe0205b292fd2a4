// The 2-D affine transform of the drawing code, six 16.16 coefficients:
//   x' = x a + y c + e,   y' = x b + y d + f
// Every operation concatenates after what is there, so steps act on points in the
// order they were added.
#pragma once

#include "storage/fixed.h"

class CTransform {
public:
    CTransform() = default;
    CTransform(Fixed a, Fixed b, Fixed c, Fixed d, Fixed e, Fixed f) : m_a(a), m_b(b), m_c(c), m_d(d), m_e(e), m_f(f) {}

    void SetIdentity() { *this = CTransform(); }
    // This transform followed by next.
    void Concatenate(const CTransform& next);
    void Scale(Fixed sx, Fixed sy);
    // 16.16 degrees; with y pointing down a positive angle turns counter-clockwise
    // as seen.
    void Rotate(Fixed angle);
    void Translate(Fixed tx, Fixed ty);
    // Mirror about the vertical line halfway between x1 and x2.
    void FlipHorizontal(Fixed x1, Fixed x2);
    // Mirror about the horizontal line halfway between y1 and y2.
    void FlipVertical(Fixed y1, Fixed y2);
    // Maps one 16.16 point in place.
    void MapPoint(Fixed& x, Fixed& y) const;

    Fixed m_a = FIXED_ONE;
    Fixed m_b = 0;
    Fixed m_c = 0;
    Fixed m_d = FIXED_ONE;
    Fixed m_e = 0;
    Fixed m_f = 0;
};
