/*
 * Draws and runs a row of tabs above an etched frame, with a pair of scroll arrows at the right
 * when the tabs do not all fit. Layout gives each tab a rectangle, and an empty rectangle means
 * the tab is scrolled out; painting, hit testing and scrolling all read those rectangles, so they
 * hold only after a layout. Mouse and arrow keys both end in SetCurSel, which asks the parent
 * before a change and may tell it afterwards. Holding an arrow captures the mouse and scrolls on a
 * timer until the button is released. The arrow bitmap is shared by all the controls, while the
 * tabs and fonts belong to one.
 */
#include "controls/sheets/wizardtabs.h"

#include "platform/gdi/text.h"
#include "platform/user/dialog.h"

#include <cstring>

IMPLEMENT_DYNAMIC(COrvWizardTabControl, CWnd)

BEGIN_MESSAGE_MAP(COrvWizardTabControl, CWnd)
ON_WM_PAINT()
ON_WM_KEYDOWN()
ON_MESSAGE(WM_GETDLGCODE, OnGetDlgCode)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_TIMER()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_CREATE()
END_MESSAGE_MAP()

HBITMAP COrvWizardTabControl::s_arrows;

namespace {
int Width(const RECT& r) { return r.right - r.left; }

void Line(HDC dc, int x1, int y1, int x2, int y2)
{
    ::MoveTo(dc, x1, y1);
    ::LineTo(dc, x2, y2);
}
}  // namespace

COrvWizardTabControl::COrvWizardTabControl()
{
    // Loaded by the first control made and kept for later ones. If loading fails, the handle stays
    // null, the arrow size is 0 by 0 and no arrows are drawn.
    if (!s_arrows)
        s_arrows = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(static_cast<WORD>(kArrowBitmap)));
}

COrvWizardTabControl::~COrvWizardTabControl()
{
    // The control owns its tabs and both fonts. The arrow bitmap is left alone here because other
    // controls may still use it.
    for (CWizardTab* tab : m_tabs)
        delete tab;
    if (m_boldFont)
        ::DeleteObject(m_boldFont);
    if (m_lightFont)
        ::DeleteObject(m_lightFont);
}

void COrvWizardTabControl::FreeArrowBitmap()
{
    if (s_arrows)
        ::DeleteObject(s_arrows);
    // The cleared handle lets the next control constructed load the bitmap again, and keeps
    // existing ones from drawing with a deleted one.
    s_arrows = HBITMAP();
}

BOOL COrvWizardTabControl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // Full redraw on a size change is needed because the frame is drawn along the client area's
    // right and bottom edges.
    LPCSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursor(HINSTANCE(), IDC_ARROW),
                                     HBRUSH(static_cast<uint16_t>(COLOR_BTNFACE + 1)));
    return CWnd::Create(cls, nullptr, style, rect, parent, id);
}

const CWizardTab* COrvWizardTabControl::GetTab(int index) const
{
    return index >= 0 && index < GetTabCount() ? m_tabs[static_cast<size_t>(index)] : nullptr;
}

SIZE COrvWizardTabControl::ArrowFrameSize() const
{
    BITMAP info{};
    if (!s_arrows || ::GetObject(s_arrows, sizeof info, &info) <= 0)
        return SIZE{0, 0};
    // The bitmap holds five frames side by side, so one 100 pixels wide gives frames of 20.
    return SIZE{info.bmWidth / 5, info.bmHeight};
}

void COrvWizardTabControl::AddTab(LPCSTR label)
{
    m_tabs.push_back(new CWizardTab(label ? label : ""));
    // The first tab added becomes current without asking or telling the parent.
    if (m_current == -1)
        m_current = m_first = 0;
    if (m_hWnd) {
        LayOut(m_first);
        Invalidate(TRUE);
    }
}

BOOL COrvWizardTabControl::IsTabVisible(int index, BOOL wholly) const
{
    const CWizardTab* tab = GetTab(index);
    // An empty rectangle is the mark of a hidden tab. A tab cut at the right edge still counts as
    // visible, but not wholly, since its rectangle is narrower than its full width.
    if (!tab || ::IsRectEmpty(&tab->m_rect))
        return FALSE;
    return !wholly || Width(tab->m_rect) >= tab->m_width;
}

BOOL COrvWizardTabControl::AreArrowsNeeded() const
{
    if (m_tabs.empty())
        return FALSE;
    return !(IsTabVisible(0, FALSE) && IsTabVisible(GetTabCount() - 1, TRUE));
}

