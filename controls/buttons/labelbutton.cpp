/*
 * Turns a dialog's push button into one with a bitmap and caption that is painted here in full.
 * SubclassDlgItem runs once: it splits the window text, prepares the bitmap with its mask and
 * reads the layout options into members. From then on OnPaint calls Draw, which asks Layout for
 * the two rectangles and composes the button off screen. The handlers for state and enabling let
 * the standard button update itself with redrawing off and then invalidate, so that the picture
 * comes from Draw.
 */
#include "controls/buttons/labelbutton.h"

#include "controls/common/drawing.h"
#include "winkit/windowutil.h"

#include <algorithm>

namespace {

// The inset puts the content one pixel inside the focus rectangle, which Draw sets 4 pixels in;
// the gap separates bitmap and text.
constexpr int kContentInset = 5, kGap = 4;


}  // namespace

BEGIN_MESSAGE_MAP(CLabelButton, CButton)
ON_WM_PAINT()
ON_MESSAGE(BM_SETSTATE, OnSetState)
ON_WM_ENABLE()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CLabelButton::CLabelButton()
    : m_faceColor(::GetSysColor(COLOR_BTNFACE)), m_textColor(::GetSysColor(COLOR_BTNTEXT)),
      m_highlightColor(::GetSysColor(COLOR_BTNHIGHLIGHT)), m_shadowColor(::GetSysColor(COLOR_BTNSHADOW))
{}

CLabelButton::~CLabelButton() = default;

WNDPROC* CLabelButton::GetSuperWndProcAddr()
{
    // One slot serves all buttons of this class: the framework keeps the control's former window
    // procedure in it, and Default() passes messages on to that procedure.
    static WNDPROC super = nullptr;
    return &super;
}

BOOL CLabelButton::SubclassDlgItem(UINT id, CWnd* parent)
{
    if (!CWnd::SubclassDlgItem(id, parent))
        return FALSE;
    TRY
    {
        CString text;
        GetWindowText(text);
        if (m_options.SplitText(text))
            SetWindowText(text);
        CString name, options;
        m_options.GetString(0, name);
        if (!name.IsEmpty())
            PrepareBitmap(name);
        m_options.GetString(1, options, nullptr, TRUE);
        ReadOptions(options);
    }
    // An exception costs only the bitmap or the options not yet handled. The control is already
    // subclassed, so the result is still TRUE and the members keep their defaults.
    CATCH_ALL(e)
    {
    }
    END_CATCH_ALL
    return TRUE;
}

void CLabelButton::PrepareBitmap(const CString& name)
{
    // Without the bitmap m_bBitmapReady stays FALSE, and Layout leaves the whole content area to
    // the caption.
    if (!m_bitmap.Attach(::LoadBitmap(AfxGetResourceHandle(), name)))
        return;
    BITMAP info{};
    m_bitmap.GetObject(sizeof info, &info);
    m_bitmapWidth = info.bmWidth;
    m_bitmapHeight = info.bmHeight;
    if (m_bitmapWidth <= 0 || m_bitmapHeight <= 0)
        return;
    CClientDC screen(this);
    CDC source;
    source.CreateCompatibleDC(&screen);
    CBitmap* old = source.SelectObject(&m_bitmap);
    // Pixels of the bottom-left colour are transparent: the mask marks them and the colour
    // bitmap is blackened there, so that AND with the mask and OR with the bitmap draws it.
    CDC* maskDC = nullptr;
    CBitmap* mask = nullptr;
    RECT maskRect{};
    const RECT all{0, 0, m_bitmapWidth, m_bitmapHeight};
    AddColorToMask(maskDC, mask, maskRect, &source, all, source.GetPixel(0, m_bitmapHeight - 1), TRUE);
    if (maskDC && mask) {
        // A blit from a one-bit mask to a colour bitmap turns 0 bits into the text colour and 1
        // bits into the background colour. Pure black and white are needed for the raster
        // operation to either keep a pixel whole or clear it.
        source.SetBkColor(RGB(255, 255, 255));
        source.SetTextColor(RGB(0, 0, 0));
        // The mask is white where transparent: invert it to black out those pixels.
        source.BitBlt(0, 0, m_bitmapWidth, m_bitmapHeight, maskDC, 0, 0, 0x00220326 /* DSna */);
        // Detach hands the GDI bitmap to m_mask, so that deleting the wrapper below does not
        // destroy it. The ready flag follows only once both bitmaps are usable.
        m_mask.Attach(mask->Detach());
        m_bBitmapReady = TRUE;
    }
    delete maskDC;
    delete mask;
    // A bitmap can be selected into one DC at a time, so it has to be released here for Draw to
    // select it later.
    source.SelectObject(old);
}

