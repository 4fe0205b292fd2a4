#include "graphics/pipeline/rotatedsource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "pageobjects/rendercontext.h"

CRotatedImageRenderer::CRotatedImageRenderer(CImageSource* source, const PictureRenderSettings& picture)
    : CImageSourceAdapter(source), m_picture(picture)
{
}

ERRORCODE CRotatedImageRenderer::GetInfo(CImageInfo* info)
{
    const ERRORCODE e = m_source->QueryInfo(&m_source_info);
    if (e != ERRORCODE_None)
        return e;
    m_info = m_source_info;
    m_info.m_width = m_info.m_height = -1;
    m_info.m_row_bytes = -1;
    // The coverage mask: 0 is transparent.
    m_info.m_has_mask = 1;
    m_info.m_mask_bits = 8;
    m_info.m_mask_polarity = 1;
    m_info.m_bottom_up = 0;  // box rows run top down
    *info = m_info;
    return ERRORCODE_None;
}

void CRotatedImageRenderer::GetSize(int32_t* width, int32_t* height)
{
    const CImageRenderer* r = m_renderer;
    m_box_width = r->m_device_width;
    m_box_height = r->m_device_height;
    *width = m_box_width;
    *height = m_box_height;
    // Counter-clockwise as seen; a wild angle was ruled out before (it draws upright).
    const double angle = std::remainder(m_picture.angle, 2 * M_PI);
    m_cos = std::cos(angle);
    m_sin = std::sin(angle);
    RECT upright = m_picture.upright;
    r->m_context->MapRectToDevice(upright, TRUE);
    m_upright_width = std::max<int32_t>(1, upright.right - upright.left);
    m_upright_height = std::max<int32_t>(1, upright.bottom - upright.top);
}

ERRORCODE CRotatedImageRenderer::Prepare()
{
    CImageRenderer* r = m_renderer;
    m_first_row = r->m_first_row;
    m_end_row = r->m_end_row;
    m_bpp = m_source_info.m_bytes_per_pixel > 0 ? m_source_info.m_bytes_per_pixel : 1;
    if (m_box_width > 32767 || m_box_height > 32767)
        return ERRORCODE_OutOfRange;
    m_box_row_bytes = m_bpp * m_box_width;
    m_info.m_width = static_cast<int16_t>(m_box_width);
    m_info.m_height = static_cast<int16_t>(m_box_height);
    m_info.m_row_bytes = m_box_row_bytes;
    m_info.m_mask_row_width = static_cast<int16_t>((m_box_width + 7) / 8 * 8);
    try {
        m_reader = std::make_unique<CImageRowReader>(m_source);
    } catch (const std::bad_alloc&) {
        return ERRORCODE_OutOfMemory;
    }
    const SIZE target{m_upright_width, m_upright_height};
    int32_t rowBytes = 0;
    return m_reader->Setup(&target, &rowBytes);
}

ERRORCODE CRotatedImageRenderer::BeginRead(CImagePalette* palette)
{
    m_rows_per_window = std::max<int32_t>(1, 32000 / std::max<int32_t>(1, m_box_row_bytes));
    m_rows_per_window = std::min(m_rows_per_window, std::max<int32_t>(1, m_end_row - m_first_row));
    try {
        m_window.assign(static_cast<size_t>(m_rows_per_window) * static_cast<size_t>(m_box_row_bytes), 0);
        m_coverage.assign(static_cast<size_t>(m_rows_per_window) * static_cast<size_t>(m_box_width), 0);
    } catch (const std::bad_alloc&) {
        return ERRORCODE_OutOfMemory;
    }
    m_window_first = m_window_end = -1;
    return m_source->BeginRead(palette);
}

