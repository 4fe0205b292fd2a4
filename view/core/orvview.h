// Threads: one thread only, the message loop's.
// The document view every project type shows in. Mouse, key and character messages fill the
// one event record and go to the installed handler (a tool); painting and the document's
// change hints only queue document areas, which the document's idle step has the view draw
// a piece at a time, stopping between objects as soon as input waits. The view maps document
// units to pixels through its rendering context by a zoom level (fixed steps, fit the page,
// its width or its height, a rectangle, a sixth of a decade in or out), centres a page
// smaller than the window and keeps a quarter inch of workspace beyond a larger one, and
// scrolls within those limits by the bars and the keys.
#pragma once

#include "app/document/orvdoc.h"
#include "pageobjects/rendercontext.h"
#include "pageobjects/shaperecord.h"
#include "platform/winframework/afxdoc.h"
#include "view/core/viewevent.h"
#include "view/gadgets/gadgetsource.h"
#include "view/redraw/updatelist.h"
#include "view/zoom/zoommath.h"

#include <memory>

class CPageBackground;

// The rulers along the view's top and left edges, made by the rulers' layer above the view
// (RegisterViewRulers); a view without them has none of this.
class CViewRulers {
public:
    virtual ~CViewRulers() = default;
    // Shows or hides the rulers by the program's rulers setting, placed along the edges.
    virtual void Show() = 0;
    // The top ruler's height (and the left one's width) while they are shown, else 0.
    virtual int Thickness() const = 0;
    // The view zoomed or scrolled: the rulers paint again.
    virtual void Refresh() = 0;
    // The document point rounded to the rulers' smallest ticks while snapping is on.
    virtual void Snap(POINT* point) const = 0;
};

class COrvView : public CView, public CBackgroundDrawing, public CGadgetSource {
    DECLARE_DYNCREATE(COrvView)
public:
    COrvView();
    ~COrvView() override;

    COrvDoc* GetProjectDocument() const { return dynamic_cast<COrvDoc*>(GetDocument()); }

