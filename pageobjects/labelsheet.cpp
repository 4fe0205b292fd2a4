#include "pageobjects/labelsheet.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "platform/winframework/afxgdi.h"
#include "platform/user/winuser.h"
#include "storage/fixed.h"
#include "winkit/windowutil.h"

namespace {

constexpr Fixed Inches(int numerator, int denominator) { return FIXED_ONE * numerator / denominator; }

// Device lengths are held well inside the 32-bit range, so that sums of a few stay in it.
constexpr int64_t kDeviceLimit = 1 << 26;

// Scales inch lengths to device pixels: length * pixels / inches, per axis.
struct Scale {
    LONG pixels;
    Fixed inches;
    LONG operator()(Fixed length) const
    {
        if (inches == 0)
            return 0;
        return static_cast<LONG>(std::clamp<int64_t>(int64_t{length} * pixels / inches, -kDeviceLimit, kDeviceLimit));
    }
};

// The device span of an inch span from origin, held inside the limit.
struct Span {
    LONG from, to;
};

void Keyholes(const RECT& r, Scale sx, Scale sy, Fixed e, POINT* p)
{
    const LONG c = sx(Inches(1, 4)), d = sy(Inches(1, 2)), g = c / 4, x1 = r.left + sx(e) - g, x2 = r.right - sx(e) + g,
               B = r.bottom, mid = B - d / 2, top = B - d;
    const POINT points[21] = {
        {r.left, r.top},
        {r.right, r.top},
        {r.right, B},
        // The right notch, walked from the right.
        {x2, B},
        {x2, mid},
        {x2 + g, mid},
        {x2 + g, top},
        {x2 - c / 2 - g, top},
        {x2 - c / 2 - g, mid},
        {x2 - c / 2, mid},
        {x2 - c / 2, B},
        // The left notch.
        {x1 + c / 2, B},
        {x1 + c / 2, mid},
        {x1 + c / 2 + g, mid},
        {x1 + c / 2 + g, top},
        {x1 - g, top},
        {x1 - g, mid},
        {x1, mid},
        {x1, B},
        {r.left, B},
        {r.left, r.top},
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
    case CLabelSheetLayout::Ellipse: dc->Ellipse(&r); break;
    case CLabelSheetLayout::Tabbed: {
        const LONG cx = sx(Inches(1, 8)), cy = sy(Inches(1, 8));
        const POINT points[7] = {{r.left + cx, r.top}, {r.right - cx, r.top}, {r.right, r.top + cy},
                                 {r.right, r.bottom},  {r.left, r.bottom},    {r.left, r.top + cy},
                                 {r.left + cx, r.top}};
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
    default: dc->Rectangle(&r); break;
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
    const int64_t widest = int64_t{sheetWidth} + (layout.m_sheetKind == 1 ? Inches(7, 8) : 0);
    const Fixed larger = static_cast<Fixed>(std::min<int64_t>(std::max<int64_t>(widest, sheetHeight), INT32_MAX));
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
        // Tractor holes along both long edges, every half inch; holes that fall on the same
        // pixels as the one before are not drawn again.
        const LONG radius = px(Inches(1, 8)), in = px(Inches(7, 32));
        const Fixed length = landscape ? sheetWidth : sheetHeight;
        LONG previous = INT32_MIN;
        for (int64_t along = Inches(1, 4); along < length; along += Inches(1, 2)) {
            const LONG a = px(static_cast<Fixed>(along));
            if (a == previous)
                continue;
            previous = a;
            POINT centres[2];
            if (landscape)
                centres[0] = {sheet.left + a, sheet.top + in}, centres[1] = {sheet.left + a, sheet.bottom - in};
            else
                centres[0] = {sheet.left + in, sheet.top + a}, centres[1] = {sheet.right - in, sheet.top + a};
            for (const POINT& c : centres)
                dc->Ellipse(c.x - radius, c.y - radius, c.x + radius, c.y + radius);
        }
    }

    // Only the cells that can be seen. Columns and rows are told apart on their own by where
    // their edges fall in the preview (held to one pixel beyond it): of those that fall on the
    // same pixels one is drawn, and those that do not reach into the preview not at all. A grid
    // of any size is so drawn as at most the preview's pixels across and down can show; when
    // that is still more outlines than kMostOutlines, evenly spread columns and rows stand for
    // the rest (the mesh is solid by then).
    const LONG across = landscape ? rect.top : rect.left, acrossEnd = landscape ? rect.bottom : rect.right;
    const LONG down = landscape ? rect.left : rect.top, downEnd = landscape ? rect.right : rect.bottom;
    const LONG originAcross = landscape ? sheet.top : sheet.left, originDown = landscape ? sheet.left : sheet.top;
    auto seen = [](Span span, LONG from, LONG to, std::set<std::pair<LONG, LONG>>& kept) {
        if (std::max(span.from, span.to) < from || std::min(span.from, span.to) > to)
            return false;
        return kept.emplace(std::clamp(span.from, from - 1, to + 1), std::clamp(span.to, from - 1, to + 1)).second;
    };
    std::vector<Span> columns, rows;
    std::set<std::pair<LONG, LONG>> heldColumns, heldRows;
    for (LONG column = 0; column < layout.m_columns; ++column) {
        const RECT cell = layout.GetCellRect(column, 0);
        const Span span{originAcross + px(cell.left), originAcross + px(cell.right)};
        if (seen(span, across, acrossEnd, heldColumns))
            columns.push_back(span);
    }
    for (LONG row = 0; row < layout.m_rows && !columns.empty(); ++row) {
        const RECT cell = layout.GetCellRect(0, row);
        const Span span{originDown + px(cell.top), originDown + px(cell.bottom)};
        if (seen(span, down, downEnd, heldRows))
            rows.push_back(span);
    }
    constexpr size_t kMostOutlines = 8192;
    const size_t stride = 1 + columns.size() * rows.size() / kMostOutlines;
    for (size_t r = 0; r < rows.size(); r += stride)
        for (size_t c = 0; c < columns.size(); c += stride) {
            const Span vertical = rows[r], horizontal = columns[c];
            const RECT device = landscape ? RECT{vertical.from, horizontal.from, vertical.to, horizontal.to}
                                          : RECT{horizontal.from, vertical.from, horizontal.to, vertical.to};
            DrawLabelShape(layout, dc, device, landscape, FALSE, nullptr, RGB(255, 255, 255));
        }
    if (layout.m_gapRow != 0 && layout.m_gapRow < layout.m_rows && layout.m_columns != 0) {
        // A dotted line through the middle of the gap.
        const RECT above = layout.GetCellRect(0, layout.m_gapRow - 1);
        const RECT below = layout.GetCellRect(0, layout.m_gapRow);
        const LONG middle = px(static_cast<Fixed>((int64_t{above.bottom} + below.top) / 2));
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
    Draw3DBox(dc, &box, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW), face, GetSysColor(COLOR_BTNTEXT),
              RGB(255, 255, 255), 2, FALSE, TRUE, monochrome);
    DrawSheetPreview(layout, dc, inner, landscape, drawn);
    dc->RestoreDC(saved);
}
