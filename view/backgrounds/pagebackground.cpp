/*
 * Paints the sheet with its shadow, the workspace around it and the panel outlines, turning
 * rectangles in document units into device pixels. The base Draw sets the order: the draw hooks
 * with 0, the workspace, the paper, the outlines, the hooks with 1. The kinds of project change
 * the picture by overriding the steps it calls, above all GetPaperRect, DrawPaper and DrawPanel.
 * The workspace fill and the paper step have to agree on where sheet and shadow lie, because
 * GetOutsideRegion leaves those pixels for DrawPaper to paint.
 */
#include "view/backgrounds/pagebackground.h"

#include "app/document/orvdoc.h"
#include "app/document/projectinfo.h"
#include "pageobjects/labelsheet.h"

#include <algorithm>

namespace {

constexpr COLORREF kPanelOutline = RGB(192, 192, 192);

// The device context's state is kept around each piece of drawing.
class SavedDC {
public:
    // SaveDC's level is kept and handed back to RestoreDC, so the state returns to this level even
    // if the drawing in between saved again.
    explicit SavedDC(HDC dc) : m_dc(dc), m_saved(::SaveDC(dc)) {}
    ~SavedDC() { ::RestoreDC(m_dc, m_saved); }

private:
    HDC m_dc;
    int m_saved;
};

}  // namespace

