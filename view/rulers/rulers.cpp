/*
 * Draws the two rulers and the corner of a view, and handles their menu commands, settings and
 * snapping. RegisterViewRulers hands MakeRulers and RulerCommands to COrvView; MakeRulers builds a
 * CRulerSet that owns the three CRulerWnd windows of a view. Painting picks a label interval and
 * tick step from the current zoom and stores the step for snapping. On idle, UpdateMarkers works
 * out where the pointer or dragged object stands and inverts only the marker lines that changed,
 * so m_markers has to match what is on the screen. The shown and snap settings are shared by all
 * views.
 */
#include "view/rulers/rulers.h"

#include "pageobjects/pageobject.h"
#include "view/selection/selection.h"
#include "winkit/settings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Label intervals, finest first: 1, 2, 4, 8, 12, 24 and 48 inches.
constexpr LONG kIntervals[] = {1800, 3600, 7200, 14400, 21600, 43200, 86400};
// Used as both interval and step, so that each tick then carries a label.
constexpr LONG kFallbackInterval = 172800;  // 96 inches
constexpr LONG kInch = 1800;

// The rulers' context menu (the object menus keep the view's menu 118).
constexpr UINT kViewPopupMenu = 800;
constexpr int kRulerSubmenu = 0;

struct RulerSettings {
    bool read = false;
    BOOL shown = TRUE;
    BOOL snap = FALSE;
};

RulerSettings& Settings()
{
    static RulerSettings settings;
    // Read once, on first use. The flag is set before the service is asked, so without a service
    // the defaults hold until a setter changes them.
    if (!settings.read) {
        settings.read = true;
        if (const CSettingsService* service = GetSettingsService()) {
            settings.shown = service->GetInt("Configuration", "ShowRulers", 1) != 0;
            settings.snap = service->GetInt("Configuration", "SnapToRulers", 0) != 0;
        }
    }
    return settings;
}

HFONT MakeRulerFont(bool turned)
{
    LOGFONT lf{};
    lf.lfHeight = -9;
    lf.lfWeight = 400;
    lf.lfPitchAndFamily = 0x22;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
    // 900 tenths of a degree: the text runs upwards.
    if (turned)
        lf.lfEscapement = lf.lfOrientation = 900;
    return ::CreateFontIndirect(&lf);
}

// Lines and fills by position along the ruler and across it, so that one drawing serves the
// top ruler (along = x) and the left one (along = y).
class RulerPainter {
public:
    RulerPainter(HDC dc, bool vertical) : m_dc(dc), m_vertical(vertical) {}
    POINT At(int along, int across) const { return m_vertical ? POINT{across, along} : POINT{along, across}; }
    // Along the ruler at a row across, from a to b inclusive.
    void Along(HGDIOBJ pen, int across, int a, int b) const
    {
        if (b < a)
            return;
        ::SelectObject(m_dc, pen);
        // LineTo leaves out its end point, so it goes to b + 1 to include b.
        const POINT p = At(a, across), q = At(b + 1, across);
        ::MoveToEx(m_dc, p.x, p.y, nullptr);
        ::LineTo(m_dc, q.x, q.y);
    }
    // Across the ruler at a position along, from row a to row b inclusive.
    void Across(HGDIOBJ pen, int along, int a, int b) const
    {
        if (b < a)
            return;
        ::SelectObject(m_dc, pen);
        const POINT p = At(along, a), q = At(along, b + 1);
        ::MoveToEx(m_dc, p.x, p.y, nullptr);
        ::LineTo(m_dc, q.x, q.y);
    }
    // Positions a to b along and rows c to d across, inclusive.
    void Fill(HBRUSH brush, int a, int b, int c, int d) const
    {
        if (b < a || d < c)
            return;
        const POINT p = At(a, c), q = At(b, d);
        // FillRect leaves out the right and bottom edges, hence the + 1.
        const RECT r{std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x) + 1, std::max(p.y, q.y) + 1};
        ::FillRect(m_dc, &r, brush);
    }