void CLabelButton::ReadOptions(const CString& options)
{
    // Letters count wherever they stand in the string, in upper case only; their order has no
    // effect.
    auto has = [&options](char c) { return options.Find(c) >= 0; };
    // When several sides are given the first one tested wins, so "RT" puts the bitmap on the
    // right; none at all means left.
    m_side = has('L') ? kLeft : has('R') ? kRight : has('T') ? kTop : has('B') ? kBottom : kLeft;
    m_align = has('0') ? 0 : has('1') ? 1 : has('2') ? 2 : 3;
    // S overrides M, and N overrides W: "MW" gives wrapped lines, "MNW" several lines without
    // wrapping, and "SMW" a single line.
    m_bMultiLine = !has('S') && has('M');
    m_bWordBreak = m_bMultiLine && !has('N') && has('W');
}

LRESULT CLabelButton::OnSetState(WPARAM highlight, LPARAM)
{
    const BOOL now = (GetState() & BST_PUSHED) != 0;
    if ((highlight != 0) == now)
        return 0;
    // The standard button paints straight away on this message, outside WM_PAINT, which would
    // flash its own look. Redrawing has to be on again before Invalidate, because an invalidation
    // while it is off is lost.
    SendMessage(WM_SETREDRAW, FALSE);
    Default();
    SendMessage(WM_SETREDRAW, TRUE);
    Invalidate(TRUE);
    return 0;
}

void CLabelButton::OnEnable(BOOL enable)
{
    if ((enable != 0) != (IsWindowEnabled() != 0))
        return;
    SendMessage(WM_SETREDRAW, FALSE);
    Default();
    SendMessage(WM_SETREDRAW, TRUE);
    Invalidate(TRUE);
}

