// CUT files: 8-bit run-length rows whose colours come from a companion palette file (".PAL",
// in its plain or block layout); the header facts and resume points a graphic record keeps,
// and the row decoder behind the CUT image source.
#pragma once

#include <cstdint>

#include "graphics/readers/bytefeed.h"
#include "graphics/readers/formatsource.h"
#include "graphics/readers/pcxreader.h"
#include "graphics/records/graphicreader.h"
#include "platform/framework/cstring.h"
#include "storage/errorcode.h"

// The reader's stored block (56 bytes).
struct CCutInfo {
    static constexpr uint16_t kStoredSize = 56;
    uint16_t m_paletteFound = 0;
    CResumePoints m_resume;
    void Store(uint8_t* block) const;
    void Load(const uint8_t* block);
};

// Reads the 6-byte header.
ERRORCODE ReadCutHeader(CStorageDevice* stream, uint16_t* width, uint16_t* height, CCutInfo* info);
// The palette file's name: the text after the name's last "." replaced by "PAL".
CString CutPaletteName(const char* name);
// Reads up to entries RGB triples from a palette file; FALSE when it cannot be read.
BOOL ReadCutPalette(CStorageDevice* file, uint8_t (*palette)[3], int entries);

class CCutDecoder {
public:
    CCutDecoder(CStorageDevice* device, CCutInfo* info, uint16_t width, uint16_t height);

    ERRORCODE Begin();
    // count rows of width bytes from first.
    ERRORCODE ReadRows(int32_t first, uint8_t* destination, int32_t count);

private:
    ERRORCODE DecodeRow(uint8_t* destination);
    ERRORCODE SkipRow();
    ERRORCODE GoTo(int32_t row);

    CByteFeed m_feed;
    CCutInfo* m_info;
    uint16_t m_width, m_height;
    int32_t m_row = 0;
    int m_point = 0;
};

// The reader of CUT graphics (kind 10).
class CCutReader : public CBlockGraphicReader<CCutInfo::kStoredSize> {
public:
    using CBlockGraphicReader::CBlockGraphicReader;
    ERRORCODE Examine(const CGraphicImportInfo* info) override;
    CCutInfo Info() const;
    void SetInfo(const CCutInfo& info) { info.Store(m_block); }
};

class CCutImageSource : public CFormatImageSource {
public:
    CCutImageSource(CGraphicRecord* record, CStorageDevice* device);
    ERRORCODE GetInfo(CImageInfo* info) override;
    ERRORCODE BeginRows(CImagePalette* palette) override;
    ERRORCODE ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t* maskDest) override;

private:
    CCutInfo m_info;
    CCutDecoder m_decoder;
};

void RegisterCutGraphics();
