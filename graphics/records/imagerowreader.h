// Reads an image source at another size than its own by nearest-neighbour stepping, in
// windows of target rows and columns asked for in any order. Rows read are kept in a cache
// that only grows, so windows that go back over rows (the rotated source, interlaced GIF
// rows) do not read the file again. The user owns the source and keeps it between its
// BeginRead and EndRead while the reader reads.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pageobjects/imagesource.h"

// Nearest-neighbour stepping of one row: each source pixel adds targetWidth to an
// accumulator and gives a target pixel each time the accumulator reaches sourceWidth. Writes
// the target pixels firstColumn .. firstColumn + count - 1 to dest[0 ..] (1 or 3 bytes a
// pixel); the result equals those pixels of a pass from column 0.
void ScaleRow(const uint8_t* source, int32_t sourceWidth, uint8_t* dest, int32_t targetWidth, int32_t bytesPerPixel,
              int32_t firstColumn, int32_t count);

// The first source element of target element first in that stepping, and the accumulator
// before that element's target size is added: the start of a window at first.
struct StepStart {
    int32_t source;
    int64_t accumulator;
};
StepStart StartStepping(int32_t first, int32_t sourceSize, int32_t targetSize);

class CImageRowReader {
public:
    explicit CImageRowReader(CImageSource* source) : m_source(source) {}
    CImageRowReader(const CImageRowReader&) = delete;
    CImageRowReader& operator=(const CImageRowReader&) = delete;

    // QueryInfo on the source; the target size is the given one or the source's own; the
    // target row bytes go to rowBytes. -9 without memory for a row.
    ERRORCODE Setup(const SIZE* target, int32_t* rowBytes);
    // Target rows firstRow .. endRow - 1, columns firstColumn .. endColumn - 1, one row per
    // stride bytes (0: the target row bytes), the columns at firstColumn x bytes per pixel
    // within each row. 0 or the source's error.
    ERRORCODE ReadRows(uint8_t* dest, int32_t firstColumn, int32_t endColumn, int32_t firstRow, int32_t endRow,
                       int32_t stride = 0);

    // Target rows firstRow .. endRow - 1 read into the cache only, as ReadRows reads them.
    ERRORCODE CacheRows(int32_t firstRow, int32_t endRow);

    // The cached row that target row `row` is taken from, or none when the cache does not hold
    // it; valid until the cache grows. Its pixels are the target row's own when reducing
    // horizontally (ReducesColumns), else the source's, target column t showing source
    // column StartStepping(t, source width, target width).source.
    const uint8_t* CachedRow(int32_t row) const;
    // Room in the cache for the rows a reader that knows them will read, so that the cache
    // does not move as it grows; nothing when the memory cannot be had. A cached row can be
    // read a byte past its end (its last pixel as a word).
    void ReserveRows(int32_t rows);
    bool ReducesColumns() const { return m_reduce_x; }

    const CImageInfo& Info() const { return m_info; }
    int32_t TargetWidth() const { return m_target_width; }
    int32_t TargetHeight() const { return m_target_height; }
    // The cached range (keys: target rows when reducing vertically, else source rows).
    int32_t CacheFirst() const { return m_cache_first; }
    int32_t CacheLast() const { return m_cache_last; }
    int32_t SourceReads() const { return m_source_reads; }

private:
    // dest null: into the cache only.
    ERRORCODE FetchRow(int32_t sourceRow, int32_t targetRow, int32_t firstColumn, int32_t count, uint8_t* dest);
    ERRORCODE ReadWindow(uint8_t* dest, int32_t firstColumn, int32_t endColumn, int32_t firstRow, int32_t endRow,
                         int32_t stride);
    // Where the row of key goes at the cache's end (it then holds it), or none when key does
    // not follow the cached rows or the cache cannot grow.
    uint8_t* AppendSlot(int32_t key, size_t length);
    // Takes back the row AppendSlot gave last (its reading failed).
    void DropLast();
    // Room for rows rows of length bytes (and the byte past the last); false without memory.
    bool Grow(int32_t rows, size_t length);

    CImageSource* m_source;
    CImageInfo m_info;
    int32_t m_source_row_bytes = 0;
    std::vector<uint8_t> m_row;
    std::vector<uint8_t> m_scaled;
    int32_t m_target_width = 0;
    int32_t m_target_height = 0;
    int32_t m_target_row_bytes = 0;
    bool m_reduce_x = true;
    bool m_reduce_y = true;
    // Rows are written before they are read: never cleared first.
    std::unique_ptr<uint8_t[]> m_cache;
    int32_t m_cache_first = 0;
    int32_t m_cache_last = -1;
    int32_t m_capacity = 0;
    int32_t m_source_reads = 0;
};