void CLabelButton::OnLButtonDblClk(UINT flags, CPoint point)
{
    SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

void CLabelButton::OnPaint()
{
    PAINTSTRUCT ps;
    CDC* dc = CDC::FromHandle(::BeginPaint(m_hWnd, &ps));
    Draw(dc);
    ::EndPaint(m_hWnd, &ps);
}

// Places bitmap and text inside k, leaving a rectangle empty when there is nothing to show. The
// bitmap is cut off its side first and the text gets the rest. With k = {5, 5, 95, 25} and a 16 by
// 16 bitmap on the left, b is {5, 7, 21, 23} and the text area starts at 5 + 16 + 4 = 25.
void CLabelButton::Layout(const RECT& k, CDC* dc, RECT* b, RECT* t, UINT* format)
{
    SetRectEmpty(b);
    SetRectEmpty(t);
    RECT a = k;
    const bool horizontal = m_side == kLeft || m_side == kRight;
    if (!IsRectEmpty(&k) && m_bBitmapReady) {
        const int w = m_bitmapWidth, h = m_bitmapHeight;
        const int cy = k.top + (k.bottom - k.top - h) / 2, cx = k.left + (k.right - k.left - w) / 2;
        switch (m_side) {
        case kRight:
            *b = RECT{k.right - w, cy, k.right, cy + h};
            a.right -= w + kGap;
            break;
        case kTop:
            *b = RECT{cx, k.top, cx + w, k.top + h};
            a.top += h + kGap;
            break;
        case kBottom:
            *b = RECT{cx, k.bottom - h, cx + w, k.bottom};
            a.bottom -= h + kGap;
            break;
        default:
            *b = RECT{k.left, cy, k.left + w, cy + h};
            a.left += w + kGap;
            break;
        }
    }
    *format = m_bMultiLine ? (m_bWordBreak ? DT_WORDBREAK : 0) : DT_SINGLELINE;
    CString caption;
    GetWindowText(caption);
    HFONT font(static_cast<uint16_t>(SendMessage(WM_GETFONT)));
    // A control that answers WM_GETFONT with 0 gets no text rectangle, and Draw then leaves the
    // caption out.
    if (!IsRectEmpty(&a) && !caption.IsEmpty() && font) {
        HGDIOBJ old = ::SelectObject(dc->m_hDC, font);
        // DT_CALCRECT wraps at the width given here and extends the height from 0; a single line
        // may come out wider than the area.
        RECT measured{0, 0, a.right - a.left, 0};
        dc->DrawText(caption, caption.GetLength(), &measured, *format | DT_CALCRECT);
        ::SelectObject(dc->m_hDC, old);
        // Text larger than the free area is cut to it, so the caption never runs over the bitmap
        // or the edges.
        const int w = std::min<int>(measured.right - measured.left, a.right - a.left);
        const int h = std::min<int>(measured.bottom - measured.top, a.bottom - a.top);
        // Near is next to the bitmap, far the opposite end.
        const bool nearIsStart = m_side == kLeft || m_side == kTop;
        if (horizontal) {
            const int y = a.top + (a.bottom - a.top - h) / 2;
            // Near and far swap ends with the bitmap's side. For text 40 wide in an area from 25
            // to 95 with the bitmap on the left, alignment 0 gives x = 25, 1 gives 40 and 2 gives
            // 55; with the bitmap on the right, 0 would take the right end. Alignment 3 starts out
            // as near.
            int x = m_align == 1 ? a.left + (a.right - a.left - w) / 2
                    : (m_align == 2) == nearIsStart ? a.right - w
                                                    : a.left;
            *t = RECT{x, y, x + w, y + h};
        } else {
            const int x = a.left + (a.right - a.left - w) / 2;
            int y = m_align == 1 ? a.top + (a.bottom - a.top - h) / 2
                    : (m_align == 2) == nearIsStart ? a.bottom - h
                                                    : a.top;
            *t = RECT{x, y, x + w, y + h};
        }
    }
    if (m_align == 3) {
        RECT group;
        if (IsRectEmpty(b))
            group = *t;
        else if (IsRectEmpty(t))
            group = *b;
        else
            UnionRect(&group, b, t);
        if (!IsRectEmpty(&group)) {
            // Moves both rectangles together along the axis on which they are lined up. Continuing
            // the example, the group spans 5 to 65 in a width of 90, so dx = (90 - 60) / 2 - 0 =
            // 15, which puts the bitmap at 20 and the text at 40.
            const int dx = horizontal ? ((k.right - k.left) - (group.right - group.left)) / 2 - (group.left - k.left) : 0;
            const int dy = horizontal ? 0 : ((k.bottom - k.top) - (group.bottom - group.top)) / 2 - (group.top - k.top);
            if (!IsRectEmpty(b))
                OffsetRect(b, dx, dy);
            if (!IsRectEmpty(t))
                OffsetRect(t, dx, dy);
        }
    }
}

void CLabelButton::Draw(CDC* target)
{
    RECT r;
    GetClientRect(&r);

    if (IsRectEmpty(&r))
        return;
    const UINT state = GetState();
    const BOOL pushed = (state & BST_PUSHED) != 0, focused = (state & BST_FOCUS) != 0;
    const BOOL isDefault = (SendMessage(WM_GETDLGCODE) & DLGC_DEFPUSHBUTTON) != 0;
    const BOOL disabled = !IsWindowEnabled();

    CDC dc;
    dc.CreateCompatibleDC(target);
    CBitmap picture;
    picture.CreateCompatibleBitmap(target, r.right, r.bottom);
    CBitmap* oldPicture = dc.SelectObject(&picture);
    CPalette* oldPalette = nullptr;
    // The palette must be realized before anything is drawn, so that the colours below are matched
    // against it.
    if (m_pPalette) {
        target->SelectPalette(m_pPalette, FALSE);
        target->RealizePalette();
        oldPalette = dc.SelectPalette(m_pPalette, FALSE);
    }
    FillSolidRect(&dc, &r, m_faceColor);
    RECT k = r;
    InflateRect(&k, -kContentInset, -kContentInset);
    RECT b, t;
    UINT format = 0;
    Layout(k, &dc, &b, &t, &format);
    if (pushed) {
        OffsetRect(&b, 1, 1);
        OffsetRect(&t, 1, 1);
    }
    if (!IsRectEmpty(&b)) {
        CDC bits;
        bits.CreateCompatibleDC(&dc);
        // On a face of C0C0C0 a transparent pixel gives (C0C0C0 AND FFFFFF) OR 0, the face
        // unchanged; an opaque pixel of 800000 gives (C0C0C0 AND 0) OR 800000, its own colour.
        CBitmap* old = bits.SelectObject(&m_mask);
        dc.BitBlt(b.left, b.top, m_bitmapWidth, m_bitmapHeight, &bits, 0, 0, SRCAND);
        bits.SelectObject(&m_bitmap);
        dc.BitBlt(b.left, b.top, m_bitmapWidth, m_bitmapHeight, &bits, 0, 0, SRCPAINT);
        bits.SelectObject(old);
    }
    if (!IsRectEmpty(&t)) {
        CString caption;
        GetWindowText(caption);
        HFONT font(static_cast<uint16_t>(SendMessage(WM_GETFONT)));
        HGDIOBJ oldFont = ::SelectObject(dc.m_hDC, font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(m_textColor);
        dc.DrawText(caption, caption.GetLength(), &t, m_bMultiLine ? DT_CENTER | (m_bWordBreak ? DT_WORDBREAK : 0) : DT_SINGLELINE);
        ::SelectObject(dc.m_hDC, oldFont);
    }
    if (disabled)
        DrawEmbossedImage(&dc, r, m_faceColor, m_highlightColor, m_highlightColor, m_shadowColor);
    if (pushed) {
        FrameSolidRect(&dc, &r, m_textColor, 1);
        RECT inner = r;
        InflateRect(&inner, -1, -1);
        FrameSolidRect(&dc, &inner, m_shadowColor, 1);
    } else {
        RECT f = r;
        // The extra outer frame moves the 3-D edges in by one pixel: on an 80 by 25 button f
        // becomes {1, 1, 79, 24}, and its last column and row are 78 and 23.
        if (isDefault || focused) {
            FrameSolidRect(&dc, &f, m_textColor, 1);
            InflateRect(&f, -1, -1);
        }
        const int l = f.left, tp = f.top, rr = f.right - 1, bt = f.bottom - 1;
        DrawLine(&dc, m_highlightColor, l, tp, rr, tp);
        DrawLine(&dc, m_highlightColor, l, tp + 1, l, bt);
        DrawLine(&dc, RGB(0, 0, 0), l, bt, rr + 1, bt);
        DrawLine(&dc, RGB(0, 0, 0), rr, tp, rr, bt);
        DrawLine(&dc, m_shadowColor, l + 1, bt - 1, rr, bt - 1);
        DrawLine(&dc, m_shadowColor, rr - 1, tp + 1, rr - 1, bt - 1);
    }
    if (focused) {
        RECT focus = r;
        InflateRect(&focus, -4, -4);
        dc.DrawFocusRect(&focus);
    }
    target->BitBlt(0, 0, r.right, r.bottom, &dc, 0, 0, SRCCOPY);
    if (m_pPalette) {
        dc.SelectPalette(oldPalette, FALSE);
        target->SelectPalette(oldPalette, FALSE);
    }
    dc.SelectObject(oldPicture);
}
