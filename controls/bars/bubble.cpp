/*
 * Shows one small popup with a tip, after a delay or at once, and sends the matching prompt id to
 * an owner window. Show hides the window, sets its text, places it, and then either starts the
 * delay timer or shows it directly. Setting the text goes through OnSetText, which gives the
 * window its new size, so Show can measure it afterwards. The flag m_shown decides between waiting
 * and showing; Hide leaves it set and Cancel clears it. Create must come first, since Show does
 * nothing without a window and the measuring uses the shared font.
 */
#include "controls/bars/bubble.h"

#include "platform/base/muldiv.h"
#include "platform/gdi/text.h"
#include "platform/kernel/ticks.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_DYNAMIC(CBubble, CWnd)

BEGIN_MESSAGE_MAP(CBubble, CWnd)
ON_WM_PAINT()
ON_MESSAGE(WM_SETTEXT, OnSetText)
ON_WM_TIMER()
END_MESSAGE_MAP()

CString CBubble::s_className;
HFONT CBubble::s_font;
int CBubble::s_height = 0;

CBubble& GetBubble()
{
    static CBubble bubble;
    return bubble;
}

CBubble::~CBubble() = default;

// Clearing the handle and the class name makes a later Create build both again.
void CBubble::FreeShared()
{
    if (s_font)
        ::DeleteObject(s_font);
    s_font = HFONT();
    s_className.Empty();
    s_height = 0;
}

BOOL CBubble::Create()
{
    if (s_className.IsEmpty()) {
        HBRUSH yellow = ::CreateSolidBrush(kBackground);
        LPCSTR name = AfxRegisterWndClass(CS_BYTEALIGNCLIENT | CS_SAVEBITS | CS_HREDRAW | CS_VREDRAW, HCURSOR(), yellow);
        // A registered class owns its background brush, so the brush is deleted here only when
        // registering failed.
        if (!name || !*name) {
            ::DeleteObject(yellow);
            return FALSE;
        }
        s_className = name;
    }
    m_created = CreateEx(0, s_className, "", WS_POPUP | WS_BORDER, 0, 0, 0, 0, HWND(), HMENU());
    if (m_created && !s_font) {
        HDC dc = ::GetDC(m_hWnd);
        LOGFONT lf;
        // A negative height asks for the height of the characters, not of the cell: 8 points at 96
        // dots per inch is 10.67, rounded to -11.
        lf.lfHeight = static_cast<int16_t>(-MulDiv(8, ::GetDeviceCaps(dc, LOGPIXELSY), 72));
        lf.lfCharSet = ANSI_CHARSET;
        lf.lfQuality = DEFAULT_QUALITY;
        lf.lfClipPrecision = CLIP_LH_ANGLES | CLIP_STROKE_PRECIS;
        lf.lfPitchAndFamily = FF_SWISS | DEFAULT_PITCH;
        s_font = ::CreateFontIndirect(&lf);
        if (s_font) {
            HGDIOBJ old = ::SelectObject(dc, s_font);
            TEXTMETRIC tm;
            ::GetTextMetrics(dc, &tm);
            ::SelectObject(dc, old);
            s_height = 6 * ::GetSystemMetrics(SM_CYBORDER) + tm.tmExternalLeading + tm.tmHeight;
        }
        ::ReleaseDC(m_hWnd, dc);
        if (!s_font) {
            DestroyWindow();
            return FALSE;
        }
    }
    return m_created;
}

BOOL CBubble::DestroyWindow()
{
    m_created = FALSE;
    m_timerState = -1;
    return m_hWnd ? CWnd::DestroyWindow() : FALSE;
}

void CBubble::TellOwner(UINT id)
{
    HWND to = m_hWndOwner ? m_hWndOwner : ::GetParent(m_hWnd);
    // The owner is kept as a bare handle, so its window may be gone by now.
    if (to && ::IsWindow(to))
        ::SendMessage(to, WM_SETMESSAGESTRING, id, 0);
}

