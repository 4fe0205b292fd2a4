/*
 * Resizes image rows by nearest-neighbour stepping, with the same arithmetic for columns and for
 * rows. After a successful Setup, ReadRows and CacheRows both go through ReadWindow, which picks
 * the source row for each target row and has FetchRow deliver it from the cache or the source. The
 * cache is one unbroken run of keys that grows only at its end. A row that neither lies in that
 * run nor directly follows it is still delivered, but is read from the source each time it is
 * asked for.
 */
#include "graphics/records/imagerowreader.h"

#include <algorithm>
#include <cstring>
#include <new>

// Solves for the start directly instead of stepping from 0. Reducing 10 to 4, target 1 gives
// source (20 + 3) / 4 - 1 = 4 and accumulator 16 - 10 = 6; adding 4 reaches 10, so source 4 yields
// target 1. When enlarging, the accumulator can be negative: 4 to 10, target 3 gives source 1 and
// 10 - 12 = -2. The target size must not be zero once first is above 0.
StepStart StartStepping(int32_t first, int32_t sourceSize, int32_t targetSize)
{
    if (first <= 0)
        return {0, 0};
    // Target element first comes from the source element j with j x T < (first + 1) x S <=
    // (j + 1) x T, in truncating division; after j elements the accumulator of a pass from 0
    // has had first x S taken off for the targets already given.
    const int64_t s = sourceSize, t = targetSize;
    const int64_t j = ((first + 1) * s + t - 1) / t - 1;
    return {static_cast<int32_t>(j), j * t - first * s};
}

void ScaleRow(const uint8_t* source, int32_t sourceWidth, uint8_t* dest, int32_t targetWidth, int32_t bytesPerPixel,
              int32_t firstColumn, int32_t count)
{
    if (count <= 0 || sourceWidth <= 0 || targetWidth <= 0)
        return;
    if (sourceWidth == targetWidth) {
        // Every source pixel gives one target pixel: the row as it is.
        const int32_t n = std::min(count, sourceWidth - firstColumn);
        if (n > 0)
            std::memcpy(dest, source + static_cast<size_t>(firstColumn) * static_cast<size_t>(bytesPerPixel),
                        static_cast<size_t>(n) * static_cast<size_t>(bytesPerPixel));
        return;
    }
    const StepStart start = StartStepping(firstColumn, sourceWidth, targetWidth);
    int64_t acc = start.accumulator;
    const size_t bpp = static_cast<size_t>(bytesPerPixel);
    for (int32_t j = start.source; j < sourceWidth && count > 0; ++j) {
        acc += targetWidth;
        const uint8_t* px = source + static_cast<size_t>(j) * bpp;
        // Enlarging runs this several times for one source pixel, repeating it; reducing often
        // skips it, dropping the pixel. The test on count stops the writing at the window's end
        // even in the middle of a repeated pixel.
        while (acc >= sourceWidth && count > 0) {
            if (bpp == 1) {
                *dest = *px;
            } else if (bpp == 3) {
                dest[0] = px[0], dest[1] = px[1], dest[2] = px[2];
            } else {
                std::memcpy(dest, px, bpp);
            }
            dest += bpp;
            acc -= sourceWidth;
            --count;
        }
    }
}

ERRORCODE CImageRowReader::Setup(const SIZE* target, int32_t* rowBytes)
{
    ERRORCODE e = m_source->QueryInfo(&m_info);
    if (e != ERRORCODE_None)
        return e;
    m_target_width = target ? target->cx : m_info.m_width;
    m_target_height = target ? target->cy : m_info.m_height;
    if (m_target_width <= 0 || m_target_height <= 0 || m_info.m_width <= 0 || m_info.m_height <= 0)
        return ERRORCODE_OutOfRange;
    m_source_row_bytes = m_info.m_width * m_info.m_bytes_per_pixel;
    m_target_row_bytes = m_target_width * m_info.m_bytes_per_pixel;
    if (rowBytes)
        *rowBytes = m_target_row_bytes;
    try {
        // The source may write padded rows, so the buffer takes the larger of its own row size and
        // the packed one.
        m_row.assign(static_cast<size_t>(m_info.m_row_bytes > m_source_row_bytes ? m_info.m_row_bytes
                                                                                 : m_source_row_bytes),
                     0);
        m_scaled.assign(static_cast<size_t>(m_target_row_bytes), 0);
    } catch (const std::bad_alloc&) {
        return ERRORCODE_OutOfMemory;
    }
    // Equal sizes count as reducing. In each direction the cache thus keeps the smaller form:
    // target rows when reducing, source rows when enlarging.
    m_reduce_x = m_info.m_width >= m_target_width;
    m_reduce_y = m_info.m_height >= m_target_height;
    return ERRORCODE_None;
}

