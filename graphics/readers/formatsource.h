// What the image sources of the file formats share beyond their file: the record's reader,
// its size, the palette buffer as RGB triples, and the registration of a kind.
#pragma once

#include <cstdint>
#include <new>

#include "graphics/readers/graphicfilesource.h"
#include "graphics/records/graphicreader.h"
#include "graphics/records/graphicrecord.h"
#include "pageobjects/imagesource.h"

class CFormatImageSource : public CGraphicFileSource {
public:
    // Buffers go before the file closes.
    ~CFormatImageSource() override { EndRead(); }

protected:
    CFormatImageSource(CGraphicRecord* record, CStorageDevice* device) : CGraphicFileSource(record, device) {}

    // The record's reader when it is of type R.
    template <typename R>
    R* Reader() const
    {
        return m_record ? dynamic_cast<R*>(m_record->GetReader()) : nullptr;
    }
    static uint8_t (*Triples(CImagePalette* palette))[3]
    {
        return palette && palette->m_entries ? reinterpret_cast<uint8_t(*)[3]>(palette->m_entries) : nullptr;
    }
    static int Entries(const CImagePalette* palette) { return palette && palette->m_entries ? palette->m_count : 0; }
    // The record's size, as the rows of the source have it.
    uint16_t Width() const { return m_record ? static_cast<uint16_t>(m_record->m_width) : 0; }
    uint16_t Height() const { return m_record ? static_cast<uint16_t>(m_record->m_height) : 0; }
    // The description's depth, with the record's size.
    ERRORCODE Describe(CImageInfo* info, int kind, int bits, int planes) const
    {
        info->m_kind = static_cast<int16_t>(kind);
        info->m_bits = static_cast<uint8_t>(bits);
        info->m_planes = static_cast<uint8_t>(planes);
        info->m_width = static_cast<int16_t>(Width());
        info->m_height = static_cast<int16_t>(Height());
        return ERRORCODE_None;
    }
};

// Registers kind with reader R and source S (made from the record and an optional device).
template <typename R, typename S>
void RegisterFormatKind(int16_t kind)
{
    RegisterGraphicKind(
        kind, [](CGraphicRecord* record) -> CGraphicReader* { return new (std::nothrow) R(record); },
        [](CGraphicRecord* record, CStorageDevice* device) -> CImageSource* { return new (std::nothrow) S(record, device); });
}
