// Small drawing pieces the controls share.
#pragma once

#include "platform/winframework/afxwin.h"

// A one-pixel line in a colour from (x1, y1) to (x2, y2), the end point excluded.
void DrawLine(CDC* dc, COLORREF color, int x1, int y1, int x2, int y2);

// A bitmap the size of a window's client area that the control draws into and then copies
// to the screen whole (SRCCOPY), so that it never flickers.
class CMemoryPicture {
public:
    CMemoryPicture(CDC* target, int width, int height);
    ~CMemoryPicture();
    CMemoryPicture(const CMemoryPicture&) = delete;
    CMemoryPicture& operator=(const CMemoryPicture&) = delete;
    CDC* DC() { return &m_dc; }
    void CopyTo(CDC* target, int x, int y);

private:
    CDC m_dc;
    CBitmap m_bitmap;
    HGDIOBJ m_old;
    int m_width, m_height;
};