private:
    HDC m_dc;
    bool m_vertical;
};

// Made for one paint and deleted at its end; black is a stock object and is not deleted. OnPaint
// selects the old pen again first, since a pen still selected in a device context must not be
// deleted.
struct RulerTools {
    HBRUSH face = ::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
    HBRUSH window = ::CreateSolidBrush(::GetSysColor(COLOR_WINDOW));
    HPEN highlight = ::CreatePen(PS_SOLID, 0, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    HPEN shadow = ::CreatePen(PS_SOLID, 0, ::GetSysColor(COLOR_BTNSHADOW));
    HPEN facePen = ::CreatePen(PS_SOLID, 0, ::GetSysColor(COLOR_BTNFACE));
    HGDIOBJ black = ::GetStockObject(BLACK_PEN);
    ~RulerTools()
    {
        ::DeleteObject(face);
        ::DeleteObject(window);
        ::DeleteObject(highlight);
        ::DeleteObject(shadow);
        ::DeleteObject(facePen);
    }
};

// The three windows of one view.
class CRulerSet : public CViewRulers {
public:
    explicit CRulerSet(COrvView* view)
    {
        for (int kind = 0; kind < 3; ++kind)
            m_windows[kind] = std::make_unique<CRulerWnd>(view, static_cast<CRulerWnd::Kind>(kind));
    }
    BOOL Create()
    {
        // In the order of CRulerWnd::Kind, by which m_windows is indexed too.
        static constexpr UINT kIds[3] = {kHorizontalRulerId, kVerticalRulerId, kRulerCornerId};
        for (int kind = 0; kind < 3; ++kind)
            if (!m_windows[kind]->Create(kIds[kind]))
                return FALSE;
        return TRUE;
    }
    void Show() override
    {
        const BOOL shown = RulersShown();
        for (auto& w : m_windows) {
            if (shown)
                w->Reposition();
            w->ShowWindow(shown ? SW_SHOW : SW_HIDE);
        }
    }
    int Thickness() const override { return RulersShown() ? CRulerWnd::Thickness() : 0; }
    void Refresh() override
    {
        if (RulersShown())
            for (auto& w : m_windows)
                w->Invalidate(TRUE);
    }
    // The step comes from the ruler windows, where OnPaint keeps the one it last drew, so a point
    // snaps at the fineness of the ticks on screen. Without visible rulers the point is left
    // alone.
    void Snap(POINT* point) const override
    {
        if (!RulersShown() || !SnapToRulersOn())
            return;
        point->x = SnapToGrid(point->x, m_windows[CRulerWnd::kHorizontal]->GetGridStep());
        point->y = SnapToGrid(point->y, m_windows[CRulerWnd::kVertical]->GetGridStep());
    }
    CRulerWnd* Window(CRulerWnd::Kind kind) const { return m_windows[kind].get(); }

private:
    std::array<std::unique_ptr<CRulerWnd>, 3> m_windows;
};

// The caller takes over the set returned; if one window fails, the whole set is destroyed again.
CViewRulers* MakeRulers(COrvView* view)
{
    auto rulers = std::make_unique<CRulerSet>(view);
    if (!rulers->Create())
        return nullptr;  // the view goes on without rulers
    return rulers.release();
}

// Every view of every open project applies its zoom again, now with or without rulers.
void UpdateEveryView(COrvView* view)
{
    if (CDocument* doc = view->GetDocument())
        doc->UpdateAllViews(nullptr, 5, nullptr);
}

// With ui set, it only sets the state of the menu item; with null it carries the command out. TRUE
// means the id is the rulers' own, and RulerCommands then passes it to nobody else.
BOOL RulerCommand(COrvView* view, UINT id, CCmdUI* ui)
{
    switch (id) {
    case rulercmd::kShowRulers:
        if (ui) {
            ui->Enable(TRUE);
            ui->SetCheck(RulersShown());
        } else {
            SetRulersShown(!RulersShown());
            UpdateEveryView(view);
        }
        return TRUE;
    // Without rulers the item is disabled and the command does nothing, but the id still counts as
    // handled.
    case rulercmd::kSnapToRulers:
        if (ui) {
            ui->Enable(RulersShown());
            ui->SetCheck(SnapToRulersOn());
        } else if (RulersShown()) {
            SetSnapToRulers(!SnapToRulersOn());
        }
        return TRUE;
    // The rulers' window ids double as command ids: OnRButtonDown sends them to the view as
    // WM_COMMAND.
    case kHorizontalRulerId:
    case kVerticalRulerId:
    case kRulerCornerId:
        if (!ui) {
            // A right click on a ruler: the rulers' menu at the pointer.
            if (HMENU menu = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(kViewPopupMenu))) {
                POINT at{};
                ::GetCursorPos(&at);
                CWnd* owner = AfxGetMainWnd();
                if (HMENU sub = ::GetSubMenu(menu, kRulerSubmenu))
                    ::TrackPopupMenu(sub, TPM_RIGHTBUTTON, at.x, at.y, 0,
                                     owner ? owner->GetSafeHwnd() : view->GetSafeHwnd(), nullptr);
                ::DestroyMenu(menu);
            }
        }
        return TRUE;
    default:
        return FALSE;
    }
}


