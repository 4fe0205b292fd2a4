// A memory context over a bitmap of a chosen depth, cleared to white, for pixel tests.
#pragma once

#include <string>

#include "platform/gdi/wingdi.h"

class Canvas {
public:
    Canvas(int width, int height, int bpp = 24)
    {
        m_dc = CreateCompatibleDC(HDC());
        m_bitmap = CreateBitmap(width, height, 1, static_cast<UINT>(bpp), nullptr);
        m_old = HBITMAP(SelectObject(m_dc, m_bitmap).value);
        PatBlt(m_dc, 0, 0, width, height, WHITENESS);
    }
    ~Canvas()
    {
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
        DeleteObject(m_bitmap);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return m_dc; }
    HBITMAP bitmap() const { return m_bitmap; }
    COLORREF at(int x, int y) const { return GetPixel(m_dc, x, y); }
    // The pixels of a rectangle as rows of characters: '#' for the colour, '.' otherwise.
    std::string rows(int l, int t, int r, int b, COLORREF ink = RGB(0, 0, 0)) const
    {
        std::string s;
        for (int y = t; y < b; ++y) {
            for (int x = l; x < r; ++x)
                s += at(x, y) == ink ? '#' : '.';
            s += '\n';
        }
        return s;
    }

private:
    HDC m_dc;
    HBITMAP m_bitmap;
    HBITMAP m_old;
};
