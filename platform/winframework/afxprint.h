// Printing a view and previewing it. The print loop asks the view for its pages
// (OnPreparePrinting, normally through the print dialog), then for each page prepares
// the printer context, starts the page and lets the view print it. The preview draws the
// same pages into a preview context: the printer's context answers the measurements,
// the screen takes the output, scaled so a whole page fits the preview window.
#pragma once

#include "platform/winframework/afxdlgs.h"
#include "platform/winframework/afxdoc.h"

#include <memory>
#include <vector>

inline constexpr UINT AFX_ID_PREVIEW_CLOSE = 0xE300, AFX_ID_PREVIEW_NUMPAGE = 0xE301,
                      AFX_ID_PREVIEW_NEXT = 0xE302, AFX_ID_PREVIEW_PREV = 0xE303, AFX_ID_PREVIEW_PRINT = 0xE304,
                      AFX_ID_PREVIEW_ZOOMIN = 0xE305, AFX_ID_PREVIEW_ZOOMOUT = 0xE306;
// The preview's magnifier over its pages (the framework's resources).
inline constexpr UINT AFX_IDC_MAGNIFY = 30985;
HCURSOR AfxGetMagnifyCursor();

// The preview's bar: a dialog template of the application's, or the framework's own.
inline constexpr UINT AFX_IDD_PREVIEW_TOOLBAR = 0x7801;

// What a frame changed for a preview, to be undone when it ends. Windows by handle: the
// frame may be on its way out, its children going first.
struct CPrintPreviewState {
    std::vector<HWND> hiddenBars;
    HWND previewBar;
    // The bar's template; one the resources lack gives the framework's own bar.
    UINT nIDPreviewBar = AFX_IDD_PREVIEW_TOOLBAR;
};

class CPrintInfo {
public:
    CPrintInfo();
    ~CPrintInfo();
    CPrintInfo(const CPrintInfo&) = delete;
    CPrintInfo& operator=(const CPrintInfo&) = delete;

    void SetMinPage(UINT n) { m_pPD->m_pd.nMinPage = static_cast<WORD>(n); }
    void SetMaxPage(UINT n) { m_pPD->m_pd.nMaxPage = static_cast<WORD>(n); }
    UINT GetMinPage() const { return m_pPD->m_pd.nMinPage; }
    UINT GetMaxPage() const { return m_pPD->m_pd.nMaxPage; }
    // The pages chosen in the dialog (all pages when no range was chosen).
    UINT GetFromPage() const;
    UINT GetToPage() const;

    CPrintDialog* m_pPD;
    BOOL m_bDirect = FALSE;   // no dialog: the default printer
    BOOL m_bPreview = FALSE;  // the pages go to the preview
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = 1;
    UINT m_nNumPreviewPages = 1;
    CString m_strPageDesc;
    RECT m_rectDraw{0, 0, 0, 0};  // the page's printable area, logical units
    // A file the document goes to instead of the printer (empty: the printer's way).
    CString m_strOutputFile;
};

// Measures with the attribute context (the printer) and draws into the output context
// (the screen) at scale: the output's mapping follows the attribute's, shrunk by
// m_nScaleNum / m_nScaleDen and shifted to m_ptOrigin.
class CPreviewDC : public CDC {
public:
    void SetScale(int num, int den, POINT origin);
    void SetAttribDC(HDC hdc) override;
    void SetOutputDC(HDC hdc) override;
    int SetMapMode(int mode) override;
    DWORD SetViewportOrg(int x, int y) override;
    DWORD OffsetViewportOrg(int dx, int dy) override;
    DWORD SetViewportExt(int x, int y) override;
    DWORD ScaleViewportExt(int xn, int xd, int yn, int yd) override;
    DWORD SetWindowOrg(int x, int y) override;
    DWORD OffsetWindowOrg(int dx, int dy) override;
    DWORD SetWindowExt(int x, int y) override;
    DWORD ScaleWindowExt(int xn, int xd, int yn, int yd) override;

    int m_nScaleNum = 1, m_nScaleDen = 1;
    POINT m_ptOrigin{0, 0};

private:
    void MirrorMapping();
};

