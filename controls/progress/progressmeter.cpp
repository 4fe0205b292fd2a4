/*
 * Shows a floating-point position within a range as a partly filled well with a percentage, in the
 * place of a dialog's static item. ReplaceDlgItem creates the window and takes over the item's
 * text as the format; SetRange and SetPos then store values and invalidate. Draw derives the bar
 * and the text from the same Fraction and composes them off screen, so the target receives one
 * finished image.
 */
#include "controls/progress/progressmeter.h"

#include "app/core/configformat.h"
#include "controls/common/dialogitem.h"
#include "controls/common/drawing.h"
#include "winkit/windowutil.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(CProgressMeter, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

CProgressMeter::CProgressMeter()
    : m_backColor(::GetSysColor(COLOR_WINDOW)), m_textColor(::GetSysColor(COLOR_WINDOWTEXT)),
      m_barColor(::GetSysColor(COLOR_WINDOWTEXT)), m_barTextColor(::GetSysColor(COLOR_WINDOW))
{}

BOOL CProgressMeter::ReplaceDlgItem(UINT id, CWnd* dialog)
{
    DialogItemPlace place;
    if (!FindDialogItemPlace(dialog, id, &place) || !CWnd::Create(nullptr, "", place.style, place.rect, dialog, id))
        return FALSE;
    // The format is read before the old item is handed to TakeDialogItemPlace, and this code does
    // not touch the item afterwards.
    CWnd::FromHandle(place.item)->GetWindowText(m_format);
    TakeDialogItemPlace(this, place.item);
    return TRUE;
}

void CProgressMeter::SetRange(double minimum, double maximum)
{
    m_min = minimum;
    m_max = maximum;
    Invalidate(TRUE);
}

void CProgressMeter::SetPos(double position)
{
    m_pos = position;
    Invalidate(TRUE);
    // Paints at once instead of waiting for the message loop, so progress shows even while the
    // caller is busy in a long operation. SetRange leaves its repaint pending.
    UpdateWindow();
}

double CProgressMeter::Fraction() const
{
    // Not-a-number positions or limits count as nothing done.
    if (!(m_min < m_pos))
        return 0;
    if (!(m_max > m_pos))
        return 1;
    // Here m_min < m_pos < m_max, so the divisor is positive: 2 in a range of 0 to 8 gives 0.25.
    return (m_pos - m_min) / (m_max - m_min);
}

CString CProgressMeter::Text() const
{
    CString text;
    // Adding 0.5 before the cut rounds to the nearest percent: 0.376 becomes 38.1 and shows as 38.
    if (!FormatConfigNumber(m_format, static_cast<LONG>(Fraction() * 100 + 0.5), text))
        text.Empty();
    return text;
}

void CProgressMeter::OnPaint()
{
    PAINTSTRUCT ps;
    CDC* dc = CDC::FromHandle(::BeginPaint(m_hWnd, &ps));
    Draw(dc);
    ::EndPaint(m_hWnd, &ps);
}

void CProgressMeter::Draw(CDC* target)
{
    RECT r;
    GetClientRect(&r);
    if (IsRectEmpty(&r))
        return;
    const int w = r.right, h = r.bottom;
    CMemoryPicture picture(target, w, h);
    CDC* dc = picture.DC();
    const double f = Fraction();
    const CString text = Text();
    RECT textRect{};
    // The font is the parent's; if it reports none, the meter is drawn without text.
    HFONT font(static_cast<uint16_t>(::SendMessage(::GetParent(m_hWnd), WM_GETFONT, 0, 0)));
    HGDIOBJ oldFont;
    const bool withText = !text.IsEmpty() && font;
    if (withText) {
        oldFont = ::SelectObject(dc->m_hDC, font);
        const SIZE extent = dc->GetTextExtent(text, text.GetLength());
        const int tw = std::min<int>(extent.cx, w), th = std::min<int>(extent.cy, h);
        textRect = RECT{(w - tw) / 2, (h - th) / 2, (w - tw) / 2 + tw, (h - th) / 2 + th};
    }
    // Both rectangles share this edge, so they neither overlap nor leave a gap. A width of 200 at
    // 0.25 gives 50.
    const int split = static_cast<int>(w * f + 0.5);
    const RECT bar{0, 0, split, h}, rest{split, 0, w, h};
    FillSolidRect(dc, &bar, m_barColor);
    FillSolidRect(dc, &rest, m_backColor);
    if (withText) {
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(m_barTextColor);
        // The same string is drawn twice at the same origin, each time clipped to one part, so a
        // character lying across the split shows both colours.
        dc->ExtTextOut(textRect.left, textRect.top, ETO_CLIPPED, &bar, text, static_cast<UINT>(text.GetLength()), nullptr);
        dc->SetTextColor(m_textColor);
        dc->ExtTextOut(textRect.left, textRect.top, ETO_CLIPPED, &rest, text, static_cast<UINT>(text.GetLength()), nullptr);
        ::SelectObject(dc->m_hDC, oldFont);
    }
    // The edge is drawn over the fills, so the bar is measured across the full client width, edge
    // included. Below two pixels the inner lines would get negative coordinates.
    if (w >= 2 && h >= 2) {
        DrawLine(dc, ::GetSysColor(COLOR_BTNSHADOW), 0, 0, w - 1, 0);
        DrawLine(dc, ::GetSysColor(COLOR_BTNSHADOW), 0, 1, 0, h - 1);
        DrawLine(dc, ::GetSysColor(COLOR_BTNTEXT), 1, 1, w - 2, 1);
        DrawLine(dc, ::GetSysColor(COLOR_BTNTEXT), 1, 2, 1, h - 2);
        DrawLine(dc, ::GetSysColor(COLOR_BTNHIGHLIGHT), 0, h - 1, w, h - 1);
        DrawLine(dc, ::GetSysColor(COLOR_BTNHIGHLIGHT), w - 1, 0, w - 1, h - 1);
        DrawLine(dc, ::GetSysColor(COLOR_BTNFACE), 1, h - 2, w - 1, h - 2);
        DrawLine(dc, ::GetSysColor(COLOR_BTNFACE), w - 2, 1, w - 2, h - 2);
    }
    picture.CopyTo(target, 0, 0);
}
