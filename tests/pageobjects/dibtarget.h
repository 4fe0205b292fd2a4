// A small device-independent bitmap with a DIB context on it, for tests that check
// drawn pixels.
#pragma once

#include <cstring>
#include <vector>

#include "pageobjects/dibdc.h"

class DibTarget {
public:
    // Bottom-up; 24 bits give plain RGB pixels, 1 to 8 bits a grey ramp table.
    DibTarget(int width, int height, int bitsPerPixel) : m_width(width), m_height(height)
    {
        m_stride = ((width * bitsPerPixel + 31) / 32) * 4;
        const int colours = bitsPerPixel <= 8 ? (1 << bitsPerPixel) : 0;
        m_headerSize = 40 + 4 * colours;
        m_dib.assign(m_headerSize + m_stride * height, 0);
        BITMAPINFOHEADER header;
        header.biSize = 40;
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = static_cast<WORD>(bitsPerPixel);
        std::memcpy(m_dib.data(), &header, 40);
        for (int i = 0; i < colours; ++i)
            std::memset(m_dib.data() + 40 + 4 * i, colours > 1 ? i * 255 / (colours - 1) : 0, 3);
        m_ok = m_dc.Create(reinterpret_cast<BITMAPINFOHEADER*>(m_dib.data()));
    }

    bool Ok() const { return m_ok; }
    CDibDC& DC() { return m_dc; }
    HDC Hdc() const { return m_dc.m_hDC; }
    void Fill(DWORD rop) { m_dc.PatBlt(0, 0, m_width, m_height, rop); }

    // The 0x00BBGGRR colour of a pixel of a 24-bit target.
    COLORREF Pixel(int x, int y) const
    {
        const uint8_t* p = m_dib.data() + m_headerSize + size_t(m_height - 1 - y) * m_stride + 3 * x;
        return RGB(p[2], p[1], p[0]);
    }
    // The raw byte of a pixel of an 8-bit target.
    uint8_t Index(int x, int y) const { return m_dib[m_headerSize + size_t(m_height - 1 - y) * m_stride + x]; }

private:
    int m_width, m_height;
    int m_stride = 0;
    size_t m_headerSize = 0;
    std::vector<uint8_t> m_dib;
    CDibDC m_dc;
    bool m_ok = false;
};