// On failure the old cache and capacity stay untouched. On success the rows move, so pointers into
// the old block become invalid.
bool CImageRowReader::Grow(int32_t rows, size_t length)
{
    if (rows <= m_capacity)
        return true;
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[static_cast<size_t>(rows) * length + 1]);
    if (!grown)
        return false;
    const int32_t count = m_cache_last - m_cache_first + 1;
    if (count > 0)
        std::memcpy(grown.get(), m_cache.get(), static_cast<size_t>(count) * length);
    m_cache = std::move(grown);
    m_capacity = rows;
    return true;
}

uint8_t* CImageRowReader::AppendSlot(int32_t key, size_t length)
{
    const int32_t count = m_cache_last - m_cache_first + 1;
    // A row's place is its key minus the first key, so a gap would make every later lookup point
    // at the wrong row. An empty cache may start at any key.
    if (count > 0 && key != m_cache_last + 1)
        return nullptr;
    // Grown by half again, 16 rows at least; a cache that cannot grow keeps what it has.
    if (count + 1 > m_capacity && !Grow(m_capacity + std::max<int32_t>(16, m_capacity / 2), length))
        return nullptr;
    if (count == 0)
        m_cache_first = key;
    // The key counts as cached from here on, before its pixels are written; a caller whose read
    // fails must call DropLast.
    m_cache_last = key;
    return m_cache.get() + static_cast<size_t>(count) * length;
}

void CImageRowReader::DropLast()
{
    if (m_cache_last == m_cache_first) {
        m_cache_first = 0;
        m_cache_last = -1;
    } else {
        --m_cache_last;
    }
}

// Needs Setup first, because the row length comes from it. A failed reservation does no harm:
// AppendSlot tries to grow again when a row arrives.
void CImageRowReader::ReserveRows(int32_t rows)
{
    const size_t length = static_cast<size_t>(m_reduce_x ? m_target_row_bytes : m_source_row_bytes);
    // Keyed by source row when enlarging: no more rows than the source has.
    const int32_t keys = m_reduce_y ? rows : std::min<int32_t>(rows, m_info.m_height);
    if (keys > 0)
        Grow(keys, length);
}

const uint8_t* CImageRowReader::CachedRow(int32_t row) const
{
    if (row < 0 || row >= m_target_height)
        return nullptr;
    // When enlarging, several target rows share one key: from 4 rows to 10, target rows 2, 3 and 4
    // all come from source row 1.
    const int32_t key = m_reduce_y ? row : StartStepping(row, m_info.m_height, m_target_height).source;
    if (key < m_cache_first || key > m_cache_last)
        return nullptr;
    const size_t length = static_cast<size_t>(m_reduce_x ? m_target_row_bytes : m_source_row_bytes);
    return m_cache.get() + static_cast<size_t>(key - m_cache_first) * length;
}

