// An image source over rows kept in memory (already one byte per pixel, or three for RGB),
// counting the rows it delivers, for the tests of the row machinery.
#pragma once

#include <cstring>
#include <vector>

#include "pageobjects/imagesource.h"

class CMemoryImageSource : public CImageSource {
public:
    // Pixel (x, y) of channel c is f(x, y, c).
    template <class F>
    CMemoryImageSource(int width, int height, int planes, F f) : m_width(width), m_height(height), m_planes(planes)
    {
        m_pixels.resize(static_cast<size_t>(width * height * planes));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < planes; ++c)
                    m_pixels[static_cast<size_t>((y * width + x) * planes + c)] = static_cast<uint8_t>(f(x, y, c));
    }

    ERRORCODE GetInfo(CImageInfo* info) override
    {
        info->m_kind = m_planes == 3 ? 2 : 1;
        info->m_bits = 8;
        info->m_planes = static_cast<uint8_t>(m_planes);
        info->m_width = static_cast<int16_t>(m_width);
        info->m_height = static_cast<int16_t>(m_height);
        return ERRORCODE_None;
    }
    ERRORCODE BeginRows(CImagePalette*) override { return ERRORCODE_None; }
    ERRORCODE ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t*) override
    {
        if (first < 0 || first + count > m_height)
            return ERRORCODE_OutOfRange;
        if (first == m_fail_row)
            return ERRORCODE_ShortRead;
        const size_t bytes = static_cast<size_t>(m_width * m_planes);
        std::memcpy(dest, m_pixels.data() + static_cast<size_t>(first) * bytes, bytes * static_cast<size_t>(count));
        m_rows_read += count;
        return ERRORCODE_None;
    }

    int m_width, m_height, m_planes;
    std::vector<uint8_t> m_pixels;
    int m_rows_read = 0;
    int m_fail_row = -1;
};
