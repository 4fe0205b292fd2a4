/*
 * Queues the drawing requests of preview pages and works them off in steps that input can
 * interrupt. OnUpdate adds a request, and DrawPending takes requests from the front, lends the
 * shared printing context this window's DC and lets the document view draw the page through it. A
 * finished request leaves the queue, while an interrupted one stays at the front with its saved
 * state. StartPrintPreview opens the preview with this view class.
 */
#include "view/printing/previewview.h"

#include "pageobjects/pageobject.h"
#include "platform/user/winuser.h"
#include "storage/geometry.h"
#include "view/core/orvview.h"
#include "view/palette/apppalette.h"

#include <algorithm>

namespace {

// One background drawing of a preview at a time: the printing context is the program's.
BOOL g_previewDrawing = FALSE;

}  // namespace

IMPLEMENT_DYNCREATE(COrvPreviewView, CPreviewView)

COrvPreviewView::~COrvPreviewView()
{
    while (!m_pending.empty())
        RemoveHead();
}

// The saved drawing state is released here by hand, so requests must leave the queue through this
// method or be released the same way, as OnUpdate does.
void COrvPreviewView::RemoveHead()
{
    Request& head = m_pending.front();
    DeleteRenderResult(head.drawing.m_saved);
    m_pending.pop_front();
}

