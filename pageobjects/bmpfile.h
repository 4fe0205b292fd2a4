// Windows bitmap files and device-independent bitmaps.
//
// BMP file, little-endian:
//   offset  size  field
//   0       2     signature 0x4D42 ("BM")
//   2       4     file size
//   6       2     reserved (0)
//   8       2     reserved (0)
//   10      4     offset of the pixel data from the start of the file
//   14      4     header size: 12 (older form) or 40 (36 is taken as 40; longer
//                 headers begin with the 40-byte form)
//   18      ...   header, colour table, pixel data
// The 40-byte header: width, height (32-bit), planes, bits per pixel (16-bit),
// compression (32-bit: 0 none, 1 RLE8, 2 RLE4), image size, resolutions, colours used,
// colours important (32-bit); colour entries are blue, green, red, 0. The 12-byte
// header: width, height, planes, bits per pixel (16-bit); entries are blue, green, red;
// no compression. Rows are stored bottom row first, each padded to 4 bytes.
//
// The BMP information a graphic record keeps, a sized block of 10 bytes:
//   0  4  header size
//   4  1  bits per pixel
//   5  1  compression
//   6  4  pixel data offset
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/windef.h"
#include "platform/gdi/wingdi.h"
#include "pageobjects/graphicimportinfo.h"
#include "pageobjects/imagesource.h"
#include "storage/errorcode.h"
#include "storage/memorystoragefile.h"
#include "storage/storagedevice.h"
#include "storage/storagefile.h"

class CDocumentDatabase;
class CDocumentObject;
class CGraphicRecordBase;

struct CBmpInfo {
    uint32_t m_header_size = 0;
    uint8_t m_bits_per_pixel = 0;
    uint8_t m_compression = 0;
    uint32_t m_data_offset = 0;

    static constexpr uint16_t StoredSize = 10;
    ERRORCODE Read(CStorageDevice* device);
    ERRORCODE Write(CStorageDevice* device) const;
    int32_t SizeOf(CStorageDevice* device) const;
};

// Reads the file header and the info header from the device's current start (0).
// -14 when the signature is not "BM", the header size is unknown, or the sizes or
// depth cannot be a picture; storage errors as they come.
ERRORCODE ReadBmpHeader(CStorageDevice* device, int32_t* width, int32_t* height, int16_t* bitsPerPixel,
                        int16_t* compression, int32_t* headerSize, int32_t* dataOffset);

// Rows of a BMP picture, uncompressed or run-length encoded, in stored order.
class CBmpRowReader : public CImageSource {
public:
    ERRORCODE GetInfo(CImageInfo* info) override;
    ERRORCODE BeginRows(CImagePalette* palette) override;
    // Packed rows as stored (bottom row first), without the 4-byte padding.
    ERRORCODE ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t* maskDest) override;

    int32_t RowBytes() const { return m_row_bytes; }
    int32_t Stride() const { return m_stride; }

protected:
    // The picture's header fields, filled by the subclass before GetInfo.
    int32_t m_width = 0;
    int32_t m_height = 0;
    int16_t m_bits = 0;
    int16_t m_compression = 0;
    int32_t m_header_size = 0;
    int32_t m_data_offset = 0;
    bool m_have_header = false;
    ERRORCODE m_header_error = ERRORCODE_Unexpected;  // what GetInfo answers without a header

    // Colour table entries of entrySize bytes from the table's start.
    virtual ERRORCODE ReadColorTable(uint8_t* out, int32_t entries, int32_t entrySize) = 0;
    // Positions the byte stream at the pixel data.
    virtual ERRORCODE StartData() = 0;
    virtual ERRORCODE ReadBytes(uint8_t* out, int32_t count) = 0;
    // Counts in 64 bits: a skip over many rows may pass the 32-bit range.
    virtual ERRORCODE SkipBytes(int64_t count) = 0;

private:
    ERRORCODE Validate() const;
    ERRORCODE DecodeRow(uint8_t* row);
    int32_t m_row_bytes = 0;
    int32_t m_stride = 0;
    int32_t m_current = 0;
    bool m_begun = false;
    bool m_ended = false;  // an end-of-bitmap escape was met: later rows are empty
};

