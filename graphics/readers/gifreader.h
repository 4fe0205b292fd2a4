// GIF files: the header facts a graphic record keeps and the row decoder behind the GIF image
// source (87a and 89a, global and local colour tables, extensions, interlace); gifwriter.h
// writes them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/readers/formatsource.h"
#include "graphics/readers/lzwdecoder.h"
#include "graphics/records/graphicreader.h"
#include "graphics/records/imagerowreader.h"
#include "platform/gdi/wingdi.h"
#include "storage/bufferedstoragefile.h"
#include "storage/errorcode.h"

// The reader's stored block (6 bytes).
struct CGifInfo {
    int16_t m_bits = 0;         // bits per pixel of the global colour table
    int16_t m_globalTable = 0;  // 1 when there is a global colour table
    int16_t m_interlaced = 0;   // of the first image
    static constexpr uint16_t kStoredSize = 6;
    void Store(uint8_t* block) const;
    void Load(const uint8_t* block);
};

// What the header, the logical screen and the first image descriptor say.
struct CGifHeader {
    int16_t m_width = 0;  // the logical screen
    int16_t m_height = 0;
    int16_t m_xResolution = 200;
    int16_t m_yResolution = 200;
    uint8_t m_background = 0;
    CGifInfo m_info;
    // The first image.
    uint16_t m_left = 0;
    uint16_t m_top = 0;
    uint16_t m_imageWidth = 0;
    uint16_t m_imageHeight = 0;
    uint8_t m_imageFlags = 0;
};

// Reads the 13-byte header and logical screen, skips the global table, finds the first image
// and reads its descriptor. -14 for a file not starting "GIF", -7 when no image follows.
ERRORCODE ReadGifHeader(CStorageDevice* stream, CGifHeader* header);
// 1 when positioned right after an image separator; 0 when the file ends or holds no image.
// Extensions are read over; stray bytes between blocks are ignored.
BOOL FindGifImageDescriptor(CStorageDevice* stream);

// A buffered view whose reads, in sub-block mode, take the bytes of the data sub-blocks and
// end at the empty one.
class CGifDataStream : public CBufferedStorageFile {
public:
    explicit CGifDataStream(CStorageDevice* parent) : CBufferedStorageFile(parent) {}
    void SetSubBlockMode(BOOL on)
    {
        m_subBlockMode = on;
        m_left = 0;
    }
    ERRORCODE Read(void* buffer, uint16_t count, uint16_t* pRead = nullptr) override;
    ERRORCODE Seek(int32_t position, int16_t origin) override;

private:
    BOOL m_subBlockMode = FALSE;
    int16_t m_left = 0;  // bytes left in the sub-block; -1 after the empty one
};

// Decodes the rows of a GIF's first image, placed on its logical screen: rows are the
// screen's width, positioned by row index; what the image does not cover is the background
// colour of the global table. Interlaced images are decoded once in file order into the row
// cache of a scaled row reader, which holds only the rows the data gave so far.
class CGifDecoder {
public:
    explicit CGifDecoder(CStorageDevice* device);
    ~CGifDecoder();

    // Reads the header; 0 or the header's error.
    ERRORCODE Examine(CGifHeader* header);
    // Fills up to entries RGB triples from the image's local table, else the global one;
    // *filled says whether a table was there. Then sets up decoding.
    ERRORCODE Begin(uint8_t (*palette)[3], int entries, BOOL* filled);
    // count screen rows from first into destination, width bytes each.
    ERRORCODE ReadRows(int32_t first, uint8_t* destination, int32_t count);
    void End();

    const CGifHeader& Header() const { return m_header; }
    // The palette index of the screen the image does not cover.
    uint8_t BackgroundIndex() const { return m_fill; }
    // Rows of an interlaced image kept so far.
    int32_t CachedRows() const { return m_cached; }

private:
    class StoredRows;

    ERRORCODE Restart();
    // Image rows in stored order.
    ERRORCODE DecodeImageRows(int32_t first, uint8_t* destination, int32_t count);
    // Image row r (display order) of an interlaced image into destination, through the cache.
    ERRORCODE InterlacedRow(int32_t r, uint8_t* destination, int32_t width);
    // The uncovered screen's index, where a local table replaces the global one.
    void ChooseFill(const uint8_t (*global)[3], int globalSize, const uint8_t (*local)[3], int localSize,
                    uint8_t (*palette)[3], int entries);

    CGifDataStream m_stream;
    CGifHeader m_header;
    BOOL m_examined = FALSE;
    std::unique_ptr<CLzwDecoder> m_lzw;
    int32_t m_dataStart = 0;
    int32_t m_rowsDecoded = 0;
    uint8_t m_codeSize = 0;
    uint8_t m_fill = 0;
    std::vector<uint8_t> m_row;  // one image row when it does not fill the screen row
    std::unique_ptr<StoredRows> m_stored;
    std::unique_ptr<CImageRowReader> m_cache;
    int32_t m_cached = 0;  // stored rows fetched into the cache
};

// Stored position of display row r of an interlaced image of height h.
int32_t GifInterlacedPosition(int32_t r, int32_t h);

// The reader of GIF graphics (kind 9).
class CGifReader : public CBlockGraphicReader<CGifInfo::kStoredSize> {
public:
    using CBlockGraphicReader::CBlockGraphicReader;
    ERRORCODE Examine(const CGraphicImportInfo* info) override;
    CGifInfo Info() const;
};

class CGifImageSource : public CFormatImageSource {
public:
    CGifImageSource(CGraphicRecord* record, CStorageDevice* device);
    ERRORCODE GetInfo(CImageInfo* info) override;
    ERRORCODE BeginRows(CImagePalette* palette) override;
    ERRORCODE ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t* maskDest) override;
    void EndRows() override { m_decoder.End(); }

private:
    CGifDecoder m_decoder;
};

void RegisterGifGraphics();
