/*
 * Shows one bitmap on a child window and turns mouse input into a BN_CLICKED command. The mouse
 * handlers change the pushed state through SetPressed, which repaints on a change, and OnLButtonUp
 * reads that state to decide whether the release counts as a click. SetBitmap stores the picture
 * with its size and ownership, and OnPaint centres it by that stored size. The window must exist
 * before SetBitmap can resize it, so Create makes the window first.
 */
#include "controls/buttons/imagebutton.h"

#include "controls/common/dialogitem.h"
#include "controls/common/drawing.h"
#include "winkit/windowutil.h"

namespace {


}  // namespace

BEGIN_MESSAGE_MAP(CImageButton, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_ENABLE()
ON_WM_PAINT()
END_MESSAGE_MAP()

CImageButton::CImageButton(LPCSTR caption, CWnd* parent, UINT id, UINT bitmapId)
{
    // Virtual dispatch inside a constructor stops at this class, so a derived class's override of
    // Create is not run from here.
    Create(caption, parent, id, bitmapId);
}

CImageButton::~CImageButton()
{
    FreeBitmap();
    if (m_hWnd)
        DestroyWindow();
}

void CImageButton::FreeBitmap()
{
    if (m_bOwnBitmap)
        delete m_pBitmap;
    m_pBitmap = nullptr;
}

BOOL CImageButton::Create(LPCSTR caption, CWnd* parent, UINT id, UINT bitmapId)
{
    // The window starts hidden and with an empty rectangle; the caller has to place and show it,
    // though a bitmap given here also sets its size.
    if (!CWnd::Create(nullptr, caption, WS_CHILD | WS_CLIPSIBLINGS, RECT{}, parent, id))
        return FALSE;
    if (bitmapId) {
        auto* bitmap = new CBitmap;
        if (!bitmap->Attach(::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(static_cast<WORD>(bitmapId))))) {
            delete bitmap;
            return FALSE;
        }
        SetBitmap(bitmap, TRUE, TRUE);
    }
    return TRUE;
}

BOOL CImageButton::ReplaceDlgItem(UINT id, CWnd* dialog)
{
    DialogItemPlace place;
    if (!FindDialogItemPlace(dialog, id, &place) || !CWnd::Create(nullptr, "", place.style, place.rect, dialog, id))
        return FALSE;
    TakeDialogItemPlace(this, place.item);
    return TRUE;
}

void CImageButton::SetBitmap(CBitmap* bitmap, BOOL own, BOOL resize)
{
    // The old picture goes first, while m_bOwnBitmap still tells whether it is ours to delete.
    FreeBitmap();
    m_pBitmap = bitmap;
    m_bOwnBitmap = own;
    BITMAP info{};
    if (bitmap && bitmap->GetObject(sizeof info, &info)) {
        m_bitmapWidth = info.bmWidth;
        m_bitmapHeight = info.bmHeight;
        // The 4 extra pixels leave 2 on each side for the edges: a 16 by 15 bitmap gives a 20 by
        // 19 window, and OnPaint then draws it at (20 - 16) / 2 = 2.
        if (resize && m_hWnd)
            SetWindowPos(nullptr, 0, 0, m_bitmapWidth + 4, m_bitmapHeight + 4, SWP_NOZORDER | SWP_NOMOVE);
    }
}

void CImageButton::SetPressed(BOOL pressed)
{
    // Both sides are reduced to true or false because a BOOL may hold any nonzero value; an
    // unchanged state must not repaint on each mouse move.
    if ((pressed != 0) == (m_bPressed != 0))
        return;
    m_bPressed = pressed;
    Invalidate(TRUE);
}

void CImageButton::OnLButtonDown(UINT, CPoint)
{
    SetPressed(TRUE);
    SetCapture();
}

void CImageButton::OnMouseMove(UINT flags, CPoint point)
{
    // Dragging off the button raises it and dragging back pushes it again, but only during a press
    // that began here and still holds the capture.
    if (::GetCapture() != m_hWnd || !(flags & MK_LBUTTON))
        return;
    RECT r;
    GetClientRect(&r);
    SetPressed(PtInRect(&r, point));
}