// Places the tabs from the given one on and hides those before it. Without a window only the
// starting index is stored; the measuring waits for a later call.
void COrvWizardTabControl::LayOut(int first)
{
    m_first = first;
    if (!m_hWnd)
        return;
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = m_lightFont ? ::SelectObject(dc, m_lightFont) : HGDIOBJ();
    SIZE one{0, 0};
    ::GetTextExtentPoint(dc, "W", 1, &one);
    m_rowHeight = 2 * (kMarginY + kGapY) + one.cy;
    int x = kGapX;
    for (int i = 0; i < GetTabCount(); ++i) {
        CWizardTab* tab = m_tabs[static_cast<size_t>(i)];
        // Each label is measured once, in the light font, and the width is kept. The fonts must
        // therefore exist before the first layout, which holds because WM_CREATE comes before the
        // first WM_SIZE.
        if (tab->m_width == -1) {
            SIZE s{0, 0};
            ::GetTextExtentPoint(dc, tab->m_label, tab->m_label.GetLength(), &s);
            tab->m_width = 2 * kMarginX + s.cx;
        }
        if (i < first) {
            tab->m_rect = RECT{0, 0, 0, 0};
            continue;
        }
        tab->m_rect = RECT{x, kGapY, x + tab->m_width, m_rowHeight - kGapY};
        x += tab->m_width + kGapX;
    }
    if (m_lightFont)
        ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    if (m_tabs.empty())
        return;
    RECT client;
    GetClientRect(&client);
    const int w = ArrowFrameSize().cx;
    // Leaves room for the arrows and a third of their width as a gap: a client width of 200 and a
    // frame of 30 give 200 - 30 - 10 = 160.
    const int limit = client.right - w - w / 3;
    // Unscrolled tabs may use the whole width, as no arrows show if they all fit. With the numbers
    // above, a last tab ending at 190 is left alone; one ending at 210 makes the loop below trim
    // everything to 160.
    const int tested = first == 0 ? client.right : limit;
    if (m_tabs.back()->m_rect.right <= tested)
        return;
    // Goes from the right: tabs starting beyond the limit are hidden, the first one that starts
    // within it is cut if need be, and those further left already fit.
    for (int i = GetTabCount() - 1; i >= 0; --i) {
        CWizardTab* tab = m_tabs[static_cast<size_t>(i)];
        if (tab->m_rect.left > limit) {
            tab->m_rect = RECT{0, 0, 0, 0};
            continue;
        }
        if (tab->m_rect.right > limit)
            tab->m_rect.right = limit;  // cut: partly visible
        break;
    }
}

void COrvWizardTabControl::ScrollIntoView(int index)
{
    if (index < 0 || index >= GetTabCount())
        return;
    const int before = m_first;
    // Steps one tab at a time towards the index. It ends at the latest when that tab is the first
    // one shown, so a tab wider than the control cannot keep it looping.
    while (!IsTabVisible(index, TRUE) && m_first != index)
        LayOut(before < index ? m_first + 1 : m_first - 1);
    if (m_first != before)
        Invalidate(TRUE);
}

void COrvWizardTabControl::InvalidateTab(int index)
{
    const CWizardTab* tab = GetTab(index);
    if (!tab || !m_hWnd)
        return;
    RECT r = tab->m_rect;
    ::InflateRect(&r, 2, 2);
    // The selected tab is drawn 2 pixels larger on each side and its dark edge lies on the right
    // coordinate itself, which a rectangle leaves out; hence one more pixel.
    r.right += 1;
    InvalidateRect(&r, TRUE);
}

// Returns FALSE only when the parent refuses by answering the query with non-zero. The query is
// sent even when notify is FALSE; that flag governs only the message after the change.
BOOL COrvWizardTabControl::SetCurSel(int index, BOOL notify)
{
    CWnd* parent = GetParent();
    if (index != m_current) {
        if (parent && parent->SendMessage(kQueryMessage, 0, 0) != 0)
            return FALSE;
        const int old = m_current;
        // Set before the parent is told, so that a handler asking for the current tab gets the new
        // one.
        m_current = index;
        if (notify && parent)
            parent->SendMessage(kChangedMessage, 0, 0);
        InvalidateTab(old);
        InvalidateTab(index);
    } else if (IsTabVisible(index, TRUE)) {
        // Choosing the current tab again does nothing unless it is cut or hidden; then it is
        // scrolled into view with no message to the parent.
        return TRUE;
    }
    ScrollIntoView(m_current);
    return TRUE;
}

