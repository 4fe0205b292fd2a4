// Photoshop files (version 1, the composite image): the header, section offsets and channel
// sizes a graphic record keeps, the resolution resource, and the row decoder behind the PSD
// image source (raw or PackBits channels interleaved into rows; a channel beyond the colour
// channels becomes the transparency mask).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/readers/bytefeed.h"
#include "graphics/readers/formatsource.h"
#include "graphics/records/graphicreader.h"
#include "storage/errorcode.h"

// The reader's stored block (56 bytes).
struct CPsdInfo {
    static constexpr uint16_t kStoredSize = 56;
    static constexpr int kMaxChannels = 8;
    uint16_t m_channels = 0;
    uint16_t m_depth = 0;
    uint16_t m_mode = 0;
    uint16_t m_compression = 0;
    uint32_t m_colourModeData = 0;
    uint32_t m_resources = 0;
    uint32_t m_layers = 0;
    uint32_t m_imageData = 0;
    uint32_t m_channelSize[kMaxChannels] = {};
    void Store(uint8_t* block) const;
    void Load(const uint8_t* block);

    // 0 bitmap, 1 indexed or grey, 2 RGB; -14 for the modes refused.
    int Kind() const;
    int ColourChannels() const { return m_mode == 3 ? 3 : 1; }
    BOOL HasAlphaChannel() const { return Kind() >= 0 && m_channels > ColourChannels(); }
};

struct CPsdHeader {
    uint16_t m_width = 0;
    uint16_t m_height = 0;
    int16_t m_xResolution = 200;
    int16_t m_yResolution = 200;
};

// Examines a file: -14 for more than 8 channels; storage errors.
ERRORCODE ReadPsdHeader(CStorageDevice* file, CPsdHeader* header, CPsdInfo* info);
// Positions the file at the data of the image resource id; -20 when there is none.
ERRORCODE ReadPsdResources(const CPsdInfo& info, uint16_t id, uint32_t* size, CStorageDevice* file);

class CPsdDecoder {
public:
    CPsdDecoder(CStorageDevice* device, const CPsdInfo* info, uint16_t width, uint16_t height);

    uint32_t RowBytes() const { return m_channelRowBytes * static_cast<uint32_t>(m_info->ColourChannels()); }
    ERRORCODE Begin(uint8_t (*palette)[3], int entries, BOOL* filled);
    // count rows from first; with a mask, its rows (channel row bytes each) into mask, which
    // must then be given (-3 without).
    ERRORCODE ReadRows(int32_t first, uint8_t* destination, int32_t count, uint8_t* mask);

private:
    ERRORCODE DecodeChannelRow(int channel, uint8_t* destination, int step);
    uint16_t RowCount(int channel, int32_t row) const { return m_rowCounts[static_cast<size_t>(channel) * m_height + row]; }

    CStorageDevice* m_device;
    const CPsdInfo* m_info;
    uint16_t m_width, m_height;
    uint32_t m_channelRowBytes = 0;
    int m_channels = 0;
    int32_t m_row = -1;
    std::vector<uint16_t> m_rowCounts;
    // Each channel reads through a buffer of its own.
    std::unique_ptr<CByteFeed> m_feeds[CPsdInfo::kMaxChannels];
    uint32_t m_channelStart[CPsdInfo::kMaxChannels] = {};
    uint32_t m_offsets[CPsdInfo::kMaxChannels] = {};
};

// The reader of Photoshop graphics (kind 18).
class CPsdReader : public CBlockGraphicReader<CPsdInfo::kStoredSize> {
public:
    using CBlockGraphicReader::CBlockGraphicReader;
    ERRORCODE Examine(const CGraphicImportInfo* info) override;
    BOOL HasAlphaChannel() override { return Info().HasAlphaChannel(); }
    CPsdInfo Info() const;
};

class CPsdImageSource : public CFormatImageSource {
public:
    CPsdImageSource(CGraphicRecord* record, CStorageDevice* device);
    ERRORCODE GetInfo(CImageInfo* info) override;
    ERRORCODE BeginRows(CImagePalette* palette) override;
    ERRORCODE ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t* maskDest) override;
    // A picture with transparent parts shows what lies beneath it.
    BOOL NeedsBackground() override { return m_info.HasAlphaChannel(); }

private:
    CPsdInfo m_info;
    CPsdDecoder m_decoder;
};

void RegisterPsdGraphics();