void CImageButton::OnLButtonUp(UINT, CPoint)
{
    // Read before SetPressed clears it: a release after the pointer has left the button finds
    // FALSE and sends no click.
    const BOOL wasPressed = m_bPressed;
    SetPressed(FALSE);
    ReleaseCapture();
    if (!wasPressed)
        return;
    HWND to = ::GetWindow(m_hWnd, GW_OWNER);
    if (!to)
        to = ::GetParent(m_hWnd);
    // Sent last, so that the receiver's handler runs with the button raised and the capture
    // released.
    SendCommandMessage(CWnd::FromHandle(to), static_cast<UINT>(GetDlgCtrlID()), this, BN_CLICKED);
}

void CImageButton::OnLButtonDblClk(UINT flags, CPoint point)
{
    SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

void CImageButton::OnEnable(BOOL enable)
{
    if ((enable != 0) != (IsWindowEnabled() != 0))
        return;
    if (!enable) {
        // Disabling in mid-press drops the pushed state, so the release that follows is not taken
        // for a click.
        SetPressed(FALSE);
        if (::GetCapture() == m_hWnd)
            ReleaseCapture();
    }
    Default();
    Invalidate(TRUE);
}

void CImageButton::DrawExtra(CDC*, const RECT&) {}

void CImageButton::OnPaint()
{
    PAINTSTRUCT ps;
    CDC* target = CDC::FromHandle(::BeginPaint(m_hWnd, &ps));
    RECT r;
    GetClientRect(&r);
    if (!IsRectEmpty(&r)) {
        CDC dc;
        dc.CreateCompatibleDC(target);
        CBitmap picture;
        picture.CreateCompatibleBitmap(target, r.right, r.bottom);
        CBitmap* old = dc.SelectObject(&picture);
        const COLORREF face = ::GetSysColor(COLOR_BTNFACE), light = ::GetSysColor(COLOR_BTNHIGHLIGHT),
                       shadow = ::GetSysColor(COLOR_BTNSHADOW), text = ::GetSysColor(COLOR_BTNTEXT);
        FillSolidRect(&dc, &r, face);
        if (m_pBitmap && m_pBitmap->m_hObject) {
            int x = (r.right - m_bitmapWidth) / 2, y = (r.bottom - m_bitmapHeight) / 2;
            if (m_bPressed)
                ++x, ++y;
            CDC bits;
            bits.CreateCompatibleDC(&dc);
            CBitmap* oldBits = bits.SelectObject(m_pBitmap);
            dc.BitBlt(x, y, m_bitmapWidth, m_bitmapHeight, &bits, 0, 0, SRCCOPY);
            bits.SelectObject(oldBits);
        }
        // The greyed look is applied before the edges are drawn, which keeps the edges out of it.
        if (!IsWindowEnabled())
            DrawEmbossedImage(&dc, r, face, light, light, shadow);
        const int l = r.left, t = r.top, rr = r.right, b = r.bottom;
        if (m_bPressed) {
            FrameSolidRect(&dc, &r, shadow, 1);
        } else {
            DrawLine(&dc, face, l, t, rr - 1, t);
            DrawLine(&dc, face, l, t + 1, l, b - 1);
            DrawLine(&dc, light, l + 1, t + 1, rr - 2, t + 1);
            DrawLine(&dc, light, l + 1, t + 2, l + 1, b - 2);
            DrawLine(&dc, text, l, b - 1, rr, b - 1);
            DrawLine(&dc, text, rr - 1, t, rr - 1, b - 1);
            DrawLine(&dc, shadow, l + 1, b - 2, rr - 1, b - 2);
            DrawLine(&dc, shadow, rr - 2, t + 1, rr - 2, b - 2);
        }
        DrawExtra(&dc, r);
        target->BitBlt(0, 0, r.right, r.bottom, &dc, 0, 0, SRCCOPY);
        // The picture must leave the memory DC before its destructor runs, since GDI does not
        // delete a bitmap that is still selected.
        dc.SelectObject(old);
    }
    ::EndPaint(m_hWnd, &ps);
}
