// A white memory context to draw text into (with the fonts it made), and pixel scans over it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/gdi/text.h"
#include "tests/platform/gdi/canvas.h"

// Pairs a drawing surface with the scans that read it back, so text tests can assert on pixels
// instead of handles. A test picks a font with UseFont, draws through dc(), then measures with
// InkBox, CountColor or Pixels. The fonts live as long as the canvas, so an earlier handle can be
// selected again. The free functions at the end compare such boxes with the extent GDI reports.
class TextCanvas {
public:
    TextCanvas(int width, int height) : m_width(width), m_height(height), m_canvas(width, height) {}
    ~TextCanvas()
    {
        // A font must not be deleted while selected, so a stock font takes its place first. This
        // body runs before the members are destroyed, so the context still exists.
        SelectObject(dc(), HGDIOBJ(GetStockObject(SYSTEM_FONT)));
        for (HFONT f : m_fonts)
            DeleteObject(f);
    }
    // A copy would hold the same font handles and delete them a second time.
    TextCanvas(const TextCanvas&) = delete;
    TextCanvas& operator=(const TextCanvas&) = delete;

    HDC dc() const { return m_canvas.dc(); }
    int width() const { return m_width; }
    int height() const { return m_height; }

    void Clear(COLORREF color = RGB(255, 255, 255))
    {
        HBRUSH brush = CreateSolidBrush(color);
        RECT all{0, 0, m_width, m_height};
        FillRect(dc(), &all, brush);
        DeleteObject(brush);
    }

    // Creates and selects a font; the canvas deletes it.
    HFONT UseFont(const char* face, int height, int weight = FW_NORMAL, bool underline = false, bool strikeOut = false,
                  int escapement = 0)
    {
        // Escapement is in tenths of a degree, so 900 draws upwards.
        HFONT font =
            CreateFont(height, 0, escapement, 0, weight, 0, underline, strikeOut, ANSI_CHARSET, 0, 0, 0, 0, face);
        m_fonts.push_back(font);
        SelectObject(dc(), font);
        return font;
    }

    bool Ink(int x, int y, COLORREF background = RGB(255, 255, 255)) const { return m_canvas.at(x, y) != background; }

    // Bounding box of the pixels that differ from the background; empty when none.
    RECT InkBox(COLORREF background = RGB(255, 255, 255)) const
    {
        // Starts inside out so the first ink pixel sets all four sides: a lone pixel at (3,4)
        // gives {3,4,4,5}, right and bottom exclusive. Without ink, left stays at the width and
        // right at 0, which the check below turns into an empty box.
        RECT box{m_width, m_height, 0, 0};
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (Ink(x, y, background)) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        if (box.left >= box.right)
            return RECT{};
        return box;
    }

    int CountColor(COLORREF color) const
    {
        int n = 0;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                n += m_canvas.at(x, y) == color;
        return n;
    }

    // Every pixel, for comparisons of two drawings.
    std::vector<COLORREF> Pixels() const
    {
        std::vector<COLORREF> out;
        // Row by row, so pixel (x,y) is at index y * width + x.
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                out.push_back(m_canvas.at(x, y));
        return out;
    }

private:
    int m_width, m_height;
    Canvas m_canvas;
    std::vector<HFONT> m_fonts;
};

inline SIZE ExtentOf(HDC dc, const char* text)
{
    SIZE size{};
    // Measures with the font selected in dc at that moment, so select it first.
    GetTextExtentPoint(dc, text, static_cast<int>(std::strlen(text)), &size);
    return size;
}

inline bool Inside(const RECT& inner, const RECT& outer)
{
    // Shared edges count as inside.
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}