// The commands of the layers below, which these come before.
COrvView::ToolCommandProc g_next = nullptr;

BOOL RulerCommands(COrvView* view, UINT id, CCmdUI* ui)
{
    if (RulerCommand(view, id, ui))
        return TRUE;
    return g_next ? g_next(view, id, ui) : FALSE;
}

}  // namespace

BOOL RulersShown() { return Settings().shown; }
BOOL SnapToRulersOn() { return Settings().snap; }

void SetRulersShown(BOOL shown)
{
    Settings().shown = shown != 0;
    if (const CSettingsService* service = GetSettingsService())
        service->WriteInt("Configuration", "ShowRulers", shown ? 1 : 0);
}

void SetSnapToRulers(BOOL on)
{
    Settings().snap = on != 0;
    if (const CSettingsService* service = GetSettingsService())
        service->WriteInt("Configuration", "SnapToRulers", on ? 1 : 0);
}

// The finest of an eighth, a quarter or half of the interval that is longer than pixelSpan, so
// ticks do not crowd. With interval 1800 and span 300, 225 is too short and 450 is returned; 0
// means that even half is too short.
LONG GetRulerTickStep(LONG pixelSpan, LONG interval)
{
    if (pixelSpan < interval / 8)
        return interval / 8;
    if (pixelSpan < interval / 4)
        return interval / 4;
    if (pixelSpan < interval / 2)
        return interval / 2;
    return 0;
}

// Takes the finest interval that yields a step. A span of 1000 fails at 1800, whose half is 900,
// and gives interval 3600 with step 1800.
void ChooseRulerSteps(LONG pixelSpan, LONG* interval, LONG* step)
{
    for (LONG b : kIntervals)
        if (const LONG s = GetRulerTickStep(pixelSpan, b)) {
            *interval = b;
            *step = s;
            return;
        }
    *interval = *step = kFallbackInterval;
}

LONG SnapToGrid(LONG v, LONG step)
{
    if (step <= 0)
        return v;
    // floor((v + step / 2) / step) * step: a point on a grid line below 0 stays there.
    const int64_t w = int64_t(v) + step / 2;
    // Division truncates towards 0, so a negative sum with a remainder needs one less. For v =
    // -700 and step 450 the sum is -475, q goes from -1 to -2 and the result is -900.
    int64_t q = w / step;
    if (w % step != 0 && w < 0)
        --q;
    return static_cast<LONG>(q * step);
}

HFONT GetRulerFont()
{
    // Made on first use and kept for the run, as every ruler of every view shares it.
    static HFONT font = MakeRulerFont(false);
    return font;
}

HFONT GetVerticalRulerFont()
{
    static HFONT font = MakeRulerFont(true);
    return font;
}

