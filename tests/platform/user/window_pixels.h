// Every pixel of a window's client area as the screen shows it, row by row, once its waiting
// paint is done.
#pragma once

#include "platform/user/testdriver.h"

#include <vector>

inline std::vector<COLORREF> WindowPixels(HWND window)
{
    ::UpdateWindow(window);
    RECT r{};
    ::GetClientRect(window, &r);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < r.bottom; ++y)
        for (int x = 0; x < r.right; ++x)
            pixels.push_back(TestDriver::PixelAt(window, x, y));
    return pixels;
}
