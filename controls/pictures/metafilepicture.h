// A placeable metafile taken from a file or from a module's resource, read lazily and
// played into a device context, recoloured record by record or as a black silhouette.
//
// The stored form, in files and resources alike (little-endian):
//
//   offset  size  field
//      0     4    signature PLACEABLE_METAFILE_KEY (0x9AC6CDD7)
//      4     2    handle (0 in files)
//      6     8    bounding box: left, top, right, bottom (signed 16-bit, metafile units)
//     14     2    metafile units per inch
//     16     4    reserved
//     20     2    checksum (not verified)
//     22    18    METAHEADER: type, header size, version, mtSize (32-bit, the whole
//                 metafile in 16-bit words), object count, largest record, parameters
//     40   ...    the metafile's records
//
// The metafile itself (METAHEADER and records) is mtSize x 2 bytes from offset 22. Some
// resources count the placeable header in mtSize too; the resource reader allows for it.
#pragma once

#include "platform/winframework/afxwin.h"

#include <cstdint>

inline constexpr DWORD kPlaceableHeaderBytes = PLACEABLE_HEADER_SIZE;
inline constexpr DWORD kMetaHeaderBytes = METAHEADER_SIZE;
inline constexpr UINT kMetaHeaderSizeOffset = 6;  // mtSize within the METAHEADER
// A resource shorter than both headers is refused (an empty one too: sizes are always known).
inline constexpr DWORD kSmallestMetafileResource = kPlaceableHeaderBytes + kMetaHeaderBytes;

// The readers behind the picture: each output is optional; TRUE when everything asked
// for was obtained. A file is opened denying others write access and always closed.
BOOL ReadMetafileFile(LPCSTR path, PlaceableHeader* placeable, METAHEADER* header, HMETAFILE* metafile);
BOOL ReadMetafileResource(HINSTANCE module, LPCSTR name, LPCSTR type, PlaceableHeader* placeable,
                          METAHEADER* header, HMETAFILE* metafile);

class CMetafilePicture {
public:
    CMetafilePicture() = default;
    CMetafilePicture(const CMetafilePicture&) = delete;
    CMetafilePicture& operator=(const CMetafilePicture&) = delete;
    virtual ~CMetafilePicture();

    // Forget the old source, take the new one and read its headers: their result.
    virtual BOOL SetResource(HINSTANCE module, LPCSTR name, LPCSTR type);
    virtual BOOL SetFile(LPCSTR path);
    // The headers once read, or null when they cannot be read.
    virtual const PlaceableHeader* GetPlaceableHeader();
    virtual const METAHEADER* GetMetaHeader();
    // Plays every record through PlayRecord; 0 when the metafile cannot be loaded.
    virtual BOOL Play(CDC* dc, BOOL black, DWORD userValue);
    // The colour to use for one found in a record; the base keeps it.
    virtual COLORREF MapColor(COLORREF color);
    virtual BOOL LoadMetafile();
    virtual void Clear();

    struct PlayContext {
        CMetafilePicture* picture;
        CDC* dc;
        BOOL black;
        DWORD userValue;
    };
    // Plays one record (colour records copied with their colour mapped); 1 goes on.
    virtual int PlayRecord(PlayContext* context, HANDLETABLE* table, METARECORD* record, int objects);
    virtual BOOL ReadHeaders();

    BOOL IsLoaded() const { return m_bLoaded; }

private:
    BOOL HasSource() const { return !m_path.IsEmpty() || m_module; }
    static int EnumProc(HDC hdc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data);

    CString m_path;
    HINSTANCE m_module;
    CString m_resourceName;       // a name, or empty with m_resourceId
    WORD m_resourceId = 0;        // an integer resource name
    CString m_resourceType;
    WORD m_resourceTypeId = 0;
    BOOL m_bHeaderRead = FALSE;
    BOOL m_bLoaded = FALSE;
    PlaceableHeader m_placeable;
    METAHEADER m_header;
    HMETAFILE m_hMetafile;
};