// ---- the window ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CRulerWnd, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

BOOL CRulerWnd::Create(UINT id)
{
    // Created hidden and without size; Show places and shows it later.
    return CWnd::Create(nullptr, "Ruler", WS_CHILD | WS_CLIPSIBLINGS, RECT{}, m_pView, id);
}

int CRulerWnd::Thickness()
{
    // Measured once, with the horizontal font, so the three windows agree; if there is no screen
    // device context it is 11.
    static int thickness = [] {
        TEXTMETRIC tm{};
        if (HDC screen = ::GetDC(HWND())) {
            HGDIOBJ old = ::SelectObject(screen, GetRulerFont());
            ::GetTextMetrics(screen, &tm);
            ::SelectObject(screen, old);
            ::ReleaseDC(HWND(), screen);
        }
        return static_cast<int>(tm.tmHeight) + 11;
    }();
    return thickness;
}

void CRulerWnd::Reposition()
{
    RECT client;
    ::GetClientRect(m_pView->GetSafeHwnd(), &client);
    const int t = Thickness();
    RECT r = client;
    // The corner takes the first t pixels both ways and the rulers start after it, so the three do
    // not overlap. In a view narrower than t the width would be negative, which is cut to 0 below.
    switch (m_nKind) {
    case kHorizontal: r = RECT{client.left + t, client.top, client.right, client.top + t}; break;
    case kVertical: r = RECT{client.left, client.top + t, client.left + t, client.bottom}; break;
    case kCorner: r = RECT{client.left, client.top, client.left + t, client.top + t}; break;
    }
    ::SetWindowPos(m_hWnd, HWND(), r.left, r.top, std::max<LONG>(r.right - r.left, 0),
                   std::max<LONG>(r.bottom - r.top, 0), SWP_NOACTIVATE | SWP_NOZORDER);
    Invalidate(TRUE);
}

// What to add to a position in the view to get the same one in this ruler. A horizontal ruler 22
// pixels in from the left has x offset -22, so view x 100 is 78 here.
POINT CRulerWnd::ViewOffset() const
{
    POINT p{0, 0};
    ::ClientToScreen(m_pView->GetSafeHwnd(), &p);
    ::ScreenToClient(m_hWnd, &p);
    return p;
}

void CRulerWnd::OnRButtonDown(UINT, CPoint)
{
    m_pView->SendMessage(WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID()), MAKELPARAM(m_hWnd.value, 0));
}

