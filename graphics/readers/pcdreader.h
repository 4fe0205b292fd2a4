// Photo CD images through the Photo CD access library "PCDLIB.DLL", loaded on first use: the
// binding of its seven entry points, the reader that picks a resolution the disc holds, and
// the image source that delivers blue-green-red rows, fetched in bands.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/readers/formatsource.h"
#include "graphics/records/graphicreader.h"
#include "platform/base/windef.h"
#include "platform/outside/photocd/photocd.h"

class CPhotoCDLibrary {
public:
    ~CPhotoCDLibrary();

    // Loads the library once per run; 1 when it and all its entry points are there.
    BOOL IsValid();
    // -1 when the library is not there; else the library's result (0, or its error number).
    int16_t Open(const char* path, int16_t* handle);
    int16_t Close(int16_t handle);
    int16_t ReadImageInfo(int16_t handle, uint8_t* info);
    int16_t GetCount(int16_t handle, uint32_t* resolutions, int16_t* count);
    int16_t SetResolution(int16_t handle, int16_t index);
    int16_t GetSize(int16_t handle, photocd::Rect* rect);
    int16_t GetBlock(int16_t handle, const photocd::Rect* rect, uint8_t* buffer, int32_t stride);

    // Lets the next IsValid try to load again (tests).
    void Unload();

private:
    HINSTANCE m_library = nullptr;
    BOOL m_mayLoad = TRUE;
    photocd::OpenProc m_PCDopen = nullptr;
    photocd::CloseProc m_PCDclose = nullptr;
    photocd::ReadImageInfoProc m_PCDreadImageInfo = nullptr;
    photocd::GetCountProc m_PCDgetCount = nullptr;
    photocd::SetResolutionProc m_PCDsetResolution = nullptr;
    photocd::GetSizeProc m_PCDgetSize = nullptr;
    photocd::GetBlockProc m_PCDgetBlock = nullptr;
};
extern CPhotoCDLibrary g_photoCdLibrary;

// The resolution settings: Draft for pictures read from the disc, Proof for those decoded
// once into the document's compressed copy. The application sets them from its
// configuration ([PhotoCD] Draft and Proof) at start-up.
struct CPhotoCdSettings {
    int16_t m_draft = 1;
    int16_t m_proof = 2;
};
extern CPhotoCdSettings g_photoCdSettings;
void SetPhotoCdSettings(const CPhotoCdSettings& settings);

// The nearest index to wanted whose bit is set in the mask (wanted - d before wanted + d), or
// -1 when none lies within 15.
int16_t NearestPhotoCdResolution(uint32_t mask, int16_t wanted);

// The reader of Photo CD graphics (kind 16): its block is the resolution index.
class CPcdReader : public CBlockGraphicReader<2> {
public:
    using CBlockGraphicReader::CBlockGraphicReader;
    ERRORCODE Examine(const CGraphicImportInfo* info) override;
    int16_t Resolution() const;
};

// Opens the record's image at a resolution (none when below 0): 0, -4 without a real path,
// -1 without the library, or the library's error.
int16_t OpenPcdFile(int16_t* handle, CGraphicRecord* record, int16_t resolution);

class CPcdImageSource : public CFormatImageSource {
public:
    // Bytes a band of rows may take; 0 reads without a band.
    static int32_t s_bandBudget;

    explicit CPcdImageSource(CGraphicRecord* record);
    ~CPcdImageSource() override;
    ERRORCODE GetInfo(CImageInfo* info) override;
    ERRORCODE BeginRows(CImagePalette* palette) override;
    ERRORCODE ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t* maskDest) override;
    void EndRows() override;

private:
    int16_t m_handle = 0;
    BOOL m_opened = FALSE;
    std::vector<uint8_t> m_band;
    int32_t m_rowsPerBand = 0;
    int32_t m_bandStart = -1;
    int32_t m_bandRows = 0;
    bool m_bandTried = false;
};

void RegisterPcdGraphics();
