// The reader a graphic record owns for its kind: it examines the graphic's file (on import
// and when the file changed), sets the record's size, resolution and state, and keeps the
// few header facts its image source needs later as a fixed block stored with the record.
// Drawing is not the reader's job: raster kinds are read through an image source of their
// format, made by the record (CreateImageSource) from the factory registered for the kind.
#pragma once

#include <cstdint>

#include "pageobjects/imagesource.h"
#include "platform/base/windef.h"
#include "storage/errorcode.h"
#include "storage/storagedevice.h"

class CBufferedStorageFile;
class CGraphicRecord;
class CStorageDevice;
struct CGraphicImportInfo;

class CGraphicReader {
public:
    explicit CGraphicReader(CGraphicRecord* record) : m_record(record) {}
    CGraphicReader(const CGraphicReader&) = delete;
    CGraphicReader& operator=(const CGraphicReader&) = delete;
    virtual ~CGraphicReader() = default;

    // The reader's block as a sized block: a shorter stored block is zero-filled, a longer
    // one skipped.
    virtual ERRORCODE ReadStoredInfo(CStorageDevice* device) = 0;
    virtual ERRORCODE WriteStoredInfo(CStorageDevice* device) = 0;
    // Bytes WriteStoredInfo writes (2 + the block for a sized block).
    virtual LONG GetStoredInfoSize() = 0;
    // Reads the file's header (from the info's open device when it has one, else the
    // record's file by name), sets the record's width, height, resolutions and state 2 and
    // fills the block. -14 for a file not of the format or a variant not read; storage
    // errors as they come. On failure the record keeps its previous state.
    virtual ERRORCODE Examine(const CGraphicImportInfo* info) = 0;
    // Whether the image carries a channel beyond its colours (a transparency mask).
    virtual BOOL HasAlphaChannel() { return FALSE; }

    CGraphicRecord* GetRecord() const { return m_record; }

protected:
    // The device Examine reads: the info's open device (positioned at 0), else file named
    // with the record's file reference and opened read only. Close file when done.
    ERRORCODE OpenExamineDevice(const CGraphicImportInfo* info, CBufferedStorageFile* file,
                                CStorageDevice** device);

    CGraphicRecord* m_record;
};

// A reader whose stored form is one fixed block of Size bytes written as a sized block; the
// reader keeps its facts in m_block in their stored little-endian form.
template <uint16_t Size>
class CBlockGraphicReader : public CGraphicReader {
public:
    using CGraphicReader::CGraphicReader;
    static constexpr uint16_t kBlockSize = Size;

    ERRORCODE ReadStoredInfo(CStorageDevice* device) override;
    ERRORCODE WriteStoredInfo(CStorageDevice* device) override;
    LONG GetStoredInfoSize() override { return 2 + Size; }

protected:
    uint8_t m_block[Size] = {};
};

// Factories a reader kind registers: the reader of a record, and the image source over the
// record's file (device none) or over an open device. Answer none when memory runs out.
using GraphicReaderFactory = CGraphicReader* (*)(CGraphicRecord* record);
using ImageSourceFactory = CImageSource* (*)(CGraphicRecord* record, CStorageDevice* device);

// Kinds are 0 to 31; registering again replaces the factories.
void RegisterGraphicKind(int16_t kind, GraphicReaderFactory reader, ImageSourceFactory source);
GraphicReaderFactory GetGraphicReaderFactory(int16_t kind);
ImageSourceFactory GetImageSourceFactory(int16_t kind);

template <uint16_t Size>
ERRORCODE CBlockGraphicReader<Size>::ReadStoredInfo(CStorageDevice* device)
{
    return device->ReadSized(m_block, Size);
}

template <uint16_t Size>
ERRORCODE CBlockGraphicReader<Size>::WriteStoredInfo(CStorageDevice* device)
{
    return device->WriteSized(m_block, Size);
}