// Tab indexes are 0 and up, and OnLButtonDown tests for that first, so the arrow and row codes
// must stay negative. The arrows are tried before the tabs, and hidden tabs can't be hit because
// their rectangles are empty.
int COrvWizardTabControl::HitTest(POINT point) const
{
    if (AreArrowsNeeded() && ::PtInRect(&m_arrowRect, point))
        return point.x < m_arrowRect.left + Width(m_arrowRect) / 2 ? kLeftArrow : kRightArrow;
    for (int i = 0; i < GetTabCount(); ++i)
        if (::PtInRect(&m_tabs[static_cast<size_t>(i)]->m_rect, point))
            return i;
    return kRow;
}

void COrvWizardTabControl::DrawTab(CDC* dc, const CWizardTab& tab, BOOL selected, HFONT font)
{
    RECT r = tab.m_rect;
    if (selected)
        ::InflateRect(&r, 2, 2);
    HDC hdc = dc->m_hDC;
    HPEN light = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    HPEN shadow = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    HPEN dark = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ old = ::SelectObject(hdc, light);
    ::MoveTo(hdc, r.left, r.bottom - 1);
    ::LineTo(hdc, r.left, r.top + 2);
    ::LineTo(hdc, r.left + 2, r.top);
    ::LineTo(hdc, r.right - 1, r.top);
    ::SelectObject(hdc, shadow);
    const bool cut = Width(tab.m_rect) < tab.m_width;
    if (cut) {
        // A wavy edge where the tab is cut off.
        for (int y = r.top; y < r.bottom; y += 3) {
            // For rows 0, 3, 6 and 9 below the top this gives 0, 1, 0 and -1, a wave that repeats
            // every 12 pixels.
            const int d = ((6 - ((y - r.top) % 12)) / 3) % 2;
            Line(hdc, r.right + d, y, r.right + d, std::min<int>(y + 3, r.bottom));
        }
    } else {
        ::LineTo(hdc, r.right - 1, r.bottom);
        ::SelectObject(hdc, dark);
        Line(hdc, r.right, r.top + 2, r.right, r.bottom);
    }
    ::SelectObject(hdc, old);
    for (HPEN p : {light, shadow, dark})
        ::DeleteObject(p);
    HGDIOBJ oldFont = font ? ::SelectObject(hdc, font) : HGDIOBJ();
    SIZE extent{0, 0};
    ::GetTextExtentPoint(hdc, tab.m_label, tab.m_label.GetLength(), &extent);
    // A cut tab centres its label in the full width, so the text stays where it would be in the
    // whole tab and is clipped at the edge.
    const int across = cut ? tab.m_width : Width(r);
    ::ExtTextOut(hdc, r.left + (across - extent.cx) / 2, r.top + (r.bottom - r.top - extent.cy) / 2, ETO_CLIPPED, &r,
                 tab.m_label, static_cast<UINT>(tab.m_label.GetLength()), nullptr);
    if (font)
        ::SelectObject(hdc, oldFont);
}

void COrvWizardTabControl::DrawArrows(CDC* dc)
{
    if (!AreArrowsNeeded() || !s_arrows)
        return;
    // Frame 2 stands for the left end of the row, 4 for the right end and 0 for anywhere between.
    // A held arrow overrides this with 1 or 3 while the mouse is over it.
    int frame = IsTabVisible(0, TRUE) ? 2 : IsTabVisible(GetTabCount() - 1, TRUE) ? 4 : 0;
    if (!m_offArrow) {
        if (m_pressed == kLeftArrow)
            frame = 1;
        else if (m_pressed == kRightArrow)
            frame = 3;
    }
    const SIZE f = ArrowFrameSize();
    HDC memory = ::CreateCompatibleDC(dc->m_hDC);
    HGDIOBJ old = ::SelectObject(memory, s_arrows);
    ::BitBlt(dc->m_hDC, m_arrowRect.left, m_arrowRect.top, f.cx, f.cy, memory, frame * f.cx, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
}

void COrvWizardTabControl::OnPaint()
{
    CPaintDC dc(this);
    dc.SetBkMode(TRANSPARENT);
    for (int i = 0; i < GetTabCount(); ++i)
        if (i != m_current && IsTabVisible(i, FALSE))
            DrawTab(&dc, *m_tabs[static_cast<size_t>(i)], FALSE, m_lightFont);
    // Drawn after the others because its enlarged outline overlaps its neighbours.
    if (IsTabVisible(m_current, FALSE))
        DrawTab(&dc, *m_tabs[static_cast<size_t>(m_current)], TRUE, m_boldFont);
    RECT client;
    GetClientRect(&client);
    const RECT s = IsTabVisible(m_current, FALSE) ? m_tabs[static_cast<size_t>(m_current)]->m_rect : RECT{0, 0, 0, 0};
    HDC hdc = dc.m_hDC;
    HPEN light = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    HPEN shadow = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    HPEN dark = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNTEXT));
    const int base = m_rowHeight - 1, right = client.right, bottom = client.bottom, left = client.left;
    HGDIOBJ old = ::SelectObject(hdc, light);
    // The row's baseline, open under the selected tab.
    if (::IsRectEmpty(&s)) {
        Line(hdc, left, base, right - 1, base);
    } else {
        Line(hdc, left, base, s.left - 2, base);
        // The selected tab's dark edge is at s.right + 2, so the baseline resumes one pixel
        // further on.
        Line(hdc, s.right + 3, base, right - 1, base);
    }
    ::SelectObject(hdc, dark);
    ::MoveTo(hdc, right - 1, base);
    ::LineTo(hdc, right - 1, bottom - 1);
    ::LineTo(hdc, left - 1, bottom - 1);
    ::SelectObject(hdc, light);
    Line(hdc, left, bottom - 2, left, base);
    ::SelectObject(hdc, shadow);
    ::MoveTo(hdc, right - 2, base + 1);
    ::LineTo(hdc, right - 2, bottom - 2);
    ::LineTo(hdc, left, bottom - 2);
    ::SelectObject(hdc, old);
    for (HPEN p : {light, shadow, dark})
        ::DeleteObject(p);
    DrawArrows(&dc);
    if (::GetFocus() == m_hWnd && IsWindowVisible() && IsTabVisible(m_current, FALSE))
        ::DrawFocusRect(hdc, &m_tabs[static_cast<size_t>(m_current)]->m_rect);
}