// With a null dest the row is only cached, and success is returned even if no slot could be had;
// CachedRow then gives null for it.
ERRORCODE CImageRowReader::FetchRow(int32_t sourceRow, int32_t targetRow, int32_t firstColumn, int32_t count,
                                    uint8_t* dest)
{
    const int32_t key = m_reduce_y ? targetRow : sourceRow;
    const size_t length = static_cast<size_t>(m_reduce_x ? m_target_row_bytes : m_source_row_bytes);
    const size_t bpp = static_cast<size_t>(m_info.m_bytes_per_pixel);
    if (key >= m_cache_first && key <= m_cache_last) {
        const uint8_t* cached = m_cache.get() + static_cast<size_t>(key - m_cache_first) * length;
        if (!dest)
            return ERRORCODE_None;
        if (m_reduce_x)
            std::memcpy(dest, cached + static_cast<size_t>(firstColumn) * bpp, static_cast<size_t>(count) * bpp);
        else
            ScaleRow(cached, m_info.m_width, dest, m_target_width, m_info.m_bytes_per_pixel, firstColumn, count);
        return ERRORCODE_None;
    }
    uint8_t* slot = AppendSlot(key, length);
    // A row the cache keeps as the source gives it (not reduced, or reduced to its own width)
    // is read straight into its place, when the source writes no more than that place holds.
    const bool inPlace = slot && (!m_reduce_x || m_info.m_width == m_target_width) &&
                         size_t(std::max<int32_t>(m_info.m_row_bytes, 0)) <= length;
    uint8_t* const read = inPlace ? slot : m_row.data();
    ERRORCODE e = m_source->ReadRows(sourceRow, read, 1);
    ++m_source_reads;
    if (e != ERRORCODE_None) {
        if (slot)
            DropLast();
        return e;
    }
    if (inPlace) {
        if (dest) {
            if (m_reduce_x)
                std::memcpy(dest, slot + static_cast<size_t>(firstColumn) * bpp, static_cast<size_t>(count) * bpp);
            else
                ScaleRow(slot, m_info.m_width, dest, m_target_width, m_info.m_bytes_per_pixel, firstColumn, count);
        }
        return ERRORCODE_None;
    }
    if (m_reduce_x) {
        // The cache holds whole target rows, so the row is scaled from column 0, straight
        // into its place when it has one.
        uint8_t* scaled = slot ? slot : m_scaled.data();
        ScaleRow(m_row.data(), m_info.m_width, scaled, m_target_width, m_info.m_bytes_per_pixel, 0, m_target_width);
        if (dest)
            std::memcpy(dest, scaled + static_cast<size_t>(firstColumn) * bpp, static_cast<size_t>(count) * bpp);
        return ERRORCODE_None;
    }
    // Copies only the packed length, leaving any padding behind.
    if (slot)
        std::memcpy(slot, m_row.data(), length);
    if (dest)
        ScaleRow(m_row.data(), m_info.m_width, dest, m_target_width, m_info.m_bytes_per_pixel, firstColumn, count);
    return ERRORCODE_None;
}

ERRORCODE CImageRowReader::ReadRows(uint8_t* dest, int32_t firstColumn, int32_t endColumn, int32_t firstRow,
                                    int32_t endRow, int32_t stride)
{
    if (!dest)
        return ERRORCODE_Unexpected;
    return ReadWindow(dest, firstColumn, endColumn, firstRow, endRow, stride);
}

ERRORCODE CImageRowReader::CacheRows(int32_t firstRow, int32_t endRow)
{
    // The full column range is passed because ReadWindow returns at once for an empty one.
    return ReadWindow(nullptr, 0, m_target_width, firstRow, endRow, 0);
}

// dest stands for column 0 of firstRow, not for firstColumn. If a read fails, the rows already
// written remain in dest.
ERRORCODE CImageRowReader::ReadWindow(uint8_t* dest, int32_t firstColumn, int32_t endColumn, int32_t firstRow,
                                      int32_t endRow, int32_t stride)
{
    if (m_row.empty())
        return ERRORCODE_Unexpected;
    if (firstColumn < 0 || endColumn > m_target_width || firstRow < 0 || endRow > m_target_height)
        return ERRORCODE_OutOfRange;
    if (firstColumn >= endColumn || firstRow >= endRow)
        return ERRORCODE_None;
    if (stride == 0)
        stride = m_target_row_bytes;
    const int32_t count = endColumn - firstColumn;
    const size_t bpp = static_cast<size_t>(m_info.m_bytes_per_pixel);
    const size_t windowBytes = static_cast<size_t>(count) * bpp;
    const size_t windowOffset = static_cast<size_t>(firstColumn) * bpp;
    const int32_t sourceHeight = m_info.m_height;
    const StepStart start = StartStepping(firstRow, sourceHeight, m_target_height);
    int64_t acc = start.accumulator;
    int32_t row = firstRow;
    uint8_t* out = dest;
    // Source rows that yield no target row are never read: from 10 rows to 4, only 2, 4, 7 and 9
    // are fetched.
    for (int32_t j = start.source; j < sourceHeight; ++j) {
        acc += m_target_height;
        bool fetched = false;
        while (acc >= sourceHeight) {
            uint8_t* window = dest ? out + windowOffset : nullptr;
            if (!fetched) {
                ERRORCODE e = FetchRow(j, row, firstColumn, count, window);
                if (e != ERRORCODE_None)
                    return e;
                fetched = true;
            } else if (window) {
                // A repeated row is copied from the output row just above it, which saves scaling
                // it again.
                std::memcpy(window, window - stride, windowBytes);
            }
            acc -= sourceHeight;
            if (dest)
                out += stride;
            if (++row == endRow)
                return ERRORCODE_None;
        }
    }
    return ERRORCODE_None;
}
