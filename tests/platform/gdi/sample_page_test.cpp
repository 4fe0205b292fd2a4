// A page of sample drawing written as a PNG file, to be looked at.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/platform/gdi/canvas.h"
#include "tests/support/test_directory.h"

// Draws an ellipse, a rectangle, a star, dotted lines and a rounded rectangle on a 320 by 240
// canvas, writes the bitmap as a PNG and reads the signature back. The checks cover the file and
// the refusal of a null bitmap, not the pixels. Most shapes take whatever pen and brush were
// selected last, so the order of the calls decides how the page looks.
TEST(SamplePage, DrawsAndWritesAPng)
{
    Canvas c(320, 240);
    HDC dc = c.dc();
    HBRUSH sky = CreateSolidBrush(RGB(200, 225, 255));
    RECT all{0, 0, 320, 240};
    FillRect(dc, &all, sky);
    HPEN thick = CreatePen(PS_SOLID, 5, RGB(0, 90, 0));
    HBRUSH red = CreateSolidBrush(RGB(220, 30, 30));
    SelectObject(dc, thick);
    SelectObject(dc, red);
    Ellipse(dc, 20, 20, 120, 100);
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 160));
    SelectObject(dc, hatch);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    Rectangle(dc, 140, 20, 300, 100);
    POINT star[] = {{70, 120}, {95, 230}, {20, 160}, {120, 160}, {45, 230}};
    HBRUSH gold = CreateSolidBrush(RGB(250, 200, 0));
    SelectObject(dc, gold);
    // The star's outline crosses itself; winding fill also colours its middle, which the alternate
    // rule would leave open.
    SetPolyFillMode(dc, WINDING);
    Polygon(dc, star, 5);
    HPEN dot = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    SelectObject(dc, dot);
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < 8; ++i) {
        MoveTo(dc, 140, 120 + i * 14);
        LineTo(dc, 300, 130 + i * 12);
    }
    SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    SelectObject(dc, GetStockObject(NULL_PEN));
    RoundRect(dc, 200, 180, 300, 230, 30, 30);
    RECT inv{210, 190, 260, 220};
    InvertRect(dc, &inv);
    // Stock objects replace the pen and brush made above, so none of those is still selected when
    // it is deleted below.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    CTestDirectory pictures{"orv-sample-page"};
    std::string path = pictures.Picture("gdi_sample_page.png");
    ASSERT_TRUE(WriteBitmapPng(c.bitmap(), path.c_str()));
    std::ifstream f(path, std::ios::binary);
    char sig[8] = {};
    f.read(sig, 8);
    // The first signature byte is not a letter; the next three spell PNG.
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
    EXPECT_FALSE(WriteBitmapPng(HBITMAP(), path.c_str()));
    for (HGDIOBJ h : {HGDIOBJ(sky), HGDIOBJ(thick), HGDIOBJ(red), HGDIOBJ(hatch), HGDIOBJ(gold), HGDIOBJ(dot)})
        DeleteObject(h);
}