ERRORCODE CRotatedImageRenderer::FillWindow(int32_t row)
{
    if (row < m_first_row || row >= m_end_row)
        return ERRORCODE_OutOfRange;
    const int32_t end = std::min(row + m_rows_per_window, m_end_row);
    std::fill(m_window.begin(), m_window.end(), uint8_t{0});
    std::fill(m_coverage.begin(), m_coverage.end(), uint8_t{0});
    m_window_first = row;
    m_window_end = end;

    // Box pixel centres (X + 0.5, Y + 0.5) relative to the box centre turn back onto the
    // upright picture centred in the box.
    const double cx = m_box_width / 2.0, cy = m_box_height / 2.0;
    const double ux = m_upright_width / 2.0, uy = m_upright_height / 2.0;
    auto uprightY = [&](double X, double Y) { return X * m_sin + Y * m_cos + uy; };
    double lowest = 1e30, highest = -1e30;
    for (const double Y : {row - cy, end - cy})
        for (const double X : {-cx, m_box_width - cx}) {
            lowest = std::min(lowest, uprightY(X, Y));
            highest = std::max(highest, uprightY(X, Y));
        }
    const int32_t from = std::max<int32_t>(0, static_cast<int32_t>(std::floor(lowest)) - 1);
    const int32_t to = std::min<int32_t>(m_upright_height, static_cast<int32_t>(std::ceil(highest)) + 1);
    if (from >= to)
        return ERRORCODE_None;
    const int32_t uprightRowBytes = m_bpp * m_upright_width;
    try {
        m_upright.assign(static_cast<size_t>(to - from) * static_cast<size_t>(uprightRowBytes), 0);
    } catch (const std::bad_alloc&) {
        return ERRORCODE_None;  // the window stays cleared
    }
    // Upright row v shows the picture's row v, or its mirror when flipped vertically (a
    // bottom-up source turns that round).
    const bool flipY = ((m_picture.flags & PICTURE_FLIP_V) != 0) != (m_source_info.m_bottom_up != 0);
    const bool flipX = (m_picture.flags & PICTURE_FLIP_H) != 0;
    for (int32_t v = from; v < to; ++v) {
        const int32_t sourceRow = flipY ? m_upright_height - 1 - v : v;
        const ERRORCODE e = m_reader->ReadRows(&m_upright[static_cast<size_t>(v - from) * uprightRowBytes], 0,
                                               m_upright_width, sourceRow, sourceRow + 1);
        if (e != ERRORCODE_None)
            return e;
    }
    for (int32_t y = row; y < end; ++y) {
        uint8_t* out = &m_window[static_cast<size_t>(y - row) * static_cast<size_t>(m_box_row_bytes)];
        const double Y = y + 0.5 - cy;
        for (int32_t x = 0; x < m_box_width; ++x) {
            const double X = x + 0.5 - cx;
            const double u = std::floor(X * m_cos - Y * m_sin + ux);
            const double v = std::floor(X * m_sin + Y * m_cos + uy);
            if (u < 0 || v < from || u >= m_upright_width || v >= to)
                continue;
            const int32_t ui = flipX ? m_upright_width - 1 - static_cast<int32_t>(u) : static_cast<int32_t>(u);
            const uint8_t* p = &m_upright[static_cast<size_t>(static_cast<int32_t>(v) - from) * uprightRowBytes +
                                          static_cast<size_t>(ui) * m_bpp];
            std::memcpy(out + static_cast<size_t>(x) * m_bpp, p, static_cast<size_t>(m_bpp));
            m_coverage[static_cast<size_t>(y - row) * static_cast<size_t>(m_box_width) + static_cast<size_t>(x)] = 255;
        }
    }
    return ERRORCODE_None;
}

ERRORCODE CRotatedImageRenderer::ReadRows(int32_t row, uint8_t* dest, int32_t count, uint8_t* maskDest)
{
    while (count > 0) {
        if (row < m_window_first || row >= m_window_end)
            if (const ERRORCODE e = FillWindow(row))
                return e;
        const int32_t n = std::min(count, m_window_end - row);
        std::memcpy(dest, &m_window[static_cast<size_t>(row - m_window_first) * static_cast<size_t>(m_box_row_bytes)],
                    static_cast<size_t>(n) * static_cast<size_t>(m_box_row_bytes));
        dest += static_cast<size_t>(n) * static_cast<size_t>(m_box_row_bytes);
        for (int32_t k = 0; maskDest && k < n; ++k) {
            std::memcpy(maskDest, &m_coverage[static_cast<size_t>(row + k - m_window_first) * static_cast<size_t>(m_box_width)],
                        static_cast<size_t>(m_box_width));
            maskDest += m_info.m_mask_row_width;
        }
        row += n;
        count -= n;
    }
    return ERRORCODE_None;
}

void CRotatedImageRenderer::EndRead()
{
    m_window.clear();
    m_window.shrink_to_fit();
    m_coverage.clear();
    m_coverage.shrink_to_fit();
    m_upright.clear();
    m_window_first = m_window_end = -1;
    m_source->EndRead();
}
