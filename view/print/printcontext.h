// Threads: one thread only, the message loop's.
// The rendering context every view draws through when it prints or previews: one for the
// program, made when it starts. Setting it up for a job takes the printer's resolution at the
// print scale, and for a printer that enlarges (scaling exponents) draws at the lower
// resolution with the device context scaling the page up; the rectangle scaling always
// covers the area it scales, so that no edge pixel of a band is lost.
#pragma once

#include "pageobjects/rendercontext.h"

// The program's printing context.
CRenderContext& GetPrintContext();

// What a print job says of its printer and scale.
struct CPrintSetup {
    HDC printer{};
    double scale = 1.0;     // 1.0 = 100 percent
    int exponentX = 0;      // the printer's scaling factor, as powers of two
    int exponentY = 0;
    BOOL preview = FALSE;
    HWND previewWindow{};   // the view, for a preview
};

// Prepares the printing context for a job or a preview.
void SetupPrintContext(const CPrintSetup& setup);

// The rectangle scaled by a / b across and c / d down, covering the scaled area; a zero b or
// d counts as 1.
RECT ScaleRectangleRatio(const RECT& rect, LONG a, LONG b, LONG c, LONG d);
