#include "pageobjects/labelsheet.h"

#include <algorithm>

#include "platform/winframework/afxgdi.h"
#include "platform/user/winuser.h"
#include "storage/fixed.h"
#include "winkit/windowutil.h"

namespace {

constexpr Fixed Inches(int numerator, int denominator) { return FIXED_ONE * numerator / denominator; }

// Scales inch lengths to device pixels: length * pixels / inches, per axis.
struct Scale {
    LONG pixels;
    Fixed inches;
    LONG operator()(Fixed length) const { return inches == 0 ? 0 : MulDiv64(length, pixels, inches); }
};

void Keyholes(const RECT& r, Scale sx, Scale sy, Fixed e, POINT* p)
{
    const LONG c = sx(Inches(1, 4)), d = sy(Inches(1, 2)), g = c / 4, x1 = r.left + sx(e) - g,
               x2 = r.right - sx(e) + g, B = r.bottom, mid = B - d / 2, top = B - d;
    const POINT points[21] = {
        {r.left, r.top}, {r.right, r.top}, {r.right, B},
        // The right notch, walked from the right.
        {x2, B}, {x2, mid}, {x2 + g, mid}, {x2 + g, top}, {x2 - c / 2 - g, top}, {x2 - c / 2 - g, mid},
        {x2 - c / 2, mid}, {x2 - c / 2, B},
        // The left notch.
        {x1 + c / 2, B}, {x1 + c / 2, mid}, {x1 + c / 2 + g, mid}, {x1 + c / 2 + g, top}, {x1 - g, top},
        {x1 - g, mid}, {x1, mid}, {x1, B},
        {r.left, B}, {r.left, r.top},
    };
    std::copy(points, points + 21, p);
}

// Puts back the pen and brush that selecting stock objects replaced.
void Reselect(CDC* dc, CGdiObject* pen, CGdiObject* brush)
{
    if (pen)
        dc->SelectObject(CPen::FromHandle(HPEN(pen->m_hObject.value)));
    if (brush)
        dc->SelectObject(CBrush::FromHandle(HBRUSH(brush->m_hObject.value)));
}

}  // namespace

void DrawLabelShape(const CLabelSheetLayout& layout, CDC* dc, const RECT& device, BOOL landscape, BOOL saveState,
                    const COLORREF* fill, COLORREF windowColor)
{
    const int saved = saveState ? dc->SaveDC() : 0;
    const Scale sx{device.right - device.left, landscape ? layout.m_cellHeight : layout.m_cellWidth};
    const Scale sy{device.bottom - device.top, landscape ? layout.m_cellWidth : layout.m_cellHeight};
    if (fill) {
        CBrush brush(*fill);
        dc->FillRect(&device, &brush);
    }
    CGdiObject* oldPen = dc->SelectStockObject(BLACK_PEN);
    CGdiObject* oldBrush = dc->SelectStockObject(fill ? NULL_BRUSH : WHITE_BRUSH);
    const RECT& r = device;
    switch (layout.m_shape) {
    case CLabelSheetLayout::RoundedRectangle:
        dc->RoundRect(r.left, r.top, r.right, r.bottom, 2 * sx(layout.m_cornerRadius), 2 * sy(layout.m_cornerRadius));
        break;
    case CLabelSheetLayout::Ellipse:
        dc->Ellipse(&r);
        break;
    case CLabelSheetLayout::Tabbed: {
        const LONG cx = sx(Inches(1, 8)), cy = sy(Inches(1, 8));
        const POINT points[7] = {{r.left + cx, r.top}, {r.right - cx, r.top}, {r.right, r.top + cy}, {r.right, r.bottom},
                                 {r.left, r.bottom},   {r.left, r.top + cy},  {r.left + cx, r.top}};
        dc->Polygon(points, 7);
        // The window the tab's label shows through.
        CBrush window(windowColor);
        CBrush* previous = dc->SelectObject(&window);
        const LONG inset = sx(Inches(9, 16));
        dc->RoundRect(r.left + inset, r.top + sy(Inches(5, 8)), r.right - inset, r.top + sy(Inches(5, 4)),
                      sx(Inches(5, 8)), sy(Inches(5, 8)));
        dc->SelectObject(previous);
        break;
    }
    case CLabelSheetLayout::Keyhole:
    case CLabelSheetLayout::WideKeyhole: {
        POINT points[21];
        Keyholes(r, sx, sy, layout.m_shape == CLabelSheetLayout::Keyhole ? Inches(3, 2) : Inches(7, 4), points);
        dc->Polygon(points, 21);
        break;
    }
    default:
        dc->Rectangle(&r);
        break;
    }
    Reselect(dc, oldPen, oldBrush);
    if (saveState)
        dc->RestoreDC(saved);
}

namespace {

// Where the sheet goes in the rectangle and its pixels per inch; FALSE (the rectangle's empty
// corner) for a layout without a sheet size, which is drawn as nothing rather than divided by.
BOOL PlaceSheet(const CLabelSheetLayout& layout, const RECT& rect, BOOL landscape, RECT* sheet, Scale* px)
{
    *sheet = RECT{rect.left, rect.top, rect.left, rect.top};
    const Fixed sheetWidth = landscape ? layout.m_sheetHeight : layout.m_sheetWidth;
    const Fixed sheetHeight = landscape ? layout.m_sheetWidth : layout.m_sheetHeight;
    const Fixed larger = std::max(sheetWidth + (layout.m_sheetKind == 1 ? Inches(7, 8) : 0), sheetHeight);
    if (larger <= 0)
        return FALSE;
    const LONG rectWidth = rect.right - rect.left, rectHeight = rect.bottom - rect.top;
    *px = Scale{std::min(rectWidth, rectHeight) - 4, larger};
    sheet->left = rect.left + (rectWidth - (*px)(sheetWidth)) / 2;
    sheet->top = rect.top + (rectHeight - (*px)(sheetHeight)) / 2;
    sheet->right = sheet->left + (*px)(sheetWidth);
    sheet->bottom = sheet->top + (*px)(sheetHeight);
    return TRUE;
}

}  // namespace

