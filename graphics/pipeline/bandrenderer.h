// The base of everything that produces a picture as device pixels in horizontal bands: the
// geometry (where the picture lands, which part is visible, which source rows and columns
// that part needs and how the source steps against device pixels), the band buffers (a DIB
// strip of device rows and a 1-bit mask strip beside it) and their transfer to the device,
// masked output through the mask and the monochrome printer path. Derived classes fill the
// band rows.
//
// The owner fills the public members, then SetupGeometry, SetupBands, and for each band
// PositionBand, the rows, DrawBand; then EndBands.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/pipeline/dither.h"
#include "platform/base/windef.h"
#include "platform/gdi/wingdi.h"

class CRenderContext;

// Raster output types: the context's four, and source-depth output for printing with the
// printer's FastBitmaps setting.
enum : int16_t { RASTER_SOURCE_DEPTH = 5 };

// Source kinds of the band renderer.
enum : int16_t { BAND_SOURCE_MONO = 0, BAND_SOURCE_INDEXED = 1, BAND_SOURCE_RGB = 2, BAND_SOURCE_OTHER = 3 };

// The device rows of a picture in stepping order: device row k from the drawing's starting
// edge shows the source row whose step reaches it (ceil((k + 1) source / target) - 1), the
// same rule as the columns (ScaleRow). A stepper started at k gives rows k .. of a full pass.
class CRowStepper {
public:
    void Start(int32_t first, int32_t sourceSize, int32_t targetSize);
    // The source row of the next device row; the source size once the source is used up.
    int32_t Next();
    int32_t Current() const { return m_row; }

private:
    int32_t m_row = 0;
    int64_t m_accumulator = 0;
    int32_t m_source = 1, m_target = 1;
    bool m_added = false;
};

struct BandBitmapInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

class CBandRenderer {
public:
    CBandRenderer() = default;
    CBandRenderer(const CBandRenderer&) = delete;
    CBandRenderer& operator=(const CBandRenderer&) = delete;
    virtual ~CBandRenderer();

    // The source's size; the base takes the device rectangle's.
    virtual void GetSourceSize(int32_t* width, int32_t* height);

    // 1 error diffusion (anything above 1 too), 0 ordered dither, -1 none (source depth).
    void SetDitherMode(int mode) { m_dither_mode = static_cast<int16_t>(mode > 1 ? 1 : mode); }
    // 1 when something is to be drawn.
    BOOL SetupGeometry();
    // 1 with the band buffers ready; 0 when there is nothing to draw or no memory.
    BOOL SetupBands(int32_t width, BOOL scaledOutput, BOOL clipToVisible, BOOL mask);
    void InitBitmapInfo(int32_t width);
    // Sets the band rectangle's rows for band n (bands follow one another).
    void PositionBand(int32_t band);
    // Sends scan lines of the band (and of the mask) to the device.
    void DrawBand(const RECT& rect, int32_t firstScan, int32_t scanCount);
    // Band columns [first, end) of the scans, through the mask or straight.
    void DrawColumns(const RECT& band, int32_t firstScan, int32_t scanCount, int32_t first, int32_t end, BOOL masked);
    // 1 go on, 2 interrupt (input is waiting), 6 cancel.
    int CheckAbort();
    // Frees the band buffers; with error diffusion records where the next drawing continues.
    void EndBands();
    // Every row of the band (and of the mask) left to right.
    void MirrorBand();

    // Full unmasked bands of a monochrome printer as a device bitmap; 0 when a resource
    // cannot be had (the caller then uses DrawBand).
    static BOOL BlitMonoBand(HDC hdc, const RECT& rect, POINT sourceOrigin, const BITMAPINFOHEADER* header,
                             const uint8_t* bits, CRenderContext* context, DWORD rop);

    // Band memory for the tests of low memory: none answers a failed allocation.
    using BandAllocator = void* (*)(size_t size);
    static void SetBandAllocator(BandAllocator allocator);

    uint8_t* BandRow(int32_t row) const;  // row of the current band, in band order
    uint8_t* MaskRow(int32_t row) const;

    // Filled by the owner.
    WORD m_options = 0;  // bit value 2: the picture asks for smoothing when enlarged
    RECT m_destination{};  // document coordinates
    const RECT* m_update = nullptr;  // device rectangle that limits drawing, or none
    CRenderContext* m_context = nullptr;
    int16_t m_raster_type = 0;
    int16_t m_bits = 1;
    int16_t m_planes = 1;
    int16_t m_channels = 1;
    BOOL m_flip_x = FALSE;
    BOOL m_flip_y = FALSE;
    BOOL m_image_cache = FALSE;
    int16_t m_dither_mode = 0;
    int16_t m_smoothing = 0;  // the context's: 0 never, 1 pictures that ask, 2 every enlarged one
    std::unique_ptr<DiffusionState>* m_error_slot = nullptr;  // the picture's diffusion state
    int16_t m_source_kind = BAND_SOURCE_OTHER;

    // Geometry.
    RECT m_device{};
    int32_t m_device_width = 0, m_device_height = 0;
    int32_t m_current_row = 0;
    RECT m_visible{};
    int32_t m_visible_width = 0, m_visible_height = 0;
    int32_t m_first_write = 0, m_last_write = 0;
    int32_t m_source_width = 0, m_source_height = 0;
    int32_t m_first_column = 0, m_first_row = 0, m_end_column = 0, m_end_row = 0, m_rows_spanned = 0;
    int32_t m_scaled_target_width = 0, m_scaled_target_height = 0;
    int32_t m_scaled_source_width = 0, m_scaled_source_height = 0;
    BOOL m_interpolate = FALSE;
    int32_t m_mag_x = 1, m_mag_y = 1;
    CRowStepper m_rows;  // source rows of the visible device rows, from the starting edge

    // Bands.
    int32_t m_band_row_bytes = 0, m_mask_row_bytes = 0;
    int32_t m_rows_per_band = 0, m_rows_in_last_band = 0;
    uint8_t* m_band = nullptr;
    int32_t m_band_stride = 0;
    int32_t m_band_count = 0, m_current_band = 0;
    RECT m_band_rect{};
    BOOL m_scaled_output = TRUE;
    BOOL m_mask = FALSE;
    uint8_t* m_mask_band = nullptr;
    int32_t m_mask_stride = 0;
    BandBitmapInfo m_band_info{};
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[2];
    } m_mask_info{};

private:
    void FreeBands();
};