// Draws the frame, then the corner's face or the ruler's band with ticks and labels, and last the
// markers over them. The step is kept in m_gridStep for snapping.
void CRulerWnd::OnPaint()
{
    PAINTSTRUCT ps;
    HDC paint = ::BeginPaint(m_hWnd, &ps);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    const int w = client.right, h = client.bottom;
    // Drawn off the screen and copied in one go, so the ruler does not flicker as the view
    // scrolls; straight into the window when no bitmap can be had.
    HDC memory = ::CreateCompatibleDC(paint);
    HBITMAP bitmap = memory ? ::CreateCompatibleBitmap(paint, std::max(w, 1), std::max(h, 1)) : HBITMAP();
    HGDIOBJ oldBitmap{};
    HDC dc = paint;
    if (memory && bitmap) {
        oldBitmap = ::SelectObject(memory, bitmap);
        dc = memory;
    }
    const HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    RulerTools tools;

    // The black edge along the bottom and up the right side, the same for every kind.
    ::MoveToEx(dc, 0, h - 1, nullptr);
    ::LineTo(dc, w - 1, h - 1);
    ::LineTo(dc, w - 1, -1);

    const CRenderContext& rc = m_pView->GetRenderContext();
    const POINT offset = ViewOffset();
    RECT panel{};
    LONG interval = kFallbackInterval, step = kFallbackInterval;
    if (COrvDoc* doc = m_pView->GetProjectDocument())
        doc->GetPanelBounds(&panel, doc->m_currentPanel);
    {
        RECT eight;
        // Eight pixels in document units set the smallest tick distance. At 96 pixels to the inch
        // they are 150 units, giving step 225 and interval 1800: a tick each 12 pixels and a label
        // each inch.
        rc.MapRectFromDevice(RECT{0, 0, 8, 8}, eight);
        ChooseRulerSteps(eight.right - eight.left, &interval, &step);
    }

    if (m_nKind == kCorner) {
        RulerPainter p(dc, false);
        p.Along(tools.highlight, 0, 0, w - 2);
        p.Across(tools.highlight, 0, 0, h - 2);
        p.Along(tools.shadow, h - 2, 1, w - 2);
        p.Across(tools.shadow, w - 2, 1, h - 2);
        p.Fill(tools.face, 1, w - 3, 1, h - 3);
    } else {
        const bool vertical = m_nKind == kVertical;
        const RulerPainter p(dc, vertical);
        // len is the length along the ruler and th its thickness. Position len - 1 and row th - 1
        // hold the black edge drawn above, so what follows stops at len - 2 and th - 2.
        const int len = vertical ? h : w, th = vertical ? w : h;
        // The panel's edges in the ruler's pixels.
        RECT device = panel, clipped{};
        rc.MapRectToDevice(device, TRUE);
        CRenderContext::ClipRectToDevice(device, clipped);
        // The panel's near and far edge, moved from the view's pixels to the ruler's. r is
        // exclusive: the panel's last pixel is r - 1.
        const int l = vertical ? clipped.top + offset.y : clipped.left + offset.x;
        const int r = vertical ? clipped.bottom + offset.y : clipped.right + offset.x;

        p.Along(tools.highlight, 0, 0, len - 2);
        p.Along(tools.facePen, 1, 0, len - 2);
        p.Along(tools.facePen, 2, 0, len - 2);
        p.Along(tools.highlight, th - 5, 0, len - 2);
        p.Along(tools.facePen, th - 4, 0, len - 2);
        p.Along(tools.facePen, th - 3, 0, len - 2);
        p.Along(tools.shadow, th - 2, 0, len - 2);
        // The band: grey beyond the panel, white over it, black at its edges.
        auto outside = [&](int a, int b) {
            p.Along(tools.shadow, 3, a, b);
            p.Along(tools.shadow, th - 6, a, b);
            p.Fill(tools.face, a, b, 4, th - 7);
        };
        // For len 200, l 50 and r 150 the band is grey from 0 to 49, black at 50, white from 51 to
        // 148, black at 149 and grey from 150 to 198. A negative l gets no black line, as the
        // panel then begins out of view.
        if (l > 0)
            outside(0, std::min(len, l) - 1);
        if (l >= 0)
            p.Across(tools.black, l, 3, th - 6);
        if (r < len - 1) {
            p.Across(tools.black, r - 1, 3, th - 6);
            if (r < len - 2)
                outside(std::max(0, r), len - 2);
        }
        if (l <= len && r >= 0) {
            const int a = l >= 0 ? l + 1 : 0;
            const int b = r < len - 1 ? r - 2 : len - 2;
            p.Along(tools.black, 3, a, b);
            p.Along(tools.black, th - 6, a, b);
            p.Fill(tools.window, a, b, 4, th - 7);
        }

        // Ticks and labels, counted in whole inches from the panel's nearer edge.
        const RECT& visible = rc.m_docClipRect;
        const LONG v1 = vertical ? visible.top : visible.left, v2 = vertical ? visible.bottom : visible.right;
        const LONG p1 = vertical ? panel.top : panel.left, p2 = vertical ? panel.bottom : panel.right;
        const LONG q = v1 + step - 1;
        // Ticks lie at p1 plus a multiple of step, and this finds the first at or after v1. The
        // second modulo keeps rem from being negative when v1 lies before the panel. With p1 100,
        // step 450 and v1 1100, q is 1549, rem 99 and the first tick 1450.
        const LONG rem = (((q - p1) % step) + step) % step;
        // The middle row of the band, about which ticks and labels are centred; 11 for a thickness
        // of 22.
        const int middle = (3 + (th - 5)) / 2 + 1;
        HGDIOBJ pen = nullptr;
        HFONT font = vertical ? GetVerticalRulerFont() : GetRulerFont();
        for (LONG pos = q - rem; pos < v2; pos += step) {
            // The black edge lines already mark these two positions.
            if (pos == p1 || pos == p2)
                continue;
            const bool inside = p1 <= pos && pos <= p2;
            HGDIOBJ want = inside ? tools.black : tools.shadow;
            if (want != pen)
                pen = want;
            // Distances are positive on both sides, so labels before the panel count up away from
            // it.
            const LONG d = std::labs(pos - p1);
            const int pixel = vertical ? rc.DocToDeviceY(pos) + offset.y : rc.DocToDeviceX(pos) + offset.x;
            if (d % interval != 0) {
                // The ticks at a remainder of 900 or 1800 units, half an inch or one inch, are
                // four rows high and the others two.
                const int half = (d % interval == 900 || d % interval == 1800) ? 2 : 1;
                p.Across(pen, pixel, middle - half, middle + half - 1);
                continue;
            }
            HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : HGDIOBJ();
            if (!oldFont)
                continue;  // no font: the label is left out
            char text[16];
            const int n = std::snprintf(text, sizeof text, "%ld", static_cast<long>(d / kInch));
            const COLORREF oldBack = ::SetBkColor(dc, ::GetSysColor(inside ? COLOR_WINDOW : COLOR_BTNFACE));
            const COLORREF oldText = ::SetTextColor(dc, ::GetSysColor(inside ? COLOR_BTNTEXT : COLOR_BTNSHADOW));
            SIZE extent{};
            ::GetTextExtentPoint(dc, text, n, &extent);
            // The turned text runs upwards from its start, so it begins half its length below the
            // tick.
            if (vertical)
                ::ExtTextOut(dc, middle - extent.cy / 2, pixel + extent.cx / 2, 0, nullptr, text, n, nullptr);
            else
                ::ExtTextOut(dc, pixel - extent.cx / 2, middle - extent.cy / 2, 0, nullptr, text, n, nullptr);
            ::SetBkColor(dc, oldBack);
            ::SetTextColor(dc, oldText);
            ::SelectObject(dc, oldFont);
        }
    }
    // The fresh drawing has wiped the markers out, so the ones in m_markers are inverted again;
    // UpdateMarkers relies on exactly these being on screen.
    InvertMarkers(dc, m_markers);
    ::SelectObject(dc, oldPen);
    if (dc == memory) {
        ::BitBlt(paint, 0, 0, w, h, memory, 0, 0, SRCCOPY);
        ::SelectObject(memory, oldBitmap);
    }
    if (bitmap)
        ::DeleteObject(bitmap);
    if (memory)
        ::DeleteDC(memory);
    m_gridStep = step;
    ::EndPaint(m_hWnd, &ps);
}

