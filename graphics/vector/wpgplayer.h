// WPG pictures of version 1 (little-endian records): the examine pass reads the header and
// the start record for the picture's size; the draw pass plays polygons, rectangles,
// polylines, lines and full ellipses (drawn unrotated). Bitmaps, text, PostScript, markers
// and elliptical arcs are read past.
#pragma once

#include <array>
#include <vector>

#include "graphics/records/graphicreader.h"
#include "graphics/vector/vectorplayer.h"

class CWpgPlayer : public CVectorPlayer {
public:
    enum Pass : int16_t { EXAMINE = 0, DRAW = 1 };
    CWpgPlayer(CGraphicRecord* record, Pass pass);
    CWpgPlayer(const char* fileName, Pass pass);

    BOOL ReadPoint(int16_t* x, int16_t* y) override;
    void ResetAttributes() override;
    ERRORCODE Rewind() override;
    BOOL PlayNextElement(BOOL* drew) override;

    // The header and the start record; -14 for a file not of the format.
    ERRORCODE Examine(int16_t* width, int16_t* height);
    void ReadFromDevice(CStorageDevice* device);
    ERRORCODE CheckHeader();

    static const std::array<uint8_t, 48> kDefaultPalette;

private:
    void Init(Pass pass);
    BOOL PlayRecord(int type, int32_t length);
    void PaletteColor(uint8_t index, uint16_t rgb[3]) const;
    BOOL Read16(int16_t* value);

    int16_t m_pass = DRAW;
    int16_t m_major = 0;
    int16_t m_width = -1, m_height = 0;
    std::vector<uint8_t> m_palette;  // 256 entries of red, green, blue; draw pass only
};

class CWpgGraphicReader : public CBlockGraphicReader<6> {
public:
    using CBlockGraphicReader::CBlockGraphicReader;
    ERRORCODE Examine(const CGraphicImportInfo* info) override;
};

void RegisterWpgGraphics();