    // ---- the framework's view ----
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* pHint) override;
    // Queues the painted area; the drawing happens in DrawPendingUpdates.
    void OnDraw(CDC* dc) override;

    // ---- print preview ----
    // A preview's pages: the project's, at the printer's orientation for the project.
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
    // In a preview the printing context follows the preview's screen side.
    void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
    // In a preview the page is mapped into the printing context and handed to the preview
    // view as a draw request (update hint 6), which draws it in the background.
    void OnPrint(CDC* dc, CPrintInfo* info) override;
    void OnEndPrinting(CDC* dc, CPrintInfo* info) override;
    // The pages printing and preview offer, and the page shown while one of them is drawn:
    // makes the 1-based page current and answers the page that was.
    virtual UINT GetPrintPageCount();
    virtual UINT GotoPrintPage(UINT page);
    // The preview bar's template: one page, or several with their page buttons.
    UINT GetPrintPromptId() { return GetPrintPageCount() == 1 ? 30867 : 349; }

    // ---- input ----
    static CViewEvent& Event();
    WORD DispatchEvent();
    WORD PostViewEvent(SHORT type, DWORD argument = 0);
    // The low word of the flags resets the mode; the flags travel as the notifications'
    // argument.
    void SetEventHandler(ViewEventHandler handler, DWORD flags);
    ViewEventHandler GetEventHandler() const { return m_pfnHandler; }
    static WORD DefaultEventHandler(CViewEvent* event, COrvView* view);
    // The zoom tool's handler, which Control+Space borrows (installed by the tools).
    static void SetZoomToolHandler(ViewEventHandler handler) { s_zoomTool = handler; }
    // The editing layer's select mode and drags (modes 1 and from 3 on), which hands what it
    // leaves to OnSelectEvent (the page keys and zoom characters).
    static void SetSelectHandler(ViewEventHandler handler) { s_selectHandler = handler; }
    static WORD OnSelectEvent(CViewEvent* event, COrvView* view);
    // What the view draws over each finished area (the selection marks), into the DC clipped to it.
    using OverlayProc = void (*)(COrvView* view, HDC dc);
    static void SetOverlayPainter(OverlayProc painter) { s_overlay = painter; }
    // The tools' commands: answers TRUE for a command it knows, doing it (ui null) or
    // setting its state.
    using ToolCommandProc = BOOL (*)(COrvView* view, UINT id, CCmdUI* ui);
    static void SetToolCommands(ToolCommandProc proc) { s_toolCommands = proc; }
    static ToolCommandProc GetToolCommands() { return s_toolCommands; }
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void SetViewCursor(HCURSOR cursor);
    // Event point in document units.
    POINT EventDocPoint(const CViewEvent* event) const;

    // ---- redrawing ----
    // Queues a document area (margins in pixels: left, top, right, bottom).
    void AddUpdateRect(const RECT& rect, WORD mode, CPageObject* object, const RECT* margins = nullptr);
    BOOL DrawPendingUpdates() override;
    void ForgetObject(CPageObject* object);
    const CUpdateList& GetUpdateList() const { return m_updates; }
    CUpdateList& GetUpdateList() { return m_updates; }
    // The client area less the rulers.
    void GetViewRect(RECT* out) const;

    // ---- zoom and scrolling ----
    void SetZoom(int level, BOOL force, const RECT* focus = nullptr);
    void ZoomCommand(int level);
    int GetZoomLevel() const { return m_zoomLevel; }
    double GetZoomFactor() const { return zoom::Ratio{m_rc.m_zoomNumerator, m_rc.m_zoomDenominator}.Value(); }
    BOOL CanZoomIn() const { return zoom::CanZoomIn({m_rc.m_zoomNumerator, m_rc.m_zoomDenominator}); }
    BOOL CanZoomOut() const { return zoom::CanZoomOut({m_rc.m_zoomNumerator, m_rc.m_zoomDenominator}); }
    // Flags: 1 may move the window contents, 2 centres the rectangle, 4 sets the thumbs.
    void ScrollToRect(const RECT& rect, WORD flags);
    void KeepRectVisible(const RECT& rect);
    // Bar 0 horizontal, 1 vertical; the scroll codes of the bars.
    void OnScrollBar(int bar, UINT code, int position);
    const RECT& GetVisibleRect() const { return m_rc.m_docClipRect; }
    BOOL IsHScrollShown() const { return m_hScrollShown; }
    BOOL IsVScrollShown() const { return m_vScrollShown; }
    CRenderContext& GetRenderContext() { return m_rc; }
    const CRenderContext& GetRenderContext() const { return m_rc; }

    // ---- the companions and the page ----
    virtual CPageBackground* CreatePageBackground();
    virtual BOOL IsPageEditable() { return TRUE; }
    // The part of the page the zoom fits and the scrolling keeps in reach: the whole page.
    virtual void GetPageExtent(RECT* out);
    virtual void SetCurrentPanel(int16_t, BOOL) {}
    CPageBackground* GetPageBackground() const { return m_pBackground; }

    // ---- the rulers and the wheel ----
    using RulerMaker = CViewRulers* (*)(COrvView* view);
    static void SetRulerMaker(RulerMaker maker) { s_rulerMaker = maker; }
    CViewRulers* GetRulers() const { return m_rulers; }
    // The document point snapped to the rulers (unchanged without them or snapping).
    void SnapPoint(POINT* point) const;
    // A notch scrolls three lines down or up, with Shift across, with Control zooms a step
    // around the pointer.
    BOOL OnMouseWheel(UINT flags, short delta, CPoint screen);

    // ---- the status row's gadgets ----
    BOOL HasGadget(UINT gadget) override;
    BOOL IsGadgetButtonEnabled(UINT gadget, UINT button) override;
    void OnGadgetButton(UINT gadget, UINT button) override;
    void GetGadgetText(UINT gadget, CString& text) override;

    // ---- text editing (view/text installs it) ----
    // The view's text editing: its context, caret and handler live in an object of the text
    // layer that the view owns; the calls below reach it through the hooks that layer sets.
    class CTextEditing {
    public:
        virtual ~CTextEditing() = default;
    };
    struct TextHooks {
        // Starts editing the text frame (at the point in document units, or none).
        BOOL (*begin)(COrvView* view, CPageObject* frame, const POINT* point) = nullptr;
        void (*end)(COrvView* view) = nullptr;
        BOOL (*active)(COrvView* view) = nullptr;
        // A press of the selection tool (the view's window takes no double clicks: the hook
        // tells a second press from one): TRUE when it opened a text frame.
        BOOL (*doubleClick)(CViewEvent* event, COrvView* view) = nullptr;
        // Around the drawing of the queue (FALSE before, TRUE after) and for the view's timers.
        void (*highlight)(COrvView* view, BOOL show) = nullptr;
        void (*timer)(COrvView* view, UINT id) = nullptr;
    };
    static void SetTextHooks(const TextHooks& hooks) { s_textHooks = hooks; }
    BOOL BeginTextEditing(CPageObject* frame, const POINT* point)
    {
        return s_textHooks.begin && s_textHooks.begin(this, frame, point);
    }
    void EndTextEditing()
    {
        if (s_textHooks.end)
            s_textHooks.end(this);
    }
    BOOL IsTextEditing() { return s_textHooks.active && s_textHooks.active(this); }
    std::unique_ptr<CTextEditing> m_textEditing;

    // Tool state kept in the view (the handlers' modes and drag anchor).
    SHORT m_mode = 0;
    BOOL m_tempZoom = FALSE;
    LONG m_anchorX = 0, m_anchorY = 0;
    BOOL m_keepTool = FALSE;
    WORD m_createKind = 0;
    WORD m_createNameId = 0;
    CPageObject* m_pCreating = nullptr;
    // The drawn-shape tool's shape: the shape gallery's pick (its entries are kept for the run).
    ShapeDescription m_currentShape;