// DrawFocusRect inverts pixels, so a second call at the same place removes the first. That is why
// gaining and losing the focus share this method.
void COrvWizardTabControl::ToggleFocus()
{
    if (!IsWindowVisible() || !IsTabVisible(m_current, FALSE))
        return;
    HDC dc = ::GetDC(m_hWnd);
    if (HWND parent = ::GetParent(m_hWnd))
        ::SendMessage(parent, WM_CTLCOLOR, dc.value, MAKELPARAM(m_hWnd.value, CTLCOLOR_DLG));
    ::DrawFocusRect(dc, &m_tabs[static_cast<size_t>(m_current)]->m_rect);
    ::ReleaseDC(m_hWnd, dc);
}

void COrvWizardTabControl::OnSetFocus(CWnd*)
{
    Default();
    ToggleFocus();
}

void COrvWizardTabControl::OnKillFocus(CWnd*)
{
    Default();
    ToggleFocus();
}

void COrvWizardTabControl::OnKeyDown(UINT key, UINT, UINT)
{
    const int n = GetTabCount();
    if (n > 0 && (key == VK_LEFT || key == VK_RIGHT)) {
        // Wraps at both ends: with 4 tabs, Left from 0 goes to 3 and Right from 3 goes to 0.
        const int next = key == VK_LEFT ? (m_current <= 0 ? n - 1 : m_current - 1)
                                        : (m_current < 0 || m_current >= n - 1 ? 0 : m_current + 1);
        SetCurSel(next, TRUE);
        return;
    }
    Default();
}

// Without this flag a dialog would use the arrow keys to move the focus between controls, and
// OnKeyDown would not get them.
LRESULT COrvWizardTabControl::OnGetDlgCode(WPARAM, LPARAM) { return Default() | DLGC_WANTARROWS; }

void COrvWizardTabControl::ScrollByOne(int arrow)
{
    if (arrow == kRightArrow && !IsTabVisible(GetTabCount() - 1, TRUE))
        LayOut(m_first + 1);
    else if (arrow == kLeftArrow && !IsTabVisible(0, FALSE) && m_first > 0)
        LayOut(m_first - 1);
    else
        return;
    RECT client;
    GetClientRect(&client);
    // The arrows are left out of the redraw: their frame does not change while one is held, and
    // Press and OnLButtonUp redraw them.
    client.right = m_arrowRect.left;
    InvalidateRect(&client, TRUE);
}

void COrvWizardTabControl::Press(int arrow)
{
    SetCapture();
    SetTimer(kRepeatTimer, kRepeatMs);
    m_pressed = arrow;
    m_offArrow = FALSE;
    RedrawElement(arrow);
}