void DrawSheetPreview(const CLabelSheetLayout& layout, CDC* dc, const RECT& rect, BOOL landscape, RECT* drawn)
{
    RECT sheet;
    Scale px{0, 0};
    const BOOL placed = PlaceSheet(layout, rect, landscape, &sheet, &px);
    *drawn = sheet;
    if (!placed)
        return;
    const Fixed sheetWidth = landscape ? layout.m_sheetHeight : layout.m_sheetWidth;
    const Fixed sheetHeight = landscape ? layout.m_sheetWidth : layout.m_sheetHeight;
    const BOOL continuous = layout.m_sheetKind == 1;
    CGdiObject* oldPen = dc->SelectStockObject(BLACK_PEN);
    CGdiObject* oldBrush = dc->SelectStockObject(WHITE_BRUSH);
    dc->Rectangle(&sheet);

    if (continuous) {
        // Tractor holes along both long edges, every half inch.
        const LONG radius = px(Inches(1, 8)), in = px(Inches(7, 32));
        const Fixed length = landscape ? sheetWidth : sheetHeight;
        for (Fixed along = Inches(1, 4); along < length; along += Inches(1, 2)) {
            const LONG a = px(along);
            POINT centres[2];
            if (landscape)
                centres[0] = {sheet.left + a, sheet.top + in}, centres[1] = {sheet.left + a, sheet.bottom - in};
            else
                centres[0] = {sheet.left + in, sheet.top + a}, centres[1] = {sheet.right - in, sheet.top + a};
            for (const POINT& c : centres)
                dc->Ellipse(c.x - radius, c.y - radius, c.x + radius, c.y + radius);
        }
    }

    const LONG count = static_cast<LONG>(layout.m_columns) * layout.m_rows;
    for (LONG index = 0; index < count; ++index) {
        RECT cell = layout.GetCellRect(index);
        if (landscape)
            cell = RECT{cell.top, cell.left, cell.bottom, cell.right};
        const RECT device{sheet.left + px(cell.left), sheet.top + px(cell.top), sheet.left + px(cell.right),
                          sheet.top + px(cell.bottom)};
        DrawLabelShape(layout, dc, device, landscape, FALSE, nullptr, RGB(255, 255, 255));
    }
    if (layout.m_gapRow != 0 && layout.m_gapRow < layout.m_rows && layout.m_columns != 0) {
        // A dotted line through the middle of the gap.
        const RECT above = layout.GetCellRect((layout.m_gapRow - 1) * layout.m_columns);
        const RECT below = layout.GetCellRect(layout.m_gapRow * layout.m_columns);
        const LONG middle = px((above.bottom + below.top) / 2);
        CPen dotted(PS_DOT, 1, RGB(0, 0, 0));
        CPen* previous = dc->SelectObject(&dotted);
        if (landscape) {
            dc->MoveTo(sheet.left + middle, sheet.top);
            dc->LineTo(sheet.left + middle, sheet.bottom);
        } else {
            dc->MoveTo(sheet.left, sheet.top + middle);
            dc->LineTo(sheet.right, sheet.top + middle);
        }
        dc->SelectObject(previous);
    }
    Reselect(dc, oldPen, oldBrush);
}

void DrawFramedSheetPreview(const CLabelSheetLayout& layout, CDC* dc, const RECT& control, int frameWidth,
                            BOOL landscape, RECT* drawn, const RECT* clip)
{
    const int saved = dc->SaveDC();
    if (clip)
        dc->IntersectClipRect(clip);
    // Outside in: button face, the 2-pixel box, the white frame, the sheet.
    const int border = std::max(frameWidth, 0) + 2;
    const RECT inner{control.left + border, control.top + border, control.right - border, control.bottom - border};
    RECT sheet;
    Scale px{0, 0};
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    if (!PlaceSheet(layout, inner, landscape, &sheet, &px) || inner.right <= inner.left || inner.bottom <= inner.top) {
        FillSolidRect(dc, &control, face);
        *drawn = RECT{inner.left, inner.top, inner.left, inner.top};
        dc->RestoreDC(saved);
        return;
    }
    const RECT box{sheet.left - border, sheet.top - border, sheet.right + border, sheet.bottom + border};
    // The face around the box only, so that nothing is painted twice.
    const RECT strips[4] = {{control.left, control.top, control.right, box.top},
                            {control.left, box.bottom, control.right, control.bottom},
                            {control.left, box.top, box.left, box.bottom},
                            {box.right, box.top, control.right, box.bottom}};
    for (const RECT& strip : strips)
        if (strip.right > strip.left && strip.bottom > strip.top)
            FillSolidRect(dc, &strip, face);
    const BOOL monochrome = dc->GetDeviceCaps(BITSPIXEL) * dc->GetDeviceCaps(PLANES) < 2;
    // Sunken; its fill is the white frame.
    Draw3DBox(dc, &box, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW), face,
              GetSysColor(COLOR_BTNTEXT), RGB(255, 255, 255), 2, FALSE, TRUE, monochrome);
    DrawSheetPreview(layout, dc, inner, landscape, drawn);
    dc->RestoreDC(saved);
}
