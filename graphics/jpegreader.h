// JPEG files through the program's JPEG codec: the decoder and encoder over storage devices
// (also used by the content tools), the reader that keeps the component count, and the image
// source that delivers grey or blue-green-red rows.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/formatsource.h"
#include "graphics/graphicreader.h"
#include "platform/outside/jpeg/jpeg.h"
#include "storage/errorcode.h"
#include "storage/storagedevice.h"

class CJpegDecoder {
public:
    static constexpr ERRORCODE kRowPassed = -1005;
    static constexpr ERRORCODE kReadError = -1006;
    static constexpr ERRORCODE kLibraryError = -1008;
    static constexpr ERRORCODE kNotJpeg = -1009;
    static constexpr ERRORCODE kNoOutput = -1013;

    CJpegDecoder();
    ~CJpegDecoder();

    // Reads the header from the device's start.
    ERRORCODE Begin(CStorageDevice* device);
    const jpeg::Header& Header() const { return m_header; }
    // Rows of components x width bytes. A row before the ones delivered starts the image again
    // from the device's start.
    ERRORCODE ReadRows(int32_t first, uint8_t* destination, int32_t count);
    void End();

private:
    class DeviceSource;
    ERRORCODE Restart();

    CStorageDevice* m_device = nullptr;
    std::unique_ptr<DeviceSource> m_source;
    jpeg::Decoder m_codec;
    jpeg::Header m_header;
    int32_t m_next = 0;
    bool m_started = false;
};

class CJpegEncoder {
public:
    static constexpr ERRORCODE kNoInputSpace = -1007;
    static constexpr ERRORCODE kWriteError = -1014;
    static constexpr int kQuality = 85;

    CJpegEncoder();
    ~CJpegEncoder();

    // bytesPerPixel 1 (grey) or 3 (blue, green, red).
    ERRORCODE Begin(CStorageDevice* device, int width, int height, int bytesPerPixel);
    ERRORCODE WriteRows(const uint8_t* rows, int32_t count);
    ERRORCODE End();

private:
    class DeviceSink;
    std::unique_ptr<DeviceSink> m_sink;
    jpeg::Encoder m_codec;
    int m_rowBytes = 0;
};

// The reader of JPEG graphics (kind 17): its block is the component count, 3 or 1.
class CJpegReader : public CBlockGraphicReader<2> {
public:
    using CBlockGraphicReader::CBlockGraphicReader;
    ERRORCODE Examine(const CGraphicImportInfo* info) override;
    int16_t Components() const;
};

class CJpegImageSource : public CFormatImageSource {
public:
    CJpegImageSource(CGraphicRecord* record, CStorageDevice* device);
    ERRORCODE GetInfo(CImageInfo* info) override;
    ERRORCODE BeginRows(CImagePalette* palette) override;
    ERRORCODE ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t* maskDest) override;
    void EndRows() override;

private:
    std::unique_ptr<CJpegDecoder> m_decoder;
};

void RegisterJpegGraphics();
