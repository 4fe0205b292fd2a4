// PCX files: the header facts and resume points a graphic record keeps, and the run-length row
// decoder behind the PCX image source (1-bit with 1 to 4 planes, palette images of one plane,
// 24-bit as three 8-bit planes; the palette the header's version selects).
#pragma once

#include <cstdint>

#include "graphics/readers/bytefeed.h"
#include "graphics/readers/formatsource.h"
#include "graphics/records/graphicreader.h"
#include "storage/errorcode.h"

// A row whose data starts at a known file offset (0: not learnt yet).
struct CResumePoint {
    uint16_t m_row = 0;
    uint32_t m_offset = 0;
};

// Nine resume points at every eighth of an image, learnt while decoding.
struct CResumePoints {
    CResumePoint m_points[9];
    void Reset(uint16_t height, uint32_t firstOffset);
    // For a decoder at row and point that wants target: back to point 0 when the target lies
    // before it, then on to the last learnt point at or before the target; seeks the feed
    // there. The rows left up to the target are the caller's to skip.
    ERRORCODE MoveTowards(CByteFeed& feed, int32_t& row, int& point, int32_t target) const;
    // Notes the feed's position in every point whose row the decoder has just reached.
    void Learn(const CByteFeed& feed, int32_t row, int& point);
    void Store(uint8_t* block) const;  // 54 bytes
    void Load(const uint8_t* block);
};

// The reader's stored block (58 bytes).
struct CPcxInfo {
    static constexpr uint16_t kStoredSize = 58;
    uint16_t m_bytesPerLine = 0;
    uint8_t m_planes = 0;
    uint8_t m_bits = 0;
    CResumePoints m_resume;
    void Store(uint8_t* block) const;
    void Load(const uint8_t* block);
};

// Reads the 68 header bytes: -14 unless byte 0 is 10 and byte 2 is 1. Leaves the stream at 128.
ERRORCODE ReadPcxHeader(CStorageDevice* stream, uint16_t* width, uint16_t* height, CPcxInfo* info);

class CPcxDecoder {
public:
    CPcxDecoder(CStorageDevice* device, CPcxInfo* info, uint16_t width, uint16_t height);

    // 0 black and white, 1 indexed, 2 RGB; -14 for other depths.
    int Kind() const;
    int Bits() const { return m_info->m_bits ? m_info->m_bits : 1; }
    int Planes() const { return m_info->m_planes; }
    // Packed row bytes: planes runs of plane row bytes, or interleaved RGB.
    uint32_t RowBytes() const { return m_planeRowBytes * m_info->m_planes; }

    ERRORCODE Begin(uint8_t (*palette)[3], int entries, BOOL* filled);
    ERRORCODE ReadRows(int32_t first, uint8_t* destination, int32_t count);

private:
    // Decodes one row into destination (null: discards it).
    ERRORCODE DecodeRow(uint8_t* destination);
    ERRORCODE GoTo(int32_t row);

    CStorageDevice* m_device;
    CByteFeed m_feed;
    CPcxInfo* m_info;
    uint16_t m_height;
    uint32_t m_planeRowBytes;
    int32_t m_row = 0;
    int m_point = 0;
};

// The reader of PCX graphics (kind 3).
class CPcxReader : public CBlockGraphicReader<CPcxInfo::kStoredSize> {
public:
    using CBlockGraphicReader::CBlockGraphicReader;
    ERRORCODE Examine(const CGraphicImportInfo* info) override;
    CPcxInfo Info() const;
    void SetInfo(const CPcxInfo& info) { info.Store(m_block); }
};

class CPcxImageSource : public CFormatImageSource {
public:
    CPcxImageSource(CGraphicRecord* record, CStorageDevice* device);
    ERRORCODE GetInfo(CImageInfo* info) override;
    ERRORCODE BeginRows(CImagePalette* palette) override;
    ERRORCODE ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t* maskDest) override;

private:
    CPcxInfo m_info;
    CPcxDecoder m_decoder;
};

void RegisterPcxGraphics();
