/*
 * Composes affine transforms as matrix products on row vectors: scaling, rotation and translation
 * each build a small matrix and pass it to Concatenate, the flips combine two of these steps, and
 * MapPoint applies the result.
 */
#include "pageobjects/transform.h"

#include "pageobjects/angles.h"

namespace {

Fixed Dot(Fixed p, Fixed q, Fixed r, Fixed s) { return WrapAdd(FixedMul(p, q), FixedMul(r, s)); }

}  // namespace

void CTransform::Concatenate(const CTransform& n)
{
    *this = CTransform(Dot(m_a, n.m_a, m_b, n.m_c), Dot(m_a, n.m_b, m_b, n.m_d), Dot(m_c, n.m_a, m_d, n.m_c),
                       Dot(m_c, n.m_b, m_d, n.m_d), WrapAdd(Dot(m_e, n.m_a, m_f, n.m_c), n.m_e),
                       WrapAdd(Dot(m_e, n.m_b, m_f, n.m_d), n.m_f));
}

void CTransform::Scale(Fixed sx, Fixed sy) { Concatenate(CTransform(sx, 0, 0, sy, 0, 0)); }

void CTransform::Rotate(Fixed angle)
{
    const Fixed cosine = CosFixed(angle);
    const Fixed sine = SinFixed(angle);
    Concatenate(CTransform(cosine, -sine, sine, cosine, 0, 0));
}

void CTransform::Translate(Fixed tx, Fixed ty) { Concatenate(CTransform(FIXED_ONE, 0, 0, FIXED_ONE, tx, ty)); }

void CTransform::FlipHorizontal(Fixed x1, Fixed x2)
{
    // Negating sends x to -x and the shift by x1 + x2 brings it back: with 10 and 30, x = 10
    // becomes -10, then 30.
    Scale(-FIXED_ONE, FIXED_ONE);
    Translate(WrapAdd(x1, x2), 0);
}

void CTransform::FlipVertical(Fixed y1, Fixed y2)
{
    Scale(FIXED_ONE, -FIXED_ONE);
    Translate(0, WrapAdd(y1, y2));
}

void CTransform::MapPoint(Fixed& x, Fixed& y) const
{
    // Both results are computed before either reference is written, because ny still needs the old
    // x.
    const Fixed nx = WrapAdd(Dot(x, m_a, y, m_c), m_e);
    const Fixed ny = WrapAdd(Dot(x, m_b, y, m_d), m_f);
    x = nx;
    y = ny;
}