// Over a BMP file: an open storage device (it stays the caller's), or the graphic
// record's file, opened here with the record's OpenFile and closed with the source.
class CBmpFileSource : public CBmpRowReader {
public:
    explicit CBmpFileSource(CStorageDevice* device);
    explicit CBmpFileSource(CGraphicRecordBase* record, CStorageDevice* device = nullptr);
    ~CBmpFileSource() override;

protected:
    ERRORCODE ReadColorTable(uint8_t* out, int32_t entries, int32_t entrySize) override;
    ERRORCODE StartData() override;
    ERRORCODE ReadBytes(uint8_t* out, int32_t count) override;
    ERRORCODE SkipBytes(int64_t count) override;

private:
    ERRORCODE Fill();
    void ReadHeader();
    CStorageFile m_file;  // the record's file, when the source opened it
    BOOL m_own_file = FALSE;
    CStorageDevice* m_device;
    uint8_t m_buffer[2048];
    int32_t m_buffer_pos = 0;
    int32_t m_buffer_len = 0;
};

// Over a packed DIB in memory (40-byte header, colour table, bits). size, when not 0,
// bounds the bytes that may be read.
class CDibSource : public CBmpRowReader {
public:
    explicit CDibSource(const BITMAPINFOHEADER* dib, uint32_t size = 0);

protected:
    ERRORCODE ReadColorTable(uint8_t* out, int32_t entries, int32_t entrySize) override;
    ERRORCODE StartData() override;
    ERRORCODE ReadBytes(uint8_t* out, int32_t count) override;
    ERRORCODE SkipBytes(int64_t count) override;

private:
    const uint8_t* m_dib;
    uint64_t m_size;
    uint64_t m_pos = 0;
};

int DibColorCount(const BITMAPINFOHEADER* header);
int DibColorTableSize(const BITMAPINFOHEADER* header);
uint8_t* DibBits(BITMAPINFOHEADER* header);
// Clears the header and sets size 40, the sizes, planes 1 and 1, 4, 8 or 24 bits for
// the depth; answers the image size.
uint32_t InitBitmapInfoHeader(BITMAPINFOHEADER* header, int32_t width, int32_t height, int depth);

// A packed DIB of a device bitmap in a new movable global block, read on the screen's
// context (with the palette realised when given). -2 for a missing bitmap or bits that
// cannot be read (no block then), -9 when the block cannot be allocated.
ERRORCODE DibFromBitmap(HBITMAP bitmap, HPALETTE palette, HGLOBAL* block);

// The 14-byte file header that makes the packed DIB a BMP file: "BM", file size,
// 0, 0, data offset; answers the DIB's size (header, table and image).
uint32_t MakeBmpFileHeader(const BITMAPINFOHEADER* dib, uint8_t out[14]);

// Presents a packed DIB as a BMP file: the memory file is made of the file header
// (filled here) and the DIB, neither copied; both must outlive the file.
ERRORCODE MakeBmpMemoryFile(BITMAPINFOHEADER* dib, uint8_t fileHeader[14], CMemoryStorageFile* file);

// Reads the header of the graphic record's file (opened with the record's OpenFile in a
// buffered storage file) into the BMP information and the record's common information:
// width and height, the default image resolution and the kind value 2. The record's
// common information is the caller's (the graphic layer owns the record's fields).
ERRORCODE GetBmpInfo(CGraphicRecordBase* record, CBmpInfo* info, CGraphicInfo* common);

// A picture object (type 1) of the database made from a packed DIB, presented to it as an
// in-memory BMP file named name for the time of the creation. The trace tells the DIB's
// width, height and depth. On failure *object is none and the answer the database's last
// error.
ERRORCODE CreatePictureFromDib(const char* name, CDocumentDatabase* database, BITMAPINFOHEADER* dib,
                               CDocumentObject** object);
// The same for a device bitmap, through DibFromBitmap; -9 when its block cannot be locked.
ERRORCODE CreatePictureFromBitmap(const char* name, CDocumentDatabase* database, HBITMAP bitmap,
                                  CDocumentObject** object, HPALETTE palette);
