// CGM pictures (binary encoding): one player reads a file either to examine it (bounds of
// what it draws, colour count, the declared extent) or to draw it. Polylines, polygons,
// rectangles, circles and axis-aligned ellipses are drawn with colours direct or from the
// colour table; text, markers, arcs, cell arrays, hatches and patterns are not.
#pragma once

#include <array>
#include <vector>

#include "graphics/records/graphicreader.h"
#include "graphics/vector/vectorplayer.h"

// The examine pass's facts, stored with the record as an 18-byte block.
struct CgmStoredInfo {
    static constexpr uint16_t kSize = 18;
    int16_t tight[4] = {0x7FFF, 0x7FFF, -0x7FFF, -0x7FFF};  // min x, min y, max x, max y
    int16_t colors = 0;   // maximum colour index + 1, or -1 for direct colour
    int16_t loose[4] = {};  // relative to the tight minimum
    void ToBytes(uint8_t* out) const;
    void FromBytes(const uint8_t* in);
    BOOL HasBounds() const { return tight[0] < tight[2] && tight[1] < tight[3]; }
};

class CCgmPlayer : public CVectorPlayer {
public:
    enum Pass : int16_t { EXAMINE = 0, DRAW = 1 };
    // The stored facts (none for a file not examined) give the colour table's size and the
    // crop of the draw pass.
    CCgmPlayer(CGraphicRecord* record, Pass pass, BOOL fullScan, const CgmStoredInfo* stored);
    CCgmPlayer(const char* fileName, Pass pass, BOOL fullScan, const CgmStoredInfo* stored);

    BOOL ReadPoint(int16_t* x, int16_t* y) override;
    void ResetAttributes() override;
    ERRORCODE Rewind() override;
    BOOL PlayNextElement(BOOL* drew) override;

    // Walks the whole file without a device; fills the facts and the extent (-14 for a
    // real VDC type or an empty extent).
    ERRORCODE Examine(CgmStoredInfo* info, int16_t* width, int16_t* height);
    // The examine pass reads the given open device (positioned anywhere) as the whole file.
    void ReadFromDevice(CStorageDevice* device);

    int16_t VdcType() const { return m_vdc_type; }

private:
    void Init(Pass pass, BOOL fullScan, const CgmStoredInfo* stored);
    int32_t ReadValue(int n);
    void ReadColor(uint16_t rgb[3]);
    void ReadComponents(uint16_t rgb[3]);
    void ScaleColor(uint16_t rgb[3]) const;
    BOOL Descriptor(int id);
    void PictureDescriptor(int id, int32_t length);
    void Attribute(int id, int32_t length);
    void Primitive(int id, int32_t length);
    void Bounds(int id, int32_t length);
    // Centre and radii; 0 for a turned ellipse (radii 0).
    BOOL ReadEllipse(int16_t* cx, int16_t* cy, int16_t* rx, int16_t* ry);
    void AddBounds(int32_t x, int32_t y, int32_t w);
    static int32_t Precision(int32_t bits, int16_t current);

    int16_t m_pass = DRAW;
    BOOL m_full_scan = TRUE;
    BOOL m_overflow = FALSE;
    int16_t m_tight[4] = {}, m_loose[4] = {};
    CgmStoredInfo m_stored;
    int16_t m_extent_x = 0, m_extent_y = 0, m_extent_width = 0, m_extent_height = 0;
    int16_t m_vdc_type = 0, m_color_mode = 0;
    int16_t m_width_modes[3] = {};
    int16_t m_vdc_precision = 2, m_int_precision = 2, m_index_precision = 2, m_color_precision = 1,
            m_color_index_precision = 1;
    int16_t m_max_color = 63;
    std::vector<std::array<uint16_t, 3>> m_table;
    BOOL m_has_table = FALSE;
    BOOL m_scale[3] = {};
    int16_t m_scale_min[3] = {}, m_scale_range[3] = {};
};

class CCgmGraphicReader : public CBlockGraphicReader<CgmStoredInfo::kSize> {
public:
    using CBlockGraphicReader::CBlockGraphicReader;
    ERRORCODE Examine(const CGraphicImportInfo* info) override;
    CgmStoredInfo Info() const;
};

void RegisterCgmGraphics();