// The view that shows the pages of another view in its frame while the preview lasts.
// Zoomed out the pages fit the window; the two steps in show one page larger (the last at
// its printed size on the screen), scrolled by the bars and the arrow keys.
class CPreviewView : public CScrollView {
    DECLARE_DYNCREATE(CPreviewView)
public:
    enum ZoomState { ZOOM_OUT, ZOOM_MIDDLE, ZOOM_IN };
    ~CPreviewView() override;
    // Takes the view's place in its frame, and on success the state (null: a state of its
    // own); FALSE (nothing changed) when no printer context can be made or the view has
    // no pages.
    BOOL SetPrintView(CView* printView, CPrintPreviewState* state = nullptr);
    void OnDraw(CDC* dc) override;
    void SetCurrentPage(UINT page);
    UINT GetCurrentPage() const { return m_pPreviewInfo ? m_pPreviewInfo->m_nCurPage : 0; }
    // The rectangle of the index-th page shown (one or two, side by side).
    RECT GetPageRect(UINT index = 0) const;
    // How many pages show: two when asked for (Two Page) and the current one is not the last.
    UINT PagesShown() const;
    // Ends the preview: the printing view comes back.
    void ClosePreview();
    ZoomState GetZoomState() const { return m_nZoomState; }
    // Zooms to the state keeping the client point `at` over the same place of the page.
    void SetZoomState(ZoomState state, POINT at);
    // The page's width on the screen at a zoom state, in pixels.
    int PageWidthAt(ZoomState state) const;
    // Client points and printer pixels of the index-th page shown.
    POINT ClientToPage(POINT client, UINT index = 0) const;
    POINT PageToClient(POINT page, UINT index = 0) const;

protected:
    void OnPreviewClose() { ClosePreview(); }
    void OnNextPage()
    {
        SetCurrentPage(GetCurrentPage() + 1);
        TakeFocusBack();
    }
    void OnPrevPage()
    {
        SetCurrentPage(GetCurrentPage() - 1);
        TakeFocusBack();
    }
    // After a button of the preview's bar: the keys (Page Down, Escape) are the preview's again.
    void TakeFocusBack()
    {
        if (m_hWnd && ::GetFocus() != m_hWnd)
            ::SetFocus(m_hWnd);
    }
    void OnPreviewPrint();
    void OnUpdateNextPage(CCmdUI* ui);
    void OnUpdatePrevPage(CCmdUI* ui);
    // One page or two (the button's text says which comes next).
    void OnNumPageChange();
    void OnUpdateNumPageChange(CCmdUI* ui);
    void OnZoomIn();
    void OnZoomOut();
    void OnUpdateZoomIn(CCmdUI* ui);
    void OnUpdateZoomOut(CCmdUI* ui);
    void DrawPage(CDC* dc, const RECT& page);
    // The last page of a view that set no length, asked of its page preparation.
    void FindLastPage(CDC* attrib);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    // A click on a page zooms in one step towards it; fully zoomed in, out again.
    void OnLButtonDown(UINT flags, CPoint point);
    void OnSize(UINT type, int cx, int cy);
    // Over a page the magnifier: a click there zooms.
    BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    // The index of the page shown under the client point, or -1.
    int PageAt(POINT client) const;
    // The page's place: the window's own pixels, the scrolling already applied.
    void OnPrepareDC(CDC*, CPrintInfo* = nullptr) override {}
    // The scrolled size of a zoomed page (nothing to scroll zoomed out).
    void UpdateZoomSizes();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }

    CView* PrintView() const;

    CView* m_pPrintView = nullptr;
    HWND m_hPrintView;
    CPrintInfo* m_pPreviewInfo = nullptr;
    HDC m_hPrinterDC;
    CWnd* m_pOldActive = nullptr;
    // The frame that took the preview's bar (the top-level one) and what it changed.
    HWND m_hPreviewFrame;
    std::unique_ptr<CPrintPreviewState> m_pPreviewState;
    ZoomState m_nZoomState = ZOOM_OUT;
    // The page (or pages) shown, in the frame's message bar.
    void ShowPageDescription();

    DECLARE_MESSAGE_MAP()
};

// The print loop over a view's pages into a printer context; FALSE when printing could
// not start or a page failed (the message was shown).
BOOL AfxPrintView(CView* view, CPrintInfo& info, HDC printerDC);
// How many print loops have run, and whether the last one printed every page: tells a
// caller that sent a print command whether it printed.
UINT AfxPrintLoopCount(BOOL* lastSucceeded = nullptr);
