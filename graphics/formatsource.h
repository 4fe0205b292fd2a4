// What the image sources of the file formats share: the graphic's file, read through a view
// of an open device when one is given, else prepared by the record (embedded copy, cached
// copy or the file by name), and the palette buffer as RGB triples.
#pragma once

#include <cstdint>
#include <new>

#include "graphics/graphicreader.h"
#include "graphics/graphicrecord.h"
#include "pageobjects/imagesource.h"
#include "storage/bufferedstoragefile.h"

class CFormatImageSource : public CImageSource {
public:
    ~CFormatImageSource() override;

protected:
    CFormatImageSource(CGraphicRecord* record, CStorageDevice* device);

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

    CGraphicRecord* m_record;
    CBufferedStorageFile m_file;
    ERRORCODE m_open_error = ERRORCODE_None;  // the file could not be prepared (-4 for BeginRows)
};

// Registers kind with reader R and source S (made from the record and an optional device).
template <typename R, typename S>
void RegisterFormatKind(int16_t kind)
{
    RegisterGraphicKind(
        kind, [](CGraphicRecord* record) -> CGraphicReader* { return new (std::nothrow) R(record); },
        [](CGraphicRecord* record, CStorageDevice* device) -> CImageSource* { return new (std::nothrow) S(record, device); });
}
