/*
 * Paints a static control's background and text from a string kept apart from the window's own.
 * OnSetText replaces the string without passing the message on; if none has come by the first
 * paint, OnPaint fetches the window's text once.
 */
#include "controls/labels/colorlabel.h"

BEGIN_MESSAGE_MAP(CColorLabel, CWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_MESSAGE(WM_SETTEXT, OnSetText)
END_MESSAGE_MAP()

WNDPROC* CColorLabel::GetSuperWndProcAddr()
{
    // One slot shared by all labels, since they subclass the same window class.
    static WNDPROC super = nullptr;
    return &super;
}

LRESULT CColorLabel::OnSetText(WPARAM, LPARAM text)
{
    const char* given = reinterpret_cast<const char*>(text);
    m_text = given ? given : "";
    // Stops a later first paint from overwriting this text with the window's own.
    m_bTextTaken = TRUE;
    Invalidate(TRUE);
    return 0;
}

void CColorLabel::OnPaint()
{
    PAINTSTRUCT ps;
    CDC* dc = CDC::FromHandle(::BeginPaint(m_hWnd, &ps));
    if (!m_bTextTaken) {
        GetWindowText(m_text);
        m_bTextTaken = TRUE;
    }
    HPALETTE oldPalette;
    if (m_hPalette) {
        oldPalette = ::SelectPalette(dc->m_hDC, m_hPalette, FALSE);
        ::RealizePalette(dc->m_hDC);
    }
    RECT r;
    GetClientRect(&r);
    CBrush back(m_backColor);
    dc->FillRect(&r, &back);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldColor = dc->SetTextColor(m_textColor);
    HFONT font(static_cast<uint16_t>(SendMessage(WM_GETFONT)));
    // Without a font from WM_GETFONT the context's current one is used.
    HGDIOBJ oldFont = font ? ::SelectObject(dc->m_hDC, font) : HGDIOBJ();
    dc->DrawText(m_text, m_text.GetLength(), &r, m_format);
    if (font)
        ::SelectObject(dc->m_hDC, oldFont);
    dc->SetTextColor(oldColor);
    dc->SetBkMode(oldMode);
    if (m_hPalette)
        ::SelectPalette(dc->m_hDC, oldPalette, FALSE);
    ::EndPaint(m_hWnd, &ps);
}