protected:
    void OnMouse(SHORT type, UINT flags, CPoint point);
    void OnKey(SHORT type, UINT key, UINT repeat, UINT flags);
    void OnLButtonDown(UINT flags, CPoint point) { OnMouse(viewevent::kLeftDown, flags, point); }
    void OnLButtonUp(UINT flags, CPoint point) { OnMouse(viewevent::kLeftUp, flags, point); }
    void OnLButtonDblClk(UINT flags, CPoint point) { OnMouse(viewevent::kLeftDoubleClick, flags, point); }
    void OnRButtonDown(UINT flags, CPoint point) { OnMouse(viewevent::kRightDown, flags, point); }
    void OnRButtonUp(UINT flags, CPoint point) { OnMouse(viewevent::kRightUp, flags, point); }
    void OnRButtonDblClk(UINT flags, CPoint point) { OnMouse(viewevent::kRightDoubleClick, flags, point); }
    void OnMouseMove(UINT flags, CPoint point) { OnMouse(viewevent::kMouseMove, flags, point); }
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnKeyUp(UINT key, UINT repeat, UINT flags) { OnKey(viewevent::kKeyUp, key, repeat, flags); }
    void OnChar(UINT key, UINT repeat, UINT flags) { OnKey(viewevent::kChar, key, repeat, flags); }
    void OnHScroll(UINT code, UINT position, CWnd*) { OnScrollBar(0, code, static_cast<int16_t>(position)); }
    void OnVScroll(UINT code, UINT position, CWnd*) { OnScrollBar(1, code, static_cast<int16_t>(position)); }
    void OnSize(UINT type, int cx, int cy);
    void OnTimer(UINT id)
    {
        if (s_textHooks.timer)
            s_textHooks.timer(this, id);
    }
    BOOL OnEraseBkgnd(CDC* dc);
    void OnZoom25() { ZoomCommand(zoom::k25); }
    void OnZoom50() { ZoomCommand(zoom::k50); }
    void OnZoom100() { ZoomCommand(zoom::k100); }
    void OnZoom200() { ZoomCommand(zoom::k200); }
    void OnZoom400() { ZoomCommand(zoom::k400); }
    void OnZoomWhole() { ZoomCommand(zoom::kWholePage); }
    void OnZoomWidth() { ZoomCommand(zoom::kPageWidth); }
    void OnZoomHeight() { ZoomCommand(zoom::kPageHeight); }
    void OnZoomIn() { ZoomCommand(zoom::kIn); }
    void OnZoomOut() { ZoomCommand(zoom::kOut); }
    void OnUpdateZoomLevel(CCmdUI* ui);
    void OnUpdateZoomIn(CCmdUI* ui) { ui->Enable(CanZoomIn()); }
    void OnUpdateZoomOut(CCmdUI* ui) { ui->Enable(CanZoomOut()); }
    DECLARE_MESSAGE_MAP()

    void UpdateScrollBars(const SIZE& fit, const SIZE& page, BOOL allowH, BOOL allowV);
    SIZE ApplyZoomRatio(LONG numerator, LONG denominator, LONG pageWidth, LONG pageHeight);

    CRenderContext m_rc;
    LONG m_marginX = 0, m_marginY = 0;
    LONG m_minLeft = 0, m_minTop = 0, m_maxRight = 0, m_maxBottom = 0;
    RECT m_pageExtent{};
    CPageBackground* m_pBackground = nullptr;
    SHORT m_zoomLevel = -1;
    BOOL m_hScrollShown = FALSE, m_vScrollShown = FALSE;
    ViewEventHandler m_pfnHandler = nullptr;
    WORD m_redrawGuard = 0;
    CUpdateList m_updates;

    static ViewEventHandler s_zoomTool;
    static ToolCommandProc s_toolCommands;
    static TextHooks s_textHooks;
    static ViewEventHandler s_selectHandler;
    static OverlayProc s_overlay;
    static RulerMaker s_rulerMaker;
    CViewRulers* m_rulers = nullptr;
    int m_wheelRest = 0;  // a part of a notch left over
};

// The background drawing's stop test: input is waiting (what the user does not notice is
// pumped); the data is the drawing's context.
BOOL ViewRedrawAbort(void* data);

// The zoom menu's commands.
namespace viewcmd {
constexpr UINT kZoom25 = 32840, kZoom50 = 32836, kZoom100 = 32838, kZoom200 = 32837, kZoom400 = 32841,
               kZoomWhole = 32769, kZoomWidth = 32770, kZoomHeight = 32790, kZoomIn = 31419, kZoomOut = 31420;
}
