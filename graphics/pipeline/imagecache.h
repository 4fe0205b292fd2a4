// A page object's cached raster: its device pixels (in a temporary file) and a 1-bit
// transparency mask (in memory, or after the pixels in the file when memory is short), made while the object draws once with caching asked for.
// Afterwards the object redraws from the cache band by band, and clicks on transparent
// pixels miss it.
//
// Life: Build (open) -> rows stored by one drawing (StoreRows, StoreBitmap) -> Close (the
// page object's Update) -> Draw and HitTest any number of times -> destroyed with the file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/pipeline/bandrenderer.h"
#include "pageobjects/pageobject.h"

class CTempStorageFile;

// The [Image] settings the cache follows.
struct ImageCacheLimits {
    int32_t minDiskSpaceK = 300;  // kept free beyond the worst case of the raster
    int32_t maxScaleUp = 1;       // 0: no limit
    int32_t maxScaleDown = 1;
};
void SetImageCacheLimits(const ImageCacheLimits& limits);
const ImageCacheLimits& GetImageCacheLimits();

class CImageCache : public CObjectImageCache {
public:
    CImageCache();
    ~CImageCache() override;

    // 0 ready for rows; -2 nothing to cache, -9 no file object, -19 the disk is short.
    ERRORCODE Build(const RECT& bounds, const RECT* area, CRenderContext* context) override;
    // Closes the cache: 0 when it holds every row and is valid for drawing.
    ERRORCODE Update() override { return Close(); }
    BOOL IsValid() const override { return m_file && !m_open && RowsComplete(); }
    // Null drawn; the error record with -2 when the cache cannot serve (the object draws
    // itself), -1 without a file, or the file's error.
    CRenderResult* Draw(const RECT& area, CRenderContext* context, CPageObject* object) override;
    BOOL HitTest(CPageObject* object, POINT point, CRenderContext* context) override;

    BOOL IsOpen() const { return m_open; }
    // 0, or -1 without a file (the rows must be complete for a cache to be valid: -2).
    ERRORCODE Close();
    // Rows first .. first + count - 1 of the cached raster (row 0 the top), bottom-up as in a
    // DIB, of a band whose left edge is left and whose rows are rowBytes apart; mask rows
    // (1 = transparent) likewise, or none. -2 when the band does not match the raster.
    ERRORCODE StoreRows(int32_t first, int32_t count, int32_t left, const uint8_t* pixels, int32_t rowBytes,
                        const uint8_t* mask);
    // A bitmap of the cached raster's size drawn off-screen (and its 1-bit mask, 1 =
    // transparent): 0, -9 without memory, -3 for a bitmap that cannot be read.
    ERRORCODE StoreBitmap(HBITMAP bitmap, HBITMAP maskBitmap, BOOL hasMask);

    const RECT& DeviceRect() const { return m_device; }
    int32_t RowBytes() const { return m_row_bytes; }
    int16_t Bits() const { return m_bits; }

private:
    BOOL RowsComplete() const;
    // The mask store, on the first mask rows: memory, else the file.
    void SetUpMask();
    ERRORCODE MaskRows(BOOL write, int32_t at, int32_t count, uint8_t* rows);

    RECT m_bounds{};
    RECT m_area{};  // relative to the bounds' top-left corner
    BOOL m_open = FALSE;
    RECT m_device{};
    int32_t m_row_bytes = 0;
    int16_t m_raster_type = 0, m_bits = 1, m_planes = 1;
    BOOL m_has_data = FALSE;
    std::unique_ptr<CTempStorageFile> m_file;
    int32_t m_mask_row_bytes = 0;
    RGBQUAD m_mask_colors[2]{};
    // The mask rows, bottom-up, in memory or, when memory is short, in the file after the
    // pixel rows.
    BOOL m_mask_set_up = FALSE;
    HGLOBAL m_mask_block{};
    uint8_t* m_mask = nullptr;
    int64_t m_mask_offset = -1;
    std::vector<bool> m_rows_stored;
};

// The cache factory the page objects use.
void InstallImageCaches();
