// The description a graphic record and a picture object are made from, and the common
// information a graphic record keeps of its image.
#pragma once

#include <cstdint>

#include "platform/base/windef.h"
#include "platform/gdi/wingdi.h"
#include "storage/recordinterfaces.h"

class CStorageDevice;

// The graphic is found by its file name (the base's: a file reference or a path); a graphic
// without a file of its own comes with an open device (an in-memory file) or an in-memory
// bitmap instead.
struct CGraphicImportInfo : GraphicDescription {
    const char* m_virtual_name = nullptr;  // the display name; none or empty: the file's name
    WORD m_flags = 1;                      // add the file to the CD graphics cache when examined
    WORD m_embed = 0;                      // keep a copy of the file in the document
    WORD m_compress = 0;                   // keep a compressed copy of the decoded image
    CStorageDevice* m_device = nullptr;
    BITMAPINFOHEADER* m_dib = nullptr;
};

// What a graphic record keeps of its image besides the format's own information.
struct CGraphicInfo {
    int16_t m_width = 0;
    int16_t m_height = 0;
    int16_t m_x_resolution = 0;  // dots per inch
    int16_t m_y_resolution = 0;
    int16_t m_kind_value = 0;
};

// Dots per inch of pictures that carry no resolution of their own; the application sets
// them from its configuration.
struct CImageResolution {
    int16_t m_x = 200;
    int16_t m_y = 200;
};
extern CImageResolution g_defaultImageResolution;
