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
    // Upright row v shows the picture's row v, or its mirror when flipped vertically (a
    // bottom-up source turns that round).
    m_flip_y = ((m_picture.flags & PICTURE_FLIP_V) != 0) != (m_source_info.m_bottom_up != 0);
    m_flip_x = (m_picture.flags & PICTURE_FLIP_H) != 0;
    try {
        m_reader = std::make_unique<CImageRowReader>(m_source);
    } catch (const std::bad_alloc&) {
        return ERRORCODE_OutOfMemory;
    }
    const SIZE target{m_upright_width, m_upright_height};
    int32_t rowBytes = 0;
    if (const ERRORCODE e = m_reader->Setup(&target, &rowBytes))
        return e;
    m_columns.clear();
    try {
        if (!m_reader->ReducesColumns()) {
            m_columns.resize(static_cast<size_t>(m_upright_width));
            for (int32_t t = 0; t < m_upright_width; ++t)
                m_columns[static_cast<size_t>(t)] = StartStepping(t, m_source_info.m_width, m_upright_width).source;
        }
    } catch (const std::bad_alloc&) {
        return ERRORCODE_OutOfMemory;
    }
    return ERRORCODE_None;
}

ERRORCODE CRotatedImageRenderer::BeginRead(CImagePalette* palette)
{
    // A window of box rows shares one look-up of the upright rows they reach.
    m_rows_per_window = kWindowRows;
    m_rows_per_window = std::min(m_rows_per_window, std::max<int32_t>(1, m_end_row - m_first_row));
    m_window_first = m_window_end = -1;
    m_read_from = m_read_to = -1;
    // X cos and X sin of each column's centre, worked out once as the pixels' own sums use them.
    try {
        m_xcos.resize(static_cast<size_t>(m_box_width));
        m_xsin.resize(static_cast<size_t>(m_box_width));
    } catch (const std::bad_alloc&) {
        return ERRORCODE_OutOfMemory;
    }
    const double cx = m_box_width / 2.0;
    for (int32_t x = 0; x < m_box_width; ++x) {
        const double X = x + 0.5 - cx;
        m_xcos[static_cast<size_t>(x)] = X * m_cos;
        m_xsin[static_cast<size_t>(x)] = X * m_sin;
    }
    return m_source->BeginRead(palette);
}

