// Outlines shared by the path tests.
#pragma once

#include "pageobjects/path.h"

// A closed circle of four cubics around (cx, cy), clockwise on a y-down device.
inline void AddCircle(CPathObject& path, double cx, double cy, double r)
{
    auto F = [](double v) { return static_cast<Fixed>(v * 65536); };
    const double k = 0.5523 * r;
    path.MoveTo(F(cx + r), F(cy));
    path.CurveTo(F(cx + r), F(cy + k), F(cx + k), F(cy + r), F(cx), F(cy + r));
    path.CurveTo(F(cx - k), F(cy + r), F(cx - r), F(cy + k), F(cx - r), F(cy));
    path.CurveTo(F(cx - r), F(cy - k), F(cx - k), F(cy - r), F(cx), F(cy - r));
    path.CurveTo(F(cx + k), F(cy - r), F(cx + r), F(cy - k), F(cx + r), F(cy));
    path.AddClose();
    path.AddEnd();
}