void CRulerWnd::InvertMarkers(HDC dc, const std::vector<int16_t>& markers) const
{
    if (markers.empty())
        return;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // Inverting the same line twice restores what was under it, so one call both draws and removes
    // markers. The lines span the inside of the band, rows 4 to thickness - 7.
    const int old = ::SetROP2(dc, R2_NOT);
    for (int16_t m : markers) {
        if (m_nKind == kHorizontal) {
            ::MoveToEx(dc, m, client.top + 4, nullptr);
            ::LineTo(dc, m, client.bottom - 6);
        } else {
            ::MoveToEx(dc, client.left + 4, m, nullptr);
            ::LineTo(dc, client.right - 6, m);
        }
    }
    ::SetROP2(dc, old);
}

LRESULT CRulerWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    UpdateMarkers();
    return 0;
}

void CRulerWnd::UpdateMarkers()
{
    if (m_nKind == kCorner || !::IsWindowVisible(m_hWnd))
        return;
    std::vector<int16_t> old;
    // m_markers starts empty; if the top window is disabled, as while a modal dialog is open, it
    // stays so and the old markers are all removed.
    old.swap(m_markers);
    // The program's main window, or the view's own top window without one.
    HWND top = AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : m_pView->GetSafeHwnd();
    while (!AfxGetMainWnd() && ::GetParent(top))
        top = ::GetParent(top);
    if (::IsWindowEnabled(top)) {
        const POINT offset = ViewOffset();
        const CRenderContext& rc = m_pView->GetRenderContext();
        const bool vertical = m_nKind == kVertical;
        // The selected object being moved (the selection's bounds) or sized (its own), or the
        // one being drawn; the pointer when there is none.
        RECT dragRect{};
        bool dragging = false;
        COrvDoc* doc = m_pView->GetProjectDocument();
        for (CPageObject* o : doc ? GetSelection(doc) : std::vector<CPageObject*>{}) {
            if (o->m_stateFlags & STATE_MOVING) {
                GetSelectionBounds(doc, &dragRect);
                dragging = true;
                break;
            }
            if (o->m_stateFlags & STATE_SIZING) {
                dragRect = o->GetBounds();
                dragging = true;
                break;
            }
        }
        if (!dragging && m_pView->m_pCreating) {
            dragRect = m_pView->m_pCreating->GetBounds();
            dragging = true;
        }
        if (dragging) {
            RECT device = dragRect, clipped{};
            rc.MapRectToDevice(device, TRUE);
            if (CRenderContext::ClipRectToDevice(device, clipped) && !::IsRectEmpty(&clipped)) {
                m_markers.push_back(static_cast<int16_t>(vertical ? clipped.top + offset.y : clipped.left + offset.x));
                m_markers.push_back(
                    static_cast<int16_t>(vertical ? clipped.bottom + offset.y : clipped.right + offset.x));
            }
        } else {
            POINT cursor{};
            ::GetCursorPos(&cursor);
            ::ScreenToClient(m_pView->GetSafeHwnd(), &cursor);
            RECT viewRect;
            m_pView->GetViewRect(&viewRect);
            if (::PtInRect(&viewRect, cursor)) {
                LONG doc[2];
                rc.DeviceToDocPoint(cursor, doc);
                POINT p{doc[0], doc[1]};
                // The pointer is snapped in document units and mapped back, so the marker stands
                // at the snapped position and not under the raw pointer.
                m_pView->SnapPoint(&p);
                SHORT back[2];
                rc.DocToDevicePoint(p.x, p.y, back);
                m_markers.push_back(static_cast<int16_t>(vertical ? back[1] + offset.y : back[0] + offset.x));
            }
        }
    }
    // Only what changed is inverted: markers that came and markers that went.
    std::vector<int16_t> change;
    // Matches are taken off old one by one, so equal markers are paired and not cancelled out. Old
    // 10, 50 and new 10, 60 leave 60 to draw and 50 to remove.
    for (int16_t m : m_markers) {
        auto same = std::find(old.begin(), old.end(), m);
        if (same != old.end())
            old.erase(same);
        else
            change.push_back(m);
    }
    change.insert(change.end(), old.begin(), old.end());
    if (change.empty())
        return;
    if (HDC dc = ::GetDC(m_hWnd)) {
        InvertMarkers(dc, change);
        ::ReleaseDC(m_hWnd, dc);
    }
}

// ---- registration --------------------------------------------------------------------------

void RegisterViewRulers()
{
    COrvView::SetRulerMaker(MakeRulers);
    // Without this test a second call would make g_next RulerCommands itself, which would then
    // call itself without end for ids that are not its own.
    if (COrvView::GetToolCommands() != RulerCommands) {
        g_next = COrvView::GetToolCommands();
        COrvView::SetToolCommands(RulerCommands);
    }
}

CRulerWnd* GetViewRuler(const COrvView* view, CRulerWnd::Kind kind)
{
    const auto* set = dynamic_cast<const CRulerSet*>(view->GetRulers());
    return set ? set->Window(kind) : nullptr;
}
