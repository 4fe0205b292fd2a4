// Raster pictures on a device: RenderImage reads a picture's image source through an
// adapter (the rotated source for rotated pictures), steps its rows and columns to device
// pixels, converts and dithers them for the device and sends them in bands. A drawing can
// stop between device rows (the context's abort callback) and resume later from the record
// it answered, giving the same pixels as one uninterrupted pass.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/pipeline/bandrenderer.h"
#include "graphics/pipeline/dither.h"
#include "pageobjects/imagesource.h"
#include "pageobjects/pageobject.h"

class CGraphicRecord;
class CImageCache;
class CImageRenderer;

// Picture flags of the drawing.
enum : WORD { PICTURE_FLIP_H = 4, PICTURE_FLIP_V = 8 };

// What RenderImage needs of the picture being drawn.
struct PictureRenderSettings {
    double angle = 0.0;  // radians
    WORD flags = 0;      // PICTURE_FLIP_H, PICTURE_FLIP_V
    int16_t dither = 0;  // 0 ordered, 1 error diffusion
    WORD options = 0;    // bit value 2: smoothing when enlarged
    std::unique_ptr<DiffusionState>* errorSlot = nullptr;
    CImageCache* cache = nullptr;    // filled while open and fillCache is set
    BOOL fillCache = FALSE;
    RECT bounds{};                   // document units: the box the picture fills (rotated)
    RECT upright{};                  // the picture's unrotated rectangle (rotated pictures)
    CPageObject* object = nullptr;   // its clip is selected around drawing; none: no clip
    BOOL fastBitmaps = FALSE;        // printing at source depth (the printer's FastBitmaps)
    BOOL resumable = TRUE;           // the caller keeps interrupted drawings
    // The picture's recolouring: its black shows as dark, its white as light (none when they
    // are black and white), as the colour adjustment of the rows does it.
    COLORREF light = RGB(255, 255, 255);
    COLORREF dark = RGB(0, 0, 0);
};

// The renderer's view of a source.
class CImageSourceAdapter {
public:
    explicit CImageSourceAdapter(CImageSource* source) : m_source(source) {}
    CImageSourceAdapter(const CImageSourceAdapter&) = delete;
    CImageSourceAdapter& operator=(const CImageSourceAdapter&) = delete;
    virtual ~CImageSourceAdapter() = default;

    virtual ERRORCODE GetInfo(CImageInfo* info);
    virtual void GetSize(int32_t* width, int32_t* height);
    // Called once the renderer's geometry is known.
    virtual ERRORCODE Prepare() { return ERRORCODE_None; }
    virtual ERRORCODE BeginRead(CImagePalette* palette) { return m_source->BeginRead(palette); }
    virtual ERRORCODE ReadRows(int32_t row, uint8_t* dest, int32_t count, uint8_t* maskDest)
    {
        return m_source->ReadRows(row, dest, count, maskDest);
    }
    virtual void EndRead() { m_source->EndRead(); }
    // The columns [*first, *last) of the row read last outside which every pixel is 0 and
    // transparent; false when the adapter does not know.
    virtual bool CoveredColumns(int32_t* /*first*/, int32_t* /*last*/) const { return false; }
    // Rows as a true-colour device takes them, one source pixel a device pixel, when nothing
    // but the order of red and blue would be converted: true when the adapter gives them
    // (swap: its pixels are red first and turn round to blue first). Then ReadDeviceRow gives
    // row's columns [start, start + count) into dest, 0 where no pixel of the picture is,
    // and the whole row's coverage into maskDest as ReadRows does.
    virtual bool GivesDeviceRows(bool /*swap*/) { return false; }
    virtual ERRORCODE ReadDeviceRow(int32_t /*row*/, uint8_t* /*dest*/, int32_t /*start*/, int32_t /*count*/,
                                    uint8_t* /*maskDest*/)
    {
        return ERRORCODE_OutOfRange;
    }

    CImageSource* m_source;
    CImageInfo m_info;
    CImageRenderer* m_renderer = nullptr;
};

// The record of an interrupted drawing: what is left to draw.
class CImageResume : public CRenderResult {
public:
    RECT m_remaining{};   // device rectangle
    int32_t m_first_row = 0;
};

class CImageRenderer : public CBandRenderer {
public:
    explicit CImageRenderer(CImageSourceAdapter* adapter);

    void GetSourceSize(int32_t* width, int32_t* height) override { m_adapter->GetSize(width, height); }
    BOOL AllocBuffers();
    void PreparePalette();
    // 0 done, 2 interrupted, 6 cancelled, 3 failed (m_read_error), 4 the file is gone.
    int Run();

    CImageSourceAdapter* m_adapter;
    CImageInfo m_info;
    std::vector<uint8_t> m_row, m_mask_row, m_palette_bytes, m_grey_row;
    CImagePalette m_palette;
    uint8_t m_grey_lookup[256]{};
    ColorAdjustment m_adjust;
    CImageCache* m_cache = nullptr;
    int32_t m_first_device_row = 0;
    int32_t m_rows_done = 0;
    ERRORCODE m_read_error = 0;

    // After a cancelled drawing: the diffusion errors as the unsent band began, so that the
    // drawing that sends it meets the errors one pass would.
    void RewindDiffusion();

private:
    DiffusionState* Diffusion() const;
    void ResetBand();
    void FlushBand(bool partial);
    // The source row in m_row as what the device row's conversion takes.
    void PrepareRow();
    void ConvertRow(uint8_t* dest, int32_t deviceRow);
    // Whether the adapter's rows go straight into the band (see GivesDeviceRows).
    bool DeviceRowsStraight();
    void ScaleMask(uint8_t* dest);
    // Smoothing between rows: a new source row's values become the targets that each
    // device row steps the current values toward (by the vertical magnification).
    void LoadSmoothTargets();
    void StepSmoothRow();
    // The device rows to write, [WriteTop, WriteEnd); smoothing draws rows before them only
    // to lead its ramps up to them.
    int32_t WriteTop() const { return m_flip_y ? m_first_write - 1 : m_first_write; }
    int32_t WriteEnd() const { return m_flip_y ? m_last_write : m_last_write + 1; }
    bool LeadRow(int32_t deviceRow) const
    {
        return m_scaled_output && (deviceRow < WriteTop() || deviceRow >= WriteEnd());
    }

    std::vector<uint8_t> m_smooth_current, m_smooth_target;
    std::vector<int32_t> m_smooth_magnitude, m_smooth_accumulator;
    std::vector<int8_t> m_smooth_sign;
    bool m_smooth_started = false;
    std::vector<int16_t> m_band_errors;
    std::vector<uint8_t> m_mask_samples;  // one mask row at the device's width
    int16_t m_band_row_counter = 0;
    bool m_band_errors_kept = false;
    int RowsInBand() const { return m_current_band >= m_band_count - 1 ? m_rows_in_last_band : m_rows_per_band; }
};

// Draws the picture where it meets update (device pixels). Null when completely drawn; the
// shared error record (kind 1 failed with a code, kind 2 stopped without resume), or a
// CImageResume to pass back to go on. A resume record passed in is reused or deleted.
CRenderResult* RenderImage(const PictureRenderSettings& picture, const RECT& update, CGraphicRecord* record,
                           CImageSource* source, CRenderContext* context, CRenderResult* resume);