void CBubble::Show(POINT position, LPCSTR tip, UINT commandId)
{
    if (!m_hWnd)
        return;
    ShowWindow(SW_HIDE);
    UpdateWindow();
    SetWindowText(tip);
    // The old program let the new text settle before moving; the layer's clock makes that a
    // real wait, and an instant one under a test's manual clock.
    ::Sleep(kSettleMs);
    // The width read here is already that of the new tip.
    RECT r;
    GetWindowRect(&r);
    const int width = r.right - r.left;
    int x = position.x;
    // With x = -200 and a width of 60 the left edge becomes 200 - 30 = 170.
    if (x < 0)
        x = -x - width / 2;
    // The outer max wins, so a bubble wider than the screen starts at 0 and runs off the right
    // edge.
    x = std::max(0, std::min(x, ::GetSystemMetrics(SM_CXSCREEN) - width));
    SetWindowPos(nullptr, x, position.y, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE);
    m_commandId = commandId;
    if (!m_shown) {
        StartDelay();
        return;
    }
    ShowNow();
    TellOwner(commandId);
}

void CBubble::StartDelay()
{
    // A delay already running is not started again; when it ends it shows the latest text and
    // m_commandId.
    if (m_timerState != -1)
        return;
    if (SetTimer(kDelayTimer, kDelayMs)) {
        m_timerState = 1;
        return;
    }
    // No timer to wait on: the tip comes at once, as when the delay ends.
    ShowNow();
    TellOwner(m_commandId);
    m_shown = TRUE;
}

void CBubble::ShowNow()
{
    // SWP_NOZORDER is left out, so the null window puts the bubble on top, without activating it.
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
}

void CBubble::OnTimer(UINT id)
{
    if (id == kDelayTimer) {
        KillTimer(kDelayTimer);
        // KillTimer does not remove a WM_TIMER already queued, so a tick can still arrive after
        // Hide; the state check keeps it from showing the tip.
        if (m_timerState == 1) {
            m_timerState = -1;
            ShowNow();
            TellOwner(m_commandId);
            m_shown = TRUE;
        }
    }
    Default();
}

void CBubble::Hide()
{
    if (m_hWnd) {
        ShowWindow(SW_HIDE);
        if (m_timerState == 1)
            KillTimer(kDelayTimer);
    }
    m_timerState = -1;
    TellOwner(AFX_IDS_IDLEMESSAGE);
}

void CBubble::Cancel()
{
    Hide();
    m_shown = FALSE;
}

LRESULT CBubble::OnSetText(WPARAM, LPARAM text)
{
    const char* s = reinterpret_cast<const char*>(text);
    SIZE extent{0, 0};
    HDC dc = ::GetDC(HWND());
    HGDIOBJ old = ::SelectObject(dc, s_font);
    ::GetTextExtentPoint(dc, s ? s : "", s ? static_cast<int>(std::strlen(s)) : 0, &extent);
    ::SelectObject(dc, old);
    ::ReleaseDC(HWND(), dc);
    // With borders one pixel wide, a text of 80 pixels gives a width of 86. The size is set before
    // Default passes the text on.
    SetWindowPos(nullptr, 0, 0, 6 * ::GetSystemMetrics(SM_CXBORDER) + extent.cx, s_height,
                 SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOZORDER);
    return Default();
}

void CBubble::OnPaint()
{
    CPaintDC dc(this);
    CString text;
    GetWindowText(text);
    RECT client;
    GetClientRect(&client);
    HGDIOBJ old = ::SelectObject(dc.m_hDC, s_font);
    SIZE extent{0, 0};
    ::GetTextExtentPoint(dc.m_hDC, text, text.GetLength(), &extent);
    // With TA_CENTER the x given to TextOut is the middle of the text, hence half the client width
    // below.
    dc.SetTextAlign(TA_CENTER);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    ::TextOut(dc.m_hDC, client.right / 2, (client.bottom - extent.cy) / 2, text, text.GetLength());
    ::SelectObject(dc.m_hDC, old);
}