// A square of kShadow units is mapped and only its width and height are used, so an offset that
// the mapping adds falls out in the subtraction. At 96 pixels an inch and full size, 225 of 1800
// units an inch come to 12 pixels.
SIZE CPageBackground::ShadowPixels(const CRenderContext* context)
{
    RECT r{0, 0, kShadow, kShadow};
    context->MapRectToDevice(r, FALSE);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

void CPageBackground::Draw(CRenderContext* context, const RECT* device)
{
    if (!context->m_hDC)
        return;
    RECT area{};
    if (device)
        area = *device;
    else
        ::GetClipBox(context->m_hDC, &area);
    context->CallDrawHooks(0, &area);
    FillOutside(context, area);
    DrawPaperArea(context);
    DrawPanelOutlines(context);
    context->CallDrawHooks(1, &area);
}

void CPageBackground::DrawGuides(CRenderContext* context, const RECT*)
{
    if (context->m_hDC)
        DrawPanelOutlines(context);
}

// Starts with the whole rectangle and cuts the sheet and its shadow out of it. Without a sheet
// nothing is cut and the answer is still TRUE, so the workspace covers everything.
BOOL CPageBackground::GetOutsideRegion(CRenderContext* context, HRGN region, const RECT& device)
{
    ::SetRectRgn(region, device.left, device.top, device.right, device.bottom);
    RECT paper;
    if (!GetPaperRect(&paper))
        return TRUE;
    RECT mapped = paper, sheet;
    context->MapRectToDevice(mapped, TRUE);
    // DrawPaper makes the same test and draws nothing when it fails, so here nothing may be cut
    // out either: the hole would stay unpainted.
    if (!CRenderContext::ClipRectToDevice(mapped, sheet))
        return TRUE;
    const SIZE s = ShadowPixels(context);
    const RECT shadow{sheet.left + s.cx, sheet.top + s.cy, sheet.right + s.cx, sheet.bottom + s.cy};
    // Sheet and shadow overlap, and taking the common part away twice does no harm. With a sheet
    // from 10 to 60 and a shadow of 3, the pixels from 10 to 63 are left out along that side.
    for (const RECT& cut : {sheet, shadow}) {
        RECT inside;
        if (!::IntersectRect(&inside, &cut, &device))
            continue;
        HRGN piece = ::CreateRectRgnIndirect(&inside);
        ::CombineRgn(region, region, piece, RGN_DIFF);
        ::DeleteObject(piece);
    }
    return TRUE;
}

void CPageBackground::FillOutside(CRenderContext* context, const RECT& device)
{
    HBRUSH brush = ::CreateSolidBrush(kWorkspace);
    // The region is made empty because SetRectRgn and CombineRgn fill an existing region and do
    // not create one.
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    if (GetOutsideRegion(context, region, device))
        ::FillRgn(context->m_hDC, region, brush);
    else
        ::FillRect(context->m_hDC, &device, brush);
    ::DeleteObject(region);
    ::DeleteObject(brush);
}

void CPageBackground::DrawPaperArea(CRenderContext* context)
{
    RECT paper;
    if (GetPaperRect(&paper))
        DrawPaper(context, paper);
}

// Takes the sheet, or one panel standing for it, in document units. The black pen gives the border
// and the white brush the paper, both in one call of Rectangle.
void CPageBackground::DrawPaper(CRenderContext* context, const RECT& document)
{
    RECT mapped = document, r;
    context->MapRectToDevice(mapped, TRUE);
    if (!CRenderContext::ClipRectToDevice(mapped, r))
        return;
    HDC dc = context->m_hDC;
    SavedDC keep(dc);
    ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
    ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    const SIZE s = ShadowPixels(context);
    // In a view so small that the shadow rounds to nothing both ways there is no shape to fill.
    // The early return still restores the context through the destructor of keep.
    if (s.cx <= 0 && s.cy <= 0)
        return;
    ::SelectObject(dc, ::GetStockObject(DKGRAY_BRUSH));
    ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    // The visible part of the shadow is an L along the right and lower edges, drawn without a pen
    // so that it gets no border. A sheet of (10, 10, 110, 210) with a shadow of 4 gives (110, 14),
    // (114, 14), (114, 214), (14, 214), (14, 210), (110, 210).
    const POINT shadow[6] = {{r.right, r.top + s.cy},         {r.right + s.cx, r.top + s.cy},
                             {r.right + s.cx, r.bottom + s.cy}, {r.left + s.cx, r.bottom + s.cy},
                             {r.left + s.cx, r.bottom},         {r.right, r.bottom}};
    ::Polygon(dc, shadow, 6);
}

void CLabelBackground::DrawPaper(CRenderContext* context, const RECT& document)
{
    // A label project without a layout is shown as an ordinary sheet, and GetPaperRect falls back
    // on the same condition.
    const CLabelSheetLayout* layout = m_document ? m_document->GetPaperInfo() : nullptr;
    if (!layout) {
        CPageBackground::DrawPaper(context, document);
        return;
    }
    RECT mapped = document, r;
    context->MapRectToDevice(mapped, TRUE);
    if (!CRenderContext::ClipRectToDevice(mapped, r))
        return;
    CDC dc;
    // The context is only borrowed for DrawLabelShape. Detach has to follow before the CDC goes
    // out of scope, or its destructor would delete a handle that belongs to the rendering context.
    dc.Attach(context->m_hDC);
    DrawLabelShape(*layout, &dc, r, m_document->GetPrinterIndex() == 1, TRUE, nullptr, kWorkspace);
    dc.Detach();
}

BOOL CLabelBackground::GetPaperRect(RECT* out)
{
    const CLabelSheetLayout* layout = m_document ? m_document->GetPaperInfo() : nullptr;
    if (!layout)
        return CPageBackground::GetPaperRect(out);
    m_document->GetPageBounds(out);
    // The insets are read in the order left, top, right, bottom and push each side of the page
    // outwards. The answer is FALSE when the result has no width or height.
    const LONG* in = layout->m_effectiveUnits;
    *out = RECT{out->left - in[0], out->top - in[1], out->right + in[2], out->bottom + in[3]};
    return out->right > out->left && out->bottom > out->top;
}

void CLabelBackground::DrawPanel(int16_t panel, CRenderContext* context, BOOL asPaper)
{
    RECT bounds{}, label{};
    // The comparison is made in document units, before any rounding to pixels, and concerns
    // outlines only: a panel asked for as paper is drawn in every case.
    if (!asPaper && m_document && GetPaperRect(&label)) {
        m_document->GetPanelBounds(&bounds, panel);
        if (::EqualRect(&bounds, &label))
            return;
    }
    CPageBackground::DrawPanel(panel, context, asPaper);
}

void CPageBackground::DrawPanelOutlines(CRenderContext* context)
{
    HDC dc = context->m_hDC;
    SavedDC keep(dc);
    // The hollow brush matters when this runs from DrawGuides, over the objects: a filled
    // rectangle would cover them. The pen is swapped for a stock one before it is deleted, since a
    // pen still selected cannot be deleted properly and keep restores the context only after that.
    HPEN pen = ::CreatePen(PS_SOLID, 1, kPanelOutline);
    ::SelectObject(dc, pen);
    ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ForEachPanel(context, FALSE);
    ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    ::DeleteObject(pen);
}

void CPageBackground::ForEachPanel(CRenderContext* context, BOOL asPaper)
{
    // The base DrawPanel uses the document without a test of its own, so this check must stay
    // ahead of the loop.
    if (!m_document)
        return;
    const int16_t count = m_document->GetProjectInfo().m_panelCount;
    for (int16_t i = 0; i < count; ++i)
        DrawPanel(i, context, asPaper);
}

// As paper, the panel goes through the virtual DrawPaper and gets border and shadow. Otherwise it
// is a plain rectangle in the pen and brush the caller has selected.
void CPageBackground::DrawPanel(int16_t panel, CRenderContext* context, BOOL asPaper)
{
    RECT bounds;
    m_document->GetPanelBounds(&bounds, panel);
    if (asPaper) {
        DrawPaper(context, bounds);
        return;
    }
    RECT mapped = bounds, r;
    context->MapRectToDevice(mapped, TRUE);
    if (CRenderContext::ClipRectToDevice(mapped, r))
        ::Rectangle(context->m_hDC, r.left, r.top, r.right, r.bottom);
}

BOOL CPageBackground::GetPaperRect(RECT* out)
{
    if (!m_document)
        return FALSE;
    // A left side of -1 marks an extent that has not been worked out yet. It is computed on first
    // need and then read from the document again.
    if (m_document->GetPaperExtent().left == -1)
        m_document->ComputePaperExtent(nullptr);
    const RECT& sheet = m_document->GetPaperExtent();
    if (sheet.right <= sheet.left || sheet.bottom <= sheet.top) {
        // No paper description: the page itself stands for the sheet.
        m_document->GetPageBounds(out);
        return out->right > out->left && out->bottom > out->top;
    }
    *out = sheet;
    return TRUE;
}

// ---- cards ----

void CCardBackground::DrawPaperArea(CRenderContext* context)
{
    // The same condition as in GetPaperRect below, so that the workspace has a hole exactly when a
    // panel is painted into it. A negative panel means that none is current.
    if (m_document && m_document->m_currentPanel >= 0)
        DrawPanel(m_document->m_currentPanel, context, TRUE);
}

BOOL CCardBackground::GetPaperRect(RECT* out)
{
    if (!m_document || m_document->m_currentPanel < 0)
        return FALSE;
    m_document->GetPanelBounds(out, m_document->m_currentPanel);
    return TRUE;
}

void CCardBackground::DrawPanel(int16_t panel, CRenderContext* context, BOOL asPaper)
{
    CPageBackground::DrawPanel(panel, context, asPaper);
    // The fold is drawn on panel 1 alone, after the base has painted the panel, because the white
    // paper would otherwise cover the line.
    if (panel != 1)
        return;
    RECT bounds;
    m_document->GetPanelBounds(&bounds, panel);
    RECT mapped = bounds, r;
    context->MapRectToDevice(mapped, TRUE);
    if (!CRenderContext::ClipRectToDevice(mapped, r))
        return;
    HDC dc = context->m_hDC;
    SavedDC keep(dc);
    HPEN pen = ::CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    ::SelectObject(dc, pen);
    // The inside of a card folds across its longer side.
    if (bounds.right - bounds.left > bounds.bottom - bounds.top) {
        // The line keeps one pixel off the border at its start, and LineTo leaves out its end
        // point, so the black border stays whole.
        const int x = (r.left + r.right) / 2;
        ::MoveToEx(dc, x, r.top + 1, nullptr);
        ::LineTo(dc, x, r.bottom - 1);
    } else {
        const int y = (r.top + r.bottom) / 2;
        ::MoveToEx(dc, r.left + 1, y, nullptr);
        ::LineTo(dc, r.right - 1, y);
    }
    ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    ::DeleteObject(pen);
}

// ---- banners ----

BOOL CBannerBackground::GetPaperRect(RECT* out)
{
    if (!CPageBackground::GetPaperRect(out))
        return FALSE;
    // Across the paper: the sheet's margins turn with it, and it is as long as the banner
    // (the margins at its far ends taken as those at its near ends).
    RECT page;
    m_document->GetPageBounds(&page);
    // The sheet is measured from the page's corner, so a margin shows as a negative left or top.
    // With a left of -450 and a top of -300, a page of 30000 by 14400 gives the sheet (-300, -450,
    // 30300, 14850). A side that is not negative counts as no margin.
    const LONG along = std::max<LONG>(-out->top, 0), across = std::max<LONG>(-out->left, 0);
    *out = RECT{-along, -across, page.right + along, page.bottom + across};
    return TRUE;
}

// ---- brochures ----

std::vector<LONG> CBrochureBackground::FoldPlaces(const RECT& sheet, int16_t variant, BOOL landscape)
{
    std::vector<LONG> places;
    const LONG low = landscape ? sheet.left : sheet.top, high = landscape ? sheet.right : sheet.bottom;
    // Each place is worked out from the start of the sheet, multiplying in 64 bits before
    // dividing, so rounding does not add up from fold to fold. A side of 100 in 3 panels folds at
    // 33 and 66; a variant of 1 or less has no fold.
    for (int16_t i = 1; i < variant; ++i)
        places.push_back(low + static_cast<LONG>(int64_t{high - low} * i / variant));
    return places;
}

void CBrochureBackground::Draw(CRenderContext* context, const RECT* device)
{
    // The sheet comes first because its white fill would hide the guides, which are therefore also
    // drawn after the second call of the hooks.
    CPageBackground::Draw(context, device);
    RECT sheet;
    if (!context->m_hDC || !m_document || !GetPaperRect(&sheet))
        return;
    RECT area{};
    if (device)
        area = *device;
    else
        ::GetClipBox(context->m_hDC, &area);
    const BOOL landscape = m_document->GetPrinterIndex() == 1;
    RECT mapped = sheet;
    context->MapRectToDevice(mapped, TRUE);
    HDC dc = context->m_hDC;
    SavedDC keep(dc);
    HPEN pen = ::CreatePen(PS_DOT, 1, kFoldGuide);
    ::SelectObject(dc, pen);
    for (LONG place : FoldPlaces(sheet, m_document->GetProjectInfo().m_variant, landscape)) {
        RECT line = landscape ? RECT{place, sheet.top, place, sheet.bottom} : RECT{sheet.left, place, sheet.right, place};
        // A fold maps to a rectangle without thickness. It is widened to one pixel for the test
        // that follows, because IntersectRect finds nothing in an empty rectangle.
        context->MapRectToDevice(line, FALSE);
        // Only inside the area being drawn.
        RECT drawn = landscape ? RECT{line.left, mapped.top, line.left + 1, mapped.bottom}
                               : RECT{mapped.left, line.top, mapped.right, line.top + 1};
        RECT inside;
        if (!::IntersectRect(&inside, &drawn, &area))
            continue;
        ::MoveToEx(dc, inside.left, inside.top, nullptr);
        ::LineTo(dc, landscape ? inside.left : inside.right, landscape ? inside.bottom : inside.top);
    }
    ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    ::DeleteObject(pen);
}