void COrvWizardTabControl::RedrawElement(int code)
{
    if (code == kNothing || !m_hWnd)
        return;
    if (code == kLeftArrow || code == kRightArrow) {
        InvalidateRect(&m_arrowRect, FALSE);
    } else if (code == kRow) {
        RECT row;
        GetClientRect(&row);
        row.bottom = m_rowHeight;
        InvalidateRect(&row, FALSE);
    } else {
        InvalidateTab(code);
    }
}

void COrvWizardTabControl::OnLButtonDown(UINT, CPoint point)
{
    const int hit = HitTest(point);
    if (hit >= 0) {
        SetCurSel(hit, TRUE);
    } else if (hit == kRightArrow) {
        if (!IsTabVisible(GetTabCount() - 1, TRUE)) {
            // The first step comes at once and the timer supplies the rest. At the end of the row
            // nothing is pressed, so neither capture nor timer starts.
            ScrollByOne(kRightArrow);
            Press(kRightArrow);
        }
    } else if (hit == kLeftArrow) {
        if (!IsTabVisible(0, FALSE)) {
            ScrollByOne(kLeftArrow);
            Press(kLeftArrow);
        }
    }
    SetFocus();
}

void COrvWizardTabControl::OnTimer(UINT id)
{
    if (id == kRepeatTimer)
        ScrollByOne(m_pressed);
    else
        Default();
}

void COrvWizardTabControl::OnMouseMove(UINT, CPoint point)
{
    if (::GetCapture() != m_hWnd || m_pressed == kNothing) {
        Default();
        return;
    }
    const BOOL over = HitTest(point) == m_pressed;
    // Equal values mean the mouse has just crossed the arrow's edge: over it while marked off, or
    // off it while marked on. Leaving stops the timer; coming back restarts it and scrolls at
    // once.
    if (over == m_offArrow) {
        if (over) {
            SetTimer(kRepeatTimer, kRepeatMs);
            ScrollByOne(m_pressed);
        } else {
            KillTimer(kRepeatTimer);
        }
        m_offArrow = !over;
        RedrawElement(m_pressed);
        Default();
    }
}

void COrvWizardTabControl::OnLButtonUp(UINT, CPoint)
{
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    KillTimer(kRepeatTimer);
    // Must come before the reset, which loses the code of the element to redraw. The painting
    // itself happens later, so it already shows the arrow released.
    RedrawElement(m_pressed);
    m_pressed = kNothing;
    m_offArrow = FALSE;
}

BOOL COrvWizardTabControl::OnEraseBkgnd(CDC* dc)
{
    HBRUSH brush;
    // The parent's own brush is asked for so that the background matches it. The brush is not this
    // control's to delete.
    if (HWND parent = ::GetParent(m_hWnd))
        brush = HBRUSH(static_cast<uint16_t>(
            ::SendMessage(parent, WM_CTLCOLOR, dc->m_hDC.value, MAKELPARAM(m_hWnd.value, CTLCOLOR_DLG))));
    if (!brush)
        brush = ::GetSysColorBrush(COLOR_BTNFACE);
    RECT client;
    GetClientRect(&client);
    ::FillRect(dc->m_hDC, &client, brush);
    return TRUE;
}

void COrvWizardTabControl::OnSize(UINT, int width, int)
{
    Default();
    // Keeps a size message that arrives during the layout from starting another.
    if (m_inLayout)
        return;
    m_inLayout = TRUE;
    LayOut(m_first < 0 ? 0 : m_first);
    ScrollIntoView(m_current);
    m_inLayout = FALSE;
    const SIZE f = ArrowFrameSize();
    // Needs the row height that the layout has just set. The arrows sit at the right, directly
    // above the baseline: a width of 200, a row of 24 and a frame of 30 by 16 give 170, 7, 200,
    // 23, with the baseline at 23.
    m_arrowRect = RECT{width - f.cx, m_rowHeight - f.cy - 1, width, m_rowHeight - 1};
}

int COrvWizardTabControl::OnCreate(CREATESTRUCT*)
{
    if (Default() == -1)
        return -1;
    HWND parent = ::GetParent(m_hWnd);
    HFONT font = parent ? HFONT(static_cast<uint16_t>(::SendMessage(parent, WM_GETFONT, 0, 0))) : HFONT();
    LOGFONT lf;
    // Both fonts are copies of the parent's with another weight. If the parent has none they stay
    // null, and text is measured and drawn in the device context's default font.
    if (!m_boldFont && font && ::GetObject(font, sizeof lf, &lf) > 0) {
        lf.lfWeight = FW_BOLD;
        m_boldFont = ::CreateFontIndirect(&lf);
        lf.lfWeight = FW_LIGHT;
        m_lightFont = ::CreateFontIndirect(&lf);
    }
    return 0;
}