void COrvPreviewView::OnUpdate(CView*, LPARAM hint, CObject* pHint)
{
    auto* asked = dynamic_cast<CPreviewDrawRequest*>(pHint);
    if (hint != 6 || !asked)
        return;
    // The page was just painted white where the preview shows it: an earlier request for the
    // same place starts again from the beginning.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        RECT overlap;
        if (::IntersectRect(&overlap, &it->mapping.clientRect, &asked->mapping.clientRect)) {
            DeleteRenderResult(it->drawing.m_saved);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    Request request;
    request.source = asked->source;
    request.page = asked->page;
    request.mapping = asked->mapping;
    // The new request covers its whole source area and goes to the back, so pages are drawn in the
    // order they were asked for.
    request.drawing.m_area = asked->source;
    request.drawing.m_fullRefresh = TRUE;
    m_pending.push_back(request);
}

BOOL COrvPreviewView::DrawPending()
{
    // The flag turns away a nested call, which would otherwise borrow the printing context while
    // its fields are already replaced.
    if (g_previewDrawing || m_pending.empty())
        return FALSE;
    auto* printView = dynamic_cast<COrvView*>(PrintView());
    CWnd* frame = GetParentFrame();
    // With no view to draw or no window to draw in, the requests are dropped rather than kept, and
    // FALSE reports that no work is left.
    if (!printView || !::IsWindow(m_hWnd) || ::IsIconic(m_hWnd) || (frame && ::IsIconic(frame->GetSafeHwnd()))) {
        while (!m_pending.empty())
            RemoveHead();
        return FALSE;
    }
    g_previewDrawing = TRUE;
    CRenderContext& rc = GetPrintContext();
    const HDC oldDC = rc.m_hDC;
    const HRGN oldRegion = rc.m_hClipRgn;
    const HWND oldWindow = rc.m_hWnd;
    const RenderAbortProc oldAbort = rc.m_abortProc;
    void* const oldData = rc.m_abortData;
    HDC dc = ::GetDC(m_hWnd);
    rc.m_hDC = dc;
    rc.m_hWnd = m_hWnd;
    BOOL result = FALSE;
    RECT box{};
    // Only the return value matters here. When no part of the window can be drawn on, the queue
    // stays as it is and TRUE reports the work still waiting.
    if (!dc || ::GetClipBox(dc, &box) == NULLREGION) {
        result = TRUE;
    } else {
        HPALETTE oldPalette = nullptr;
        if (CPalette* palette = GetAppPalette()) {
            oldPalette = ::SelectPalette(dc, *palette, TRUE);
            ::RealizePalette(dc);
        }
        rc.SetAbortCallback(ViewRedrawAbort, &rc);
        while (!m_pending.empty()) {
            Request& head = m_pending.front();
            head.mapping.ApplyTo(rc);
            RECT area{}, device{};
            BOOL visible = IntersectRect32(area, head.source, rc.m_docClipRect);
            if (visible) {
                RECT mapped = area;
                rc.MapRectToDevice(mapped, TRUE);
                visible = CRenderContext::ClipRectToDevice(mapped, device) && !::IsRectEmpty(&device);
            }
            if (visible) {
                // Only the page itself: the preview's grey around it stays.
                ::IntersectRect(&device, &device, &head.mapping.clientRect);
                HRGN region = ::CreateRectRgnIndirect(&device);
                const int kind = ::SelectClipRgn(dc, region);
                if (kind == NULLREGION || kind == ERROR) {
                    ::SelectClipRgn(dc, nullptr);
                    ::DeleteObject(region);
                    result = TRUE;
                    break;
                }
                // The context holds this region during the drawing, so it is deleted only after
                // m_hClipRgn has been put back.
                rc.m_hClipRgn = region;
                rc.m_docClipRect = area;
                // Hatched fills start their lines at the page's corner, as on the printer,
                // wherever the page lies in the window.
                const DWORD oldBrushOrigin =
                    ::SetBrushOrg(dc, head.mapping.deviceOffsetX, head.mapping.deviceOffsetY);
                // OnDraw has no parameter for the request's state, so it is passed through this
                // shared record, which also brings back whether the drawing was interrupted.
                CPreviewDrawing& current = CurrentPreviewDrawing();
                current = CPreviewDrawing{&head.drawing, FALSE};
                // The value returned is passed to GotoPrintPage again after the drawing, to bring
                // back the page the document view was on.
                const UINT shown = printView->GotoPrintPage(head.page);
                CDC wrapper;
                wrapper.Attach(dc);
                wrapper.m_bPrinting = TRUE;
                printView->OnDraw(&wrapper);
                // Without the detach, the wrapper's destructor would delete a DC that is still in
                // use and is released further down.
                wrapper.Detach();
                printView->GotoPrintPage(shown);
                ::SetBrushOrg(dc, static_cast<SHORT>(LOWORD(oldBrushOrigin)), static_cast<SHORT>(HIWORD(oldBrushOrigin)));
                // Read before the next line resets the shared record.
                const BOOL interrupted = current.interrupted;
                current = CPreviewDrawing{};
                ::SelectClipRgn(dc, nullptr);
                rc.m_hClipRgn = oldRegion;
                ::DeleteObject(region);
                if (interrupted) {
                    // Drawn on from where it stopped at the next step.
                    result = TRUE;
                    break;
                }
            }
            RemoveHead();
        }
        rc.SetAbortCallback(oldAbort, oldData);
        if (oldPalette)
            ::SelectPalette(dc, oldPalette, TRUE);
    }
    if (dc)
        ::ReleaseDC(m_hWnd, dc);
    // The borrowed fields go back before the flag is cleared, so the next call saves the real
    // values and not this window's.
    rc.m_hDC = oldDC;
    rc.m_hClipRgn = oldRegion;
    rc.m_hWnd = oldWindow;
    g_previewDrawing = FALSE;
    return result;
}

BOOL StartPrintPreview(COrvView* view)
{
    if (!view || !view->GetProjectDocument())
        return FALSE;
    // The state must live on the heap, because the preview outlasts this call. After a successful
    // start the framework deletes it when the preview ends, so it is deleted here only on failure.
    auto* state = new CPrintPreviewState;
    if (!view->DoPrintPreview(view->GetPrintPromptId(), view, RUNTIME_CLASS(COrvPreviewView), state)) {
        AfxMessageBox(AFX_IDP_COMMAND_FAILURE);
        delete state;
        return FALSE;
    }
    return TRUE;
}
