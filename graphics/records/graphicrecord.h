// The graphic record (type 5): what every picture of one graphic file shares. It names the
// file, knows its kind, size, resolution and stamp, may keep an embedded copy of the file or
// a compressed copy of the decoded image in the document, and owns the reader of its kind.
//
// Stored form (little-endian):
//   sized block of 32 bytes, the info block:
//     0  i16 kind           2  u16 reserved (written back as read)
//     4  i32 embedded copy (file-data record, type 11; 0 none)
//     8  i16 use count     10  i16 horizontal dpi   12  i16 vertical dpi
//    14  i16 width         16  i16 height           18  i16 state
//    20  i32 owned record (deleted with the graphic in state 5)
//    24  i32 file stamp (modification time when last examined)
//    28  i32 compressed image (file-data record, type 11; 0 none)
//   string name, string file reference (u16 length counting the zero, 0 for none)
//   the reader's stored block, when the kind has a reader
//   in state 1 the mask bits: height rows of (width + 7) / 8 bytes, raw
//
// The compressed image, a file-data record:
//   0 u32 strip count n   4 u32 rows per strip   8 u32 bytes of one uncompressed strip
//  12 u8 flags (bit 0: strips are raw deflate blocks; clear: the older implode form)
//  13 u8 0   14 the image description (26 bytes)   40 u32 x (n + 1) strip offsets from the
//  block's start, the last the end of the last strip; then the strips.
// Threads: one thread only; graphic records live in a document database of the storage layer.
#pragma once

#include "storage/graphiccachebase.h"

#include <cstdint>
#include <memory>

#include "graphics/records/graphicreader.h"
#include "pageobjects/graphicimportinfo.h"
#include "platform/base/windef.h"
#include "storage/errorcode.h"
#include "storage/recordinterfaces.h"

class CStorageDevice;
class CStorageFile;
class CDocumentObject;
class CRenderResult;

// Graphic kinds (16-bit, stored).
enum GraphicKind : int16_t {
    GRAPHIC_BITMAP = 0,  // an in-memory bitmap
    GRAPHIC_SHP = 1,
    GRAPHIC_TIFF = 2,
    GRAPHIC_PCX = 3,
    GRAPHIC_POG = 5,
    GRAPHIC_PNG = 6,
    GRAPHIC_CNG = 7,
    GRAPHIC_DAT = 8,
    GRAPHIC_GIF = 9,
    GRAPHIC_CUT = 10,
    GRAPHIC_TIFF_OLD = 11,  // read as TIFF
    GRAPHIC_BMP = 12,
    GRAPHIC_CGM = 13,
    GRAPHIC_WPG = 14,
    GRAPHIC_WMF = 15,
    GRAPHIC_PHOTOCD = 16,
    GRAPHIC_JPEG = 17,
    GRAPHIC_PSD = 18,
};

// Graphic states (16-bit, stored).
enum GraphicState : int16_t {
    GRAPHIC_STATE_NEW = 0,     // not examined
    GRAPHIC_STATE_MASKED = 1,  // examined, mask bits kept in the record
    GRAPHIC_STATE_EXAMINED = 2,
    GRAPHIC_STATE_LOCATING = 4,   // the file is missing and a replacement is sought (read as 2)
    GRAPHIC_STATE_OWNER = 5,      // as 2, with an owned record
    GRAPHIC_STATE_IN_MEMORY = 6,  // an in-memory bitmap (kind 0)
};

// The stamp of a file that does not exist: no modification time is this value, so a file
// that appears later counts as changed.
constexpr int32_t kMissingFileStamp = static_cast<int32_t>(0x80000001u);

// The CD graphics cache is the storage layer's CGraphicCacheBase (storage/graphiccachebase.h):
// until the program installs one every file counts as not cached.

// A file's modification time (0 for a file name that is none), through the storage layer's
// name translation; kMissingFileStamp when it does not exist.
using FileStampFunction = int32_t (*)(const char* fileReference);
void SetFileStampFunction(FileStampFunction function);  // none: the file system's
int32_t GetGraphicFileStamp(const char* fileReference);

class CGraphicRecord : public CGraphicRecordBase {
public:
    static constexpr uint16_t kInfoSize = 32;

    CGraphicRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument);
    ~CGraphicRecord() override;

    ERRORCODE Read(CStorageDevice* device) override;
    ERRORCODE Write(CStorageDevice* device) override;
    LONG GetStoredSize(CStorageDevice* device) override;
    ERRORCODE CopyFrom(CDatabaseRecord* source) override;
    void OnDelete() override;
    const char* GetSharedName() const override { return m_file_reference; }

    ERRORCODE SetFromImportInfo(const CGraphicImportInfo* info);
    ERRORCODE SetName(const char* text);
    ERRORCODE SetFileReference(const char* text);
    // Keeps a copy of the one-bit image, GetMaskSize() bytes of the record's width and height;
    // none drops it. Fails for a record without size.
    ERRORCODE SetMaskBits(const uint8_t* bits);
    // The kind told by the first bytes (WPG, TIFF, GIF, BMP, WMF, PSD), else by the extension;
    // 0 when none is known, or a negative error.
    static int16_t GraphicKindFromContent(const char* fileReference, CStorageDevice* device);
    static int16_t GraphicKindFromExtension(const char* fileReference);
    // Replaces the reader by the one of the record's kind. A kind without a reader: none,
    // and ERRORCODE_TypeOutOfRange unless forStoredData.
    ERRORCODE CreateReader(BOOL forStoredData);
    // Prepares file to read the graphic's bytes: the embedded copy, else the cached copy,
    // else the file by name (opened later through the storage layer's name translation).
    ERRORCODE OpenFile(BOOL refresh, CStorageFile* file) override;
    ERRORCODE RefreshInfo(BOOL checkStamp) override;
    void UpdateFileStamp(int32_t stamp);
    // Asks the document for a replacement file until one is examined or it gives up (the
    // handler gets the record, a fresh import info and a flag word kept across its calls);
    // always answers the drawing error of a missing file, so that the drawing stops.
    CRenderResult* LocateMissingGraphic(CDocumentObject* pending);
    ERRORCODE EmbedFileCopy(CStorageDevice* device);
    ERRORCODE BuildCompressedImage(CStorageDevice* device);
    // The image source of the graphic (the stored copy when useCompressed and there is one),
    // or none.
    CImageSource* CreateImageSource(BOOL useCompressed, CStorageDevice* device);
    ERRORCODE ExportAsBmp(CStorageDevice* device);
    // ((width + 7) / 8) x height, in 32 bits: a mask passes 64 KB at 1000 x 600 pixels.
    int32_t GetMaskSize() const;

    CGraphicReader* GetReader() const { return m_reader; }
    const char* GetName() const { return m_name; }
    const char* GetFileReference() const { return m_file_reference; }
    const uint8_t* GetMaskBits() const { return m_mask_bits; }
    BOOL IsRefreshed() const { return m_refreshed; }

    // Set by the readers when they examine the file. The record keeps sizes in 16 bits: an
    // image of more than 32767 pixels a side (or of a negative size) is refused with
    // ERRORCODE_TypeOutOfRange and leaves the record as it was.
    static constexpr int32_t kMaxSide = 32767;
    ERRORCODE SetExamined(int32_t width, int32_t height, int16_t xResolution, int16_t yResolution);

    // The info block's fields.
    int16_t m_graphic_kind = 0;
    uint16_t m_reserved = 0;
    LONG m_embedded = 0;
    int16_t m_x_resolution = 0;
    int16_t m_y_resolution = 0;
    int16_t m_width = 0;
    int16_t m_height = 0;
    int16_t m_state = 0;
    LONG m_owned = 0;
    int32_t m_stamp = 0;
    LONG m_compressed = 0;

    BITMAPINFOHEADER* m_bitmap = nullptr;  // a kind-0 graphic's bitmap, not owned

private:
    // The image source of CreateImageSource with its description queried.
    ERRORCODE QueriedSource(BOOL useCompressed, CStorageDevice* device, std::unique_ptr<CImageSource>* source,
                            CImageInfo* info);
    void StoreInfo(uint8_t out[kInfoSize]) const;
    void LoadInfo(const uint8_t in[kInfoSize]);
    void FreeMask();

    CGraphicReader* m_reader = nullptr;
    char* m_name = nullptr;
    char* m_file_reference = nullptr;
    uint8_t* m_mask_bits = nullptr;
    BOOL m_refreshed = FALSE;
};

// The record creator of type 5: the argument, when given, is a CGraphicImportInfo.
ERRORCODE CreateGraphicRecord(LONG number, WORD type, CRecordDatabase* database, LPARAM argument, LONG* slot,
                              CDatabaseRecord** record);
// Makes new document databases create graphic records; run once at start-up.
void RegisterGraphicRecordType();
