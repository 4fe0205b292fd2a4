// The image pipeline's view of a picture: a source that describes the image, fills the
// palette it is asked for and gives rows in stored order. The per-format sources (BMP here,
// the other raster formats in the graphic layer) derive from CImageSource; one is made for
// a drawing and destroyed after it.
#pragma once

#include <cstdint>

#include "platform/base/windef.h"
#include "storage/errorcode.h"

// What the pipeline learns of an image before reading rows.
struct CImageDescription {
    int16_t m_kind = 0;  // 0 one bit per pixel, 1 palette, 2 RGB
    int16_t m_bits_per_sample = 0;
    int16_t m_samples_per_pixel = 0;
    int16_t m_width = 0;
    int16_t m_height = 0;
    int16_t m_value1 = 2;
    int16_t m_value2 = 1;
};

// The palette the pipeline hands to BeginRows: it asks for m_count entries (blue, green,
// red), and the source sets m_present when it filled them.
struct CImagePalette {
    uint8_t m_entries[256][3] = {};
    int16_t m_count = 0;
    int16_t m_present = 0;
};

class CImageSource {
public:
    CImageSource() = default;
    CImageSource(const CImageSource&) = delete;
    CImageSource& operator=(const CImageSource&) = delete;

    virtual ERRORCODE GetInfo(CImageDescription* info) = 0;
    virtual ERRORCODE BeginRows(CImagePalette* palette) = 0;
    // Rows first .. first + count - 1 (stored order) into dest, one row's bytes apart.
    virtual ERRORCODE ReadRow(int32_t first, uint8_t* dest, int32_t count) = 0;
    virtual void EndRows() {}
    virtual ~CImageSource() = default;
    // Non-zero when the image needs what lies beneath it drawn first.
    virtual BOOL NeedsBackground() { return FALSE; }

protected:
    // The source's own description, kept by GetInfo.
    int16_t m_kind = 0;
    int16_t m_bits_per_sample = 0;
    int16_t m_samples_per_pixel = 0;
};