void CRotatedImageRenderer::UprightRows(int32_t first, int32_t end, int32_t* from, int32_t* to) const
{
    // The corners of the box rows, turned back onto the upright picture centred in the box.
    const double cx = m_box_width / 2.0, cy = m_box_height / 2.0, uy = m_upright_height / 2.0;
    double lowest = 1e30, highest = -1e30;
    for (const double Y : {first - cy, end - cy})
        for (const double X : {-cx, m_box_width - cx}) {
            const double v = X * m_sin + Y * m_cos + uy;
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
    *from = std::max<int32_t>(0, static_cast<int32_t>(std::floor(lowest)) - 1);
    *to = std::min<int32_t>(m_upright_height, static_cast<int32_t>(std::ceil(highest)) + 1);
}

void CRotatedImageRenderer::ReaderRows(int32_t from, int32_t to, int32_t* low, int32_t* high) const
{
    *low = m_flip_y ? m_upright_height - to : from;
    *high = m_flip_y ? m_upright_height - from : to;
}

ERRORCODE CRotatedImageRenderer::PointAtRows(int32_t from, int32_t to)
{
    const int32_t w = m_upright_width;
    const size_t rowBytes = static_cast<size_t>(w) * static_cast<size_t>(m_bpp);
    if (m_read_from < 0) {
        // The reader goes forward from the lowest row the whole drawing needs, whatever the
        // angle: sources that cannot go back (JPEG) or that start again to do so (LZW) read
        // their rows once.
        int32_t f = 0, t = 0, low = 0, high = 0;
        UprightRows(m_first_row, m_end_row, &f, &t);
        ReaderRows(f, t, &low, &high);
        m_read_from = m_read_to = low;
        m_reader->ReserveRows(high - low + 1);
    }
    int32_t low = 0, high = 0;
    ReaderRows(from, to, &low, &high);
    if (m_read_to < high) {
        if (const ERRORCODE e = m_reader->CacheRows(m_read_to, high))
            return e;
        m_read_to = high;
    }
    // Pointers into the cache only once it has stopped growing for this window.
    m_rows.assign(static_cast<size_t>(to - from), nullptr);
    m_target_rows.assign(static_cast<size_t>(to - from), m_reader->ReducesColumns() ? 1 : 0);
    size_t missing = 0;
    for (int32_t v = from; v < to; ++v) {
        const uint8_t* row = m_reader->CachedRow(m_flip_y ? m_upright_height - 1 - v : v);
        m_rows[static_cast<size_t>(v - from)] = row;
        missing += row == nullptr;
    }
    m_all_target_rows = m_reader->ReducesColumns() || missing == m_rows.size();
    if (missing == 0)
        return ERRORCODE_None;
    // Rows the cache could not keep are read again, as target rows.
    try {
        m_reread.resize(missing * rowBytes + 1);  // a row's last pixel is read as a word
    } catch (const std::bad_alloc&) {
        return ERRORCODE_None;  // those rows stay uncovered
    }
    size_t k = 0;
    for (int32_t v = from; v < to; ++v) {
        if (m_rows[static_cast<size_t>(v - from)])
            continue;
        uint8_t* row = m_reread.data() + k++ * rowBytes;
        const int32_t r = m_flip_y ? m_upright_height - 1 - v : v;
        if (const ERRORCODE e = m_reader->ReadRows(row, 0, w, r, r + 1))
            return e;
        m_rows[static_cast<size_t>(v - from)] = row;
        m_target_rows[static_cast<size_t>(v - from)] = 1;
        // (Rows that could not be read again stay uncovered.)
    }
    return ERRORCODE_None;
}

bool CRotatedImageRenderer::ColumnsReached(double a, double b, double top, double bottom, int32_t* first,
                                           int32_t* last) const
{
    // Along a box row u = X cos + a and v = X sin + b, X the column's centre from the box
    // centre: each bound cuts X to one side. The columns found are widened by two, and every
    // column is still tested exactly, so that this only passes over the corners.
    double lo = -1e300, hi = 1e300;
    const auto cut = [&](double slope, double offset, double from, double to) {
        if (std::fabs(slope) < 1e-12) {
            if (!(offset >= from && offset < to))
                lo = 1, hi = 0;
            return;
        }
        double p = (from - offset) / slope, q = (to - offset) / slope;
        if (p > q)
            std::swap(p, q);
        lo = std::max(lo, p);
        hi = std::min(hi, q);
    };
    cut(m_cos, a, 0.0, m_upright_width);
    cut(m_sin, b, top, bottom);
    if (!(lo <= hi))
        return false;
    const double centre = m_box_width / 2.0 - 0.5;
    *first = static_cast<int32_t>(std::clamp(std::floor(lo + centre) - 2.0, 0.0, double(m_box_width)));
    *last = static_cast<int32_t>(std::clamp(std::ceil(hi + centre) + 3.0, 0.0, double(m_box_width)));
    return *first < *last;
}

ERRORCODE CRotatedImageRenderer::FillWindow(int32_t row)
{
    if (row < m_first_row || row >= m_end_row)
        return ERRORCODE_OutOfRange;
    const int32_t end = std::min(row + m_rows_per_window, m_end_row);
    m_window_first = row;
    m_window_end = end;
    UprightRows(row, end, &m_window_from, &m_window_to);
    m_rows.clear();
    m_reread.clear();
    if (m_window_from < m_window_to)
        if (const ERRORCODE e = PointAtRows(m_window_from, m_window_to)) {
            m_window_first = m_window_end = -1;
            return e;
        }
    // Rows equally spaced (the cache's, in either order) are found by their step.
    m_row_step = 0;
    if (m_rows.size() >= 2 && m_rows[0] && m_rows[1]) {
        const ptrdiff_t step = m_rows[1] - m_rows[0];
        bool even = step != 0;
        for (size_t i = 2; even && i < m_rows.size(); ++i)
            even = m_rows[i] && m_rows[i] - m_rows[i - 1] == step;
        m_row_step = even ? step : 0;
    }
    return ERRORCODE_None;
}

namespace {

// The run's pixels of a 24-bit box row from equally spaced upright rows (see TurnRow).
template <bool Swap>
void TurnRun(uint8_t* o, int32_t count, int64_t fu, int64_t fv, int64_t du, int64_t dv, const uint8_t* base,
             ptrdiff_t step, ptrdiff_t across, const auto& exact)
{
    constexpr int kFraction = 40;
    constexpr int64_t kOne = int64_t(1) << kFraction, kMask = kOne - 1, kGuard = int64_t(1) << (kFraction - 24);
    for (int32_t k = 0; k < count; ++k, fu += du, fv += dv, o += 3) {
        int64_t iu = fu >> kFraction, iv = fv >> kFraction;
        if ((((fu + kGuard) & kMask) < 2 * kGuard) | (((fv + kGuard) & kMask) < 2 * kGuard))
            exact(k, &iu, &iv);
        const uint8_t* p = base + iv * step + iu * across;
        if (k + 1 < count) {
            // The pixel and the next byte as a word (rows can be read a byte past their end):
            // its fourth byte, stored too, is the next pixel's to set.
            uint32_t word;
            std::memcpy(&word, p, 4);
            if constexpr (Swap)
                word = __builtin_bswap32(word) >> 8;
            std::memcpy(o, &word, 4);
        } else if constexpr (Swap) {
            o[0] = p[2], o[1] = p[1], o[2] = p[0];
        } else {
            o[0] = p[0], o[1] = p[1], o[2] = p[2];
        }
    }
}

}  // namespace

void CRotatedImageRenderer::TurnRow(int32_t y, uint8_t* out, int32_t start, int32_t count, uint8_t* covered, bool swap)
{
    const size_t bpp = static_cast<size_t>(m_bpp);
    const int32_t end = start + count;
    int32_t first = 0, last = 0;
    // Box pixel centres (X + 0.5, Y + 0.5) relative to the box centre turn back onto the
    // upright picture centred in the box.
    const double cy = m_box_height / 2.0;
    const double ux = m_upright_width / 2.0, uy = m_upright_height / 2.0;
    const double w = m_upright_width, top = m_window_from, bottom = m_window_to;
    const double Y = y + 0.5 - cy;
    const double ysin = Y * m_sin, ycos = Y * m_cos;
    if (m_window_from >= m_window_to || !ColumnsReached(ux - ysin, ycos + uy, top, bottom, &first, &last))
        first = last = 0;
    first = std::clamp(first, start, end);
    last = std::clamp(last, first, end);
    m_covered_first = first;
    m_covered_last = last;
    // out holds columns from start on; pixels that no picture pixel reaches are 0.
    const auto at_column = [&](int32_t x) { return out + static_cast<size_t>(x - start) * bpp; };
    std::memset(out, 0, static_cast<size_t>(first - start) * bpp);
    std::memset(at_column(last), 0, static_cast<size_t>(end - last) * bpp);
    if (covered) {
        std::memset(covered, 0, static_cast<size_t>(first));
        std::memset(covered + last, 0, static_cast<size_t>(m_box_width - last));
    }
    const double* xcos = m_xcos.data();
    const double* xsin = m_xsin.data();
    const auto at = [&](int32_t x, double* u, double* v) {
        *u = xcos[x] - ysin + ux;
        *v = xsin[x] + ycos + uy;
        return *u >= 0 && *u < w && *v >= top && *v < bottom;
    };
    if (bpp == 3 && m_all_target_rows && m_row_step != 0) {
        // The common case: 24-bit pixels from rows of the upright width, equally spaced. u and
        // v, as worked out, only grow or only shrink along the row, so the columns they put
        // inside the picture are one run, found from both ends.
        int32_t a = first, b = last;
        double u = 0, v = 0;
        while (a < b && !at(a, &u, &v))
            ++a;
        while (b > a && !at(b - 1, &u, &v))
            --b;
        std::memset(at_column(first), 0, static_cast<size_t>(a - first) * 3);
        std::memset(at_column(b), 0, static_cast<size_t>(last - b) * 3);
        if (covered) {
            std::memset(covered + first, 0, static_cast<size_t>(a - first));
            std::memset(covered + b, 0, static_cast<size_t>(last - b));
            std::memset(covered + a, 255, static_cast<size_t>(b - a));
        }
        m_covered_first = a;
        m_covered_last = b;
        if (a == b)
            return;
        // Along the run u and v step by cos and sin, kept in fixed point with kFraction bits:
        // over a row of 32767 pixels its error stays under 2^-25 of a pixel, so wherever it
        // is further than kGuard from a whole pixel it has the whole pixel the sums in
        // doubles have; where it is not, those sums decide.
        constexpr int kFraction = 40;
        const int64_t du = std::llround(std::ldexp(m_cos, kFraction)), dv = std::llround(std::ldexp(m_sin, kFraction));
        at(a, &u, &v);
        const int64_t fu = std::llround(std::ldexp(u, kFraction)), fv = std::llround(std::ldexp(v, kFraction));
        // Flipped, upright column i shows the row's pixel W - 1 - i.
        const ptrdiff_t step = m_row_step, across = m_flip_x ? -3 : 3;
        const uint8_t* base = m_rows[0] - static_cast<ptrdiff_t>(m_window_from) * step + (m_flip_x ? (m_upright_width - 1) * 3 : 0);
        const auto exact = [&](int32_t k, int64_t* iu, int64_t* iv) {
            double eu = 0, ev = 0;
            at(a + k, &eu, &ev);
            *iu = static_cast<int32_t>(eu);
            *iv = static_cast<int32_t>(ev);
        };
        if (swap)
            TurnRun<true>(at_column(a), b - a, fu, fv, du, dv, base, step, across, exact);
        else
            TurnRun<false>(at_column(a), b - a, fu, fv, du, dv, base, step, across, exact);
        return;
    }
    for (int32_t x = first; x < last; ++x) {
        uint8_t* o = at_column(x);
        double u = 0, v = 0;
        const uint8_t* source = nullptr;
        size_t band = 0;
        if (at(x, &u, &v)) {
            band = static_cast<size_t>(static_cast<int32_t>(v) - m_window_from);
            source = m_rows[band];
        }
        if (!source) {
            std::memset(o, 0, bpp);
            if (covered)
                covered[x] = 0;
            continue;
        }
        const int32_t ui = m_flip_x ? m_upright_width - 1 - static_cast<int32_t>(u) : static_cast<int32_t>(u);
        const int32_t column = m_target_rows[band] ? ui : m_columns[static_cast<size_t>(ui)];
        const uint8_t* p = source + static_cast<size_t>(column) * bpp;
        if (bpp == 3 && swap) {
            o[0] = p[2], o[1] = p[1], o[2] = p[0];
        } else if (bpp == 3) {
            o[0] = p[0], o[1] = p[1], o[2] = p[2];
        } else {
            std::memcpy(o, p, bpp);
        }
        if (covered)
            covered[x] = 255;
    }
}

ERRORCODE CRotatedImageRenderer::ReadRows(int32_t row, uint8_t* dest, int32_t count, uint8_t* maskDest)
{
    for (; count > 0; --count, ++row) {
        if (row < m_window_first || row >= m_window_end)
            if (const ERRORCODE e = FillWindow(row))
                return e;
        TurnRow(row, dest, 0, m_box_width, maskDest, false);
        dest += static_cast<size_t>(m_box_row_bytes);
        if (maskDest)
            maskDest += m_info.m_mask_row_width;
    }
    return ERRORCODE_None;
}

bool CRotatedImageRenderer::GivesDeviceRows(bool swap)
{
    if (m_bpp != 3)
        return false;
    m_swap = swap;
    return true;
}

ERRORCODE CRotatedImageRenderer::ReadDeviceRow(int32_t row, uint8_t* dest, int32_t start, int32_t count,
                                               uint8_t* maskDest)
{
    if (start < 0 || count < 0 || start + count > m_box_width)
        return ERRORCODE_OutOfRange;
    if (row < m_window_first || row >= m_window_end)
        if (const ERRORCODE e = FillWindow(row))
            return e;
    TurnRow(row, dest, start, count, maskDest, m_swap);
    return ERRORCODE_None;
}

bool CRotatedImageRenderer::CoveredColumns(int32_t* first, int32_t* last) const
{
    *first = m_covered_first;
    *last = m_covered_last;
    return true;
}

void CRotatedImageRenderer::EndRead()
{
    m_reread.clear();
    m_reread.shrink_to_fit();
    m_rows.clear();
    m_target_rows.clear();
    m_window_first = m_window_end = -1;
    m_source->EndRead();
}
