/*
 * Draws the current page fitted into the window, with a shadow and the outlines of its panels, and
 * serves the zoom and page gadgets. PageRect is the one source of the geometry: OnDraw places the
 * page by it and GetGadgetText shows its zoom, so the two agree. The zoom is not stored but worked
 * out from the window's size at each call. Page changes are passed to the document, and OnUpdate
 * repaints the whole view.
 */
#include "app/projectview.h"

#include "app/document/orvdoc.h"
#include "controls/status/statusgadgets.h"
#include "controls/status/statuspane.h"
#include "pageobjects/rendercontext.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kMargin = 16;       // pixels around the page
constexpr int kShadow = 4;        // the page's shadow
constexpr int kScreenDpi = 96;
constexpr LONG kUnitsPerInch = 1800;

}  // namespace

IMPLEMENT_DYNCREATE(CProjectView, CView)

BEGIN_MESSAGE_MAP(CProjectView, CView)
ON_WM_ERASEBKGND()
ON_UPDATE_COMMAND_UI_RANGE(ID_POSITION_PANE, ID_ANGLE_PANE, OnUpdateSelectionPane)
END_MESSAGE_MAP()

COrvDoc* CProjectView::GetProjectDocument() const { return dynamic_cast<COrvDoc*>(GetDocument()); }

RECT CProjectView::PageRect(WORD* numerator, WORD* denominator) const
{
    RECT client;
    GetClientRect(&client);
    RECT page{0, 0, 1, 1};
    if (COrvDoc* doc = GetProjectDocument())
        doc->GetPageBounds(&page);
    // At least 1, as both are divisors below. The sums are in 64 bits because a room of 1200
    // pixels times 1800 * 1000 is already past the 32-bit range.
    const int64_t pageWidth = std::max<LONG>(page.right, 1), pageHeight = std::max<LONG>(page.bottom, 1);
    const int64_t roomX = std::max<LONG>(client.right - 2 * kMargin - kShadow, 8);
    const int64_t roomY = std::max<LONG>(client.bottom - 2 * kMargin - kShadow, 8);
    // The page at 1:1 is page / 1800 * 96 pixels; the zoom fits it into the room, in
    // thousandths, never above 1:1.
    const int64_t fitX = roomX * kUnitsPerInch * 1000 / (pageWidth * kScreenDpi);
    const int64_t fitY = roomY * kUnitsPerInch * 1000 / (pageHeight * kScreenDpi);
    // A page of 15300 by 19800 units in an 800 by 600 window has a room of 764 by 564, so the fits
    // are 936 and 534; the smaller wins and the sheet becomes 435 by 563 pixels. The lower limit
    // of 1 keeps the zoom from reaching zero.
    const int64_t zoom = std::clamp<int64_t>(std::min(fitX, fitY), 1, 1000);
    if (numerator)
        *numerator = static_cast<WORD>(zoom);
    if (denominator)
        *denominator = 1000;
    const LONG width = static_cast<LONG>(pageWidth * kScreenDpi * zoom / (kUnitsPerInch * 1000));
    const LONG height = static_cast<LONG>(pageHeight * kScreenDpi * zoom / (kUnitsPerInch * 1000));
    // Centred, but kept at least the margin away from the left and top edges.
    const LONG left = std::max<LONG>((client.right - width) / 2, kMargin);
    const LONG top = std::max<LONG>((client.bottom - height) / 2, kMargin);
    return RECT{left, top, left + width, top + height};
}

