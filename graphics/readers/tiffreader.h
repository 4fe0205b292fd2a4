// TIFF files: the first image's directory read into the summary a graphic record keeps, and
// the row decoder behind the TIFF image source (both byte orders; no compression, modified
// Huffman, LZW and PackBits; predictor 2; colour maps and grey response curves).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/readers/formatsource.h"
#include "graphics/readers/lzwdecoder.h"
#include "graphics/records/graphicreader.h"
#include "storage/blockdecoders.h"
#include "storage/bufferedstoragefile.h"
#include "storage/errorcode.h"

// The summary: the reader's stored block, 50 raw bytes.
struct CTiffSummary {
    static constexpr uint16_t kStoredSize = 50;

    int16_t m_loaded = 0;
    uint16_t m_byteOrder = 0x4949;
    uint16_t m_width = 0;
    uint16_t m_height = 0;
    uint16_t m_rowBytes = 0;
    uint16_t m_bits = 1;
    uint16_t m_rowsPerStrip = 0;
    uint16_t m_compression = 1;
    uint16_t m_photometric = 0;
    uint32_t m_stripOffsets = 0;  // the value field of tag 273
    uint16_t m_lastRowsRead = 0;
    int32_t m_lastStrip = -1;
    int32_t m_lastPosition = 0;
    int32_t m_colourTable = -1;
    uint16_t m_greyEntries = 0;
    int16_t m_greyUnit = -1;
    uint16_t m_samples = 1;
    uint16_t m_planar = 1;
    uint16_t m_predictor = 1;

    // Not stored: what the strip offsets are (for more than one strip).
    uint16_t m_stripType = 4;
    uint32_t m_stripCount = 1;

    void Store(uint8_t* block) const;
    void Load(const uint8_t* block);
    BOOL BigEndian() const { return m_byteOrder != 0x4949; }
};

// One directory entry of the tags the reader knows.
struct CTiffTag {
    BOOL m_present = FALSE;
    BOOL m_hasDefault = FALSE;
    uint8_t m_default[8] = {};
    uint16_t m_tag = 0;
    uint16_t m_type = 0;
    uint32_t m_count = 0;
    uint8_t m_value[4] = {};
    int32_t m_position = 0;
};

class CTiffDirectory {
public:
    static constexpr int kTags = 16;

    explicit CTiffDirectory(CStorageDevice* device) : m_device(device) {}

    // Reads the header and the first directory; -14 without the number 42.
    ERRORCODE ReadTiffDirectory(CTiffSummary* summary);
    // Entry index of a tag: -1 directory not loaded, -2 unknown tag, index past the count or an
    // absent tag without default, -14 a type above 12; the storage layer's errors.
    ERRORCODE GetTiffTagValue(uint16_t tag, uint32_t index, uint32_t* value, uint32_t* denominator = nullptr);
    // Fills the summary's image facts from the directory; the resolutions stay 0 when absent.
    ERRORCODE ReadTiffInfo(uint16_t* width, uint16_t* height, int32_t* xResolution, int32_t* yResolution,
                           CTiffSummary* summary);

private:
    CTiffTag* Find(uint16_t tag);
    uint32_t Swap(const uint8_t* p, int size) const;

    CStorageDevice* m_device;
    CTiffSummary* m_summary = nullptr;
    CTiffTag m_tags[kTags];
};

// The summary of a file, as examination makes it: 0, or -14 for what the reader refuses
// (a compression its rows cannot be read from among them). The resolutions are 300 when
// the file gives none.
ERRORCODE ExamineTiff(CStorageDevice* device, CTiffSummary* summary, int32_t* xResolution, int32_t* yResolution);

// The bytes of strips, read from the file in blocks for the decoders' block roads. Its own
// position moves as the decoders take bytes; the file is only read (and sought) per block.
class CTiffStripFeed : public CByteWindow {
public:
    // Whole pieces of the storage layer's large reads, so that they pass the file's own buffer.
    static constexpr uint32_t kBlockSize = 2 * CBufferedStorageFile::MaxBufferSize;

    explicit CTiffStripFeed(CStorageDevice* device) : m_device(device) {}

    // Moves to a file position: inside the block held, without a call; elsewhere the file
    // is sought there at once, so that a place it cannot take is answered now.
    ERRORCODE Seek(int64_t position);
    int64_t Position() const { return m_base + (m_next - m_buffer.data()); }
    // Copies count bytes; false when they are not all there (Error tells why).
    bool Take(uint8_t* destination, uint32_t count);
    // -7 when the file ended, or the file's own error; 0 after a Seek.
    ERRORCODE Error() const { return m_error; }
    bool Refill() override;

private:
    CStorageDevice* m_device;
    std::vector<uint8_t> m_buffer;
    int64_t m_base = 0;  // file position of m_buffer[0]
    ERRORCODE m_error = ERRORCODE_None;
};

// Reads rows of the first image, positioned by row index, strip by strip.
class CTiffDecoder {
public:
    CTiffDecoder(CStorageDevice* device, CTiffSummary* summary);

    // 0 black and white, 1 palette or grey, 2 RGB; -14 for other depths.
    int Kind() const;
    // Fills up to entries RGB triples from the colour map or grey response curve; *filled says
    // whether it did. Then sets up reading.
    ERRORCODE Begin(uint8_t (*palette)[3], int entries, BOOL* filled);
    // count packed rows (row bytes each) from first.
    ERRORCODE ReadRows(int32_t first, uint8_t* destination, int32_t count);
    void End() { m_lzw.reset(); }

private:
    ERRORCODE StripOffset(uint32_t strip, uint32_t* offset);
    ERRORCODE ReadOneRow(int32_t row, uint8_t* destination);

    CBufferedStorageFile m_file;
    CTiffSummary* m_summary;
    std::unique_ptr<CLzwDecoder> m_lzw;
    // Strips other than LZW's, read from the device itself; m_file is then left unbuffered,
    // so that both see the device as it stands.
    CTiffStripFeed m_feed;
    // The strip offsets, read once: looking each one up would move the read buffer away from
    // the strips every time.
    std::vector<uint32_t> m_offsets;
    uint16_t m_rowBytes = 0;
    uint16_t m_rowsPerStrip = 1;
    uint8_t m_endBits = 0;
    int32_t m_currentStrip = -1;
    int32_t m_rowsConsumed = 0;
};

// The reader of TIFF graphics (kinds 2 and 11): its block is the 50-byte summary, stored raw.
class CTiffReader : public CGraphicReader {
public:
    using CGraphicReader::CGraphicReader;
    ERRORCODE ReadStoredInfo(CStorageDevice* device) override;
    ERRORCODE WriteStoredInfo(CStorageDevice* device) override;
    LONG GetStoredInfoSize() override { return CTiffSummary::kStoredSize; }
    ERRORCODE Examine(const CGraphicImportInfo* info) override;
    CTiffSummary& Summary() { return m_summary; }

private:
    CTiffSummary m_summary;
};

class CTiffImageSource : public CFormatImageSource {
public:
    CTiffImageSource(CGraphicRecord* record, CStorageDevice* device);
    ERRORCODE GetInfo(CImageInfo* info) override;
    ERRORCODE BeginRows(CImagePalette* palette) override;
    ERRORCODE ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t* maskDest) override;
    void EndRows() override;

private:
    CTiffSummary m_summary;
    std::unique_ptr<CTiffDecoder> m_decoder;
};

void RegisterTiffGraphics();
