/*
 * Examines BMP files and registers their reader and image source under GRAPHIC_BMP. Examine opens
 * the device, has ReadBmpHeader parse the header, then keeps the layout facts in m_info and hands
 * the size to the record; no pixel is decoded here. The two factory functions use non-throwing
 * new, so running out of memory gives a null pointer instead of an exception.
 */
#include "graphics/readers/bmpreader.h"

#include <new>

#include "graphics/records/graphicrecord.h"
#include "storage/bufferedstoragefile.h"

ERRORCODE CBmpGraphicReader::Examine(const CGraphicImportInfo* info)
{
    CBufferedStorageFile file;
    CStorageDevice* device = nullptr;
    ERRORCODE e = OpenExamineDevice(info, &file, &device);
    int32_t width = 0, height = 0, headerSize = 0, offset = 0;
    int16_t bits = 0, compression = 0;
    if (e == ERRORCODE_None)
        e = ReadBmpHeader(device, &width, &height, &bits, &compression, &headerSize, &offset);
    // Closed before e is tested, so a failed header read leaves no open file behind.
    file.Close();
    if (e != ERRORCODE_None)
        return e;
    // The header reader takes any depth; only those the rows can be read at make a picture.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return ERRORCODE_TypeOutOfRange;
    // Reached only with an accepted depth, so a rejected file changes neither m_info nor the
    // record.
    m_info.m_header_size = static_cast<uint32_t>(headerSize);
    m_info.m_bits_per_pixel = static_cast<uint8_t>(bits);
    m_info.m_compression = static_cast<uint8_t>(compression);
    m_info.m_data_offset = static_cast<uint32_t>(offset);
    m_record->SetExamined(static_cast<int16_t>(width), static_cast<int16_t>(height), g_defaultImageResolution.m_x,
                          g_defaultImageResolution.m_y);
    return ERRORCODE_None;
}

namespace {

CGraphicReader* MakeBmpReader(CGraphicRecord* record) { return new (std::nothrow) CBmpGraphicReader(record); }

CImageSource* MakeBmpSource(CGraphicRecord* record, CStorageDevice* device)
{
    return new (std::nothrow) CBmpFileSource(record, device);
}

}  // namespace

void RegisterBmpGraphics() { RegisterGraphicKind(GRAPHIC_BMP, &MakeBmpReader, &MakeBmpSource); }
