// Metafile pictures: files with the 22-byte placeable header in front of a metafile. The
// reader's examine pass takes the picture's size and resolution from the header; the player
// loads the metafile once and plays it record by record onto the picture's box, with the
// picture's recolouring, mirroring and black-and-white mode applied to the records it copies
// and patches, into an off-screen colour bitmap and mask on screens (transparent where
// nothing was drawn) or straight onto other devices, and can stop between two records and go
// on later. Metafiles from the clipboard become picture objects holding a placeable copy.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "graphics/records/graphicreader.h"
#include "graphics/vector/vectorplayer.h"
#include "platform/gdi/metafile.h"
#include "storage/bufferedstoragefile.h"

class CDocumentObject;
class CObjectTypeRegistry;
class CStorageDevice;

class CWmfGraphicReader : public CBlockGraphicReader<2> {
public:
    using CBlockGraphicReader::CBlockGraphicReader;
    // Width and height from the header's box, both resolutions its units per inch; -14 for
    // a file without the placeable key.
    ERRORCODE Examine(const CGraphicImportInfo* info) override;
};

void RegisterWmfGraphics();

// The records that draw: a resumed pass skips those already drawn and plays the rest, so
// the objects, colours and mapping they rely on are in place again.
BOOL IsMetafileDrawingRecord(WORD function);

class CWmfPlayer {
public:
    // Plays the graphic's data (the record's file, refreshed).
    explicit CWmfPlayer(CGraphicRecord* record);
    // Plays the file of that name (tools and tests).
    explicit CWmfPlayer(const char* fileName);
    CWmfPlayer(const CWmfPlayer&) = delete;
    CWmfPlayer& operator=(const CWmfPlayer&) = delete;
    ~CWmfPlayer();

    // Plays the bytes of an open device instead (fuzzing, in-memory imports).
    void ReadFromDevice(CStorageDevice* device);

    // Reads the placeable header and the metafile behind it into a metafile handle (once):
    // -14 without the key or for bytes that are no metafile, -9 without memory, storage
    // errors as they come.
    ERRORCODE LoadMetafile();

    // A record's colour with recolouring and the colour correction applied; palette-index
    // colours are kept.
    COLORREF MapMetafileColor(COLORREF color) const;

    // Draws the picture for one request. The box is the rectangle the header's box maps
    // onto, in the device's own pixels on the screen and in the units of the device's
    // mapping on printers and bitmaps (a print scale), or under a mapping the request keeps.
    // Interrupted: keep the player and call again; the records drawn before the stop are not
    // drawn again.
    VectorBandResult PlayMetafileBanded(const VectorDrawRequest& request);

    const PlaceableHeader& Header() const { return m_header; }
    int32_t RecordsPlayed() const { return m_played; }
    // Why the last drawing could not load the metafile; 0 when it could.
    ERRORCODE LoadError() const { return m_load_error; }

private:
    static int RecordProc(HDC hdc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data);
    int OnRecord(HDC hdc, HANDLETABLE* table, METARECORD* record, int objects);
    // Plays a record into the target, with the device's palette around blits.
    void PlayInto(HDC hdc, HANDLETABLE* table, const METARECORD* record, int objects);
    void PlayStretchDibWithPalette(HDC hdc, const METARECORD* record);
    void MaskPass(const METARECORD* record, WORD function);
    void Flush(BOOL resetMapping);
    BOOL MakeBitmaps(int32_t width, int32_t height);
    void ReleaseOffscreen();

    CBufferedStorageFile m_file;
    ERRORCODE m_open_error = ERRORCODE_None;
    ERRORCODE m_load_error = ERRORCODE_None;
    HMETAFILE m_metafile{};
    PlaceableHeader m_header;
    int32_t m_objects = 0;

    const VectorDrawRequest* m_request = nullptr;
    HDC m_target = nullptr;
    int m_target_saved = 0;
    int m_stop = -2;  // -2 before and while playing, 0 complete, else the abort answer
    int32_t m_seen = 0, m_played = 0;
    BOOL m_black_white = FALSE, m_reversed = FALSE, m_mirror_x = FALSE, m_mirror_y = FALSE;
    RECT m_visible{};
    HPALETTE m_palette{};

    COffscreenPair m_pair;
    std::vector<HGDIOBJ> m_mask_slots;  // the objects the records made in the mask

    std::chrono::steady_clock::time_point m_last_transfer;
    BOOL m_dirty = FALSE;
    VectorRecolor m_recolor;
    // Added to every window origin when the caller's mapping is kept (else 0), and the
    // values saved states hold.
    POINT m_origin_offset{};
    std::vector<POINT> m_offset_stack;
};

// A metafile (from the clipboard) as a picture object holding an embedded placeable copy:
// the box is (0, 0, |x extent|, |y extent|) in the units per inch of the mapping mode. 0 with
// the object; -9 when memory or the copy fails; else the document's error of making it.
int CopyMetafileData(const char* fileName, CObjectTypeRegistry* document, const METAFILEPICT& picture,
                     CDocumentObject** object);