void CProjectView::OnDraw(CDC* dc)
{
    RECT client;
    GetClientRect(&client);
    CBrush workspace(::GetSysColor(COLOR_APPWORKSPACE));
    dc->FillRect(&client, &workspace);
    COrvDoc* doc = GetProjectDocument();
    if (!doc)
        return;
    WORD numerator = 1, denominator = 1;
    const RECT sheet = PageRect(&numerator, &denominator);
    RECT shadow{sheet.left + kShadow, sheet.top + kShadow, sheet.right + kShadow, sheet.bottom + kShadow};
    CBrush grey(RGB(64, 64, 64));
    dc->FillRect(&shadow, &grey);
    CBrush white(RGB(255, 255, 255));
    dc->FillRect(&sheet, &white);

    CRenderContext rc;
    rc.m_hDC = dc->GetSafeHdc();
    rc.m_hWnd = m_hWnd;
    rc.m_resolutionX = rc.m_resolutionY = kScreenDpi;
    rc.SetZoom(numerator, denominator);
    rc.m_deviceOffsetX = static_cast<SHORT>(sheet.left);
    rc.m_deviceOffsetY = static_cast<SHORT>(sheet.top);
    rc.UpdateScaleFactors();
    rc.DetectRasterType(rc.m_hDC, FALSE);
    doc->GetPageBounds(&rc.m_docClipRect);
    rc.m_surfaceRect = sheet;
    CDrawRequest request;
    request.m_area = rc.m_docClipRect;
    request.m_backgroundState = 3;  // the sheet is painted already
    // Draw answers TRUE while it needs another pass; the limit of 64 ends the loop if it keeps
    // asking.
    for (int pass = 0; pass < 64 && doc->Draw(&rc, &request); ++pass) {
    }

    // The panels of a folded project, as the folds divide the sheet.
    const CProjectInfo& info = doc->GetProjectInfo();
    if (info.m_panelCount > 1) {
        CPen dotted(PS_DOT, 1, RGB(160, 160, 160));
        CPen* old = dc->SelectObject(&dotted);
        // With a hollow brush Rectangle draws the outline alone and leaves the page inside it
        // visible.
        HGDIOBJ hollow = ::SelectObject(dc->GetSafeHdc(), ::GetStockObject(HOLLOW_BRUSH));
        for (int16_t i = 0; i < info.m_panelCount; ++i) {
            // Panels on other pages of the project are left out.
            if (doc->GetProjectInfo().Panel(i)->Page() != doc->GetCurrentPageIndex())
                continue;
            RECT panel;
            doc->GetPanelBounds(&panel, i);
            rc.MapRectToDevice(panel, TRUE);
            dc->Rectangle(&panel);
        }
        ::SelectObject(dc->GetSafeHdc(), hollow);
        // The old pen goes back before dotted is destroyed, as GDI does not delete a pen that is
        // still selected.
        dc->SelectObject(old);
    }
}

// No erasing is asked for, since OnDraw fills the whole client area itself.
void CProjectView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(FALSE); }

BOOL CProjectView::HasGadget(UINT gadget)
{
    if (gadget == ID_ZOOM_GADGET)
        return TRUE;
    COrvDoc* doc = GetProjectDocument();
    return gadget == ID_PAGE_GADGET && doc && doc->GetPageCount() > 1;
}

BOOL CProjectView::IsGadgetButtonEnabled(UINT gadget, UINT button)
{
    if (!HasGadget(gadget))
        return FALSE;
    if (button == ID_GADGET_LABEL)
        return TRUE;
    COrvDoc* doc = GetProjectDocument();
    // The label was answered above, so anything but the left button is taken as the one for the
    // next page.
    if (gadget == ID_PAGE_GADGET && doc)
        return button == ID_GADGET_LEFT ? doc->CanGoToPreviousPage() : doc->CanGoToNextPage();
    // The page is drawn to fit the window: there is no zooming in or out of it yet.
    return FALSE;
}

void CProjectView::OnGadgetButton(UINT gadget, UINT button)
{
    COrvDoc* doc = GetProjectDocument();
    // The label passes this test as enabled, but neither branch below acts on it.
    if (gadget != ID_PAGE_GADGET || !doc || !IsGadgetButtonEnabled(gadget, button))
        return;
    if (button == ID_GADGET_LEFT)
        doc->GoToPreviousPage();
    else if (button == ID_GADGET_RIGHT)
        doc->GoToNextPage();
}

void CProjectView::GetGadgetText(UINT gadget, CString& text)
{
    char buffer[40] = "";
    if (gadget == ID_ZOOM_GADGET) {
        WORD numerator = 1, denominator = 1;
        PageRect(&numerator, &denominator);
        // The fraction is cut off: a zoom of 534 thousandths shows as "53%".
        std::snprintf(buffer, sizeof buffer, "%d%%", static_cast<int>(numerator * 100.0 / denominator));
    } else if (COrvDoc* doc = GetProjectDocument(); gadget == ID_PAGE_GADGET && doc && doc->GetPageCount() > 1) {
        // Page indexes count from 0, the text from 1. For a project of one page the text stays
        // empty.
        std::snprintf(buffer, sizeof buffer, "Page %ld of %ld", static_cast<long>(doc->GetCurrentPageIndex() + 1),
                      static_cast<long>(doc->GetPageCount()));
    }
    text = buffer;
}
