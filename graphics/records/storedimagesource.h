// The image source over the compressed copy of a graphic's decoded image that a document
// keeps (graphics/records/graphicrecord.h has the block's layout): strips expanded on demand into
// one strip buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "pageobjects/imagesource.h"
#include "storage/bufferedstoragefile.h"

class CGraphicRecord;
class CStorageDevice;

// The header of a stored image block, checked against itself: n strips of rowsPerStrip rows
// that cover the height, offsets rising inside the block.
struct CStoredImageHeader {
    static constexpr uint32_t kMaxStrips = 256;

    uint32_t m_strips = 0;
    uint32_t m_rows_per_strip = 0;
    uint32_t m_strip_bytes = 0;
    uint8_t m_flags = 0;
    CImageInfo m_info;
    std::vector<uint32_t> m_offsets;  // n + 1

    // ERRORCODE_BadChain for a header that does not describe a block of length bytes;
    // storage errors as they come.
    ERRORCODE Read(CStorageDevice* device, int32_t length);
};

class CStoredImageSource : public CImageSource {
public:
    explicit CStoredImageSource(CGraphicRecord* record);
    // Over a block already open on a device (it stays the caller's).
    explicit CStoredImageSource(CStorageDevice* device);
    ~CStoredImageSource() override;

    // 1 when the copy is ready; 0 when the picture must be read from its own file.
    BOOL Open();

    ERRORCODE GetInfo(CImageInfo* info) override;
    ERRORCODE BeginRows(CImagePalette*) override { return ERRORCODE_None; }
    ERRORCODE ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t* maskDest) override;

    const CStoredImageHeader& Header() const { return m_header; }

private:
    ERRORCODE LoadStrip(uint32_t strip);

    CGraphicRecord* m_record = nullptr;
    CBufferedStorageFile m_file;
    CStorageDevice* m_device = nullptr;
    bool m_open = false;
    CStoredImageHeader m_header;
    std::vector<uint8_t> m_strip;
    int64_t m_loaded = -1;  // the strip the buffer holds
};

// A stored source of the record's compressed image that opened, or none.
CImageSource* CreateStoredImageSource(CGraphicRecord* record);
