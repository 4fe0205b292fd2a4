/*
 * Draws single lines with a temporary pen, and keeps an off-screen bitmap selected in a memory DC
 * until it is copied out.
 */
#include "controls/common/drawing.h"

void DrawLine(CDC* dc, COLORREF color, int x1, int y1, int x2, int y2)
{
    CPen pen(PS_SOLID, 1, color);
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(x1, y1);
    dc->LineTo(x2, y2);
    // The pen has to leave the DC before its destructor deletes it.
    dc->SelectObject(old);
}

CMemoryPicture::CMemoryPicture(CDC* target, int width, int height) : m_width(width), m_height(height)
{
    m_dc.CreateCompatibleDC(target);
    m_bitmap.CreateCompatibleBitmap(target, width, height);
    m_old = ::SelectObject(m_dc.m_hDC, m_bitmap.m_hObject);
}

// Members are destroyed in reverse order, the bitmap before its DC, so it is deselected first.
CMemoryPicture::~CMemoryPicture() { ::SelectObject(m_dc.m_hDC, m_old); }

void CMemoryPicture::CopyTo(CDC* target, int x, int y) { target->BitBlt(x, y, m_width, m_height, &m_dc, 0, 0, SRCCOPY); }
