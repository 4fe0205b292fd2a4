// Inside of the font layer: finding faces through fontconfig, opening them
// with FreeType and realising a LOGFONT at a device size. Nothing here knows
// about device contexts; the text calls pass heights already in pixels.
//
// Glyphs are rendered monochrome (no anti-aliasing), as the old platform drew
// UI text on most displays, so that pixel tests are stable.
#pragma once

#include "platform/gdi/font.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gdi {

// A rendered glyph: one bit a pixel, most significant bit leftmost.
struct GlyphMask {
    int left = 0;  // columns from the pen position to the first column
    int top = 0;   // rows from the baseline up to the first row (positive = above)
    int width = 0;
    int height = 0;
    int pitch = 0;  // bytes a row
    std::vector<uint8_t> bits;

    bool Pixel(int x, int y) const { return (bits[y * pitch + x / 8] >> (7 - x % 8)) & 1; }
};

// Where a face lives and what it is.
struct FaceLocation {
    std::string file;
    int index = 0;
    std::string family;  // family as installed (e.g. "Liberation Sans")
    int16_t weight = FW_NORMAL;
    bool italic = false;
    bool fixedPitch = false;
};

// One face of an installed family as enumeration reports it.
struct InstalledFace {
    FaceLocation location;
    std::string style;
    int width = 100;  // fontconfig width: 100 normal, 75 condensed
};

struct InstalledFamily {
    std::string name;                  // name reported (an alias such as "Arial" or the installed name)
    std::vector<InstalledFace> faces;  // regular first, then bold, italic, bold italic, others
};

// The installed family the layer uses for a face name: the fixed
// substitutions ("Arial" -> Liberation Sans ...), then the installed family of
// that name, else the default for the pitch and family bits.
std::string SubstituteFamily(const char* faceName, BYTE pitchAndFamily);

// The face for a logical font (weight and italic chosen within the family).
std::optional<FaceLocation> LocateFace(const LOGFONT& lf);

// Installed TrueType families, sorted by name, aliases included.
const std::vector<InstalledFamily>& InstalledFamilies();
const InstalledFamily* FindInstalledFamily(const char* name);

// Fills the outline facts of NEWTEXTMETRIC (flags, em size, cell height,
// average width in font units) for a face.
bool OutlineFacts(const FaceLocation& where, NEWTEXTMETRIC& ntm);

class FaceFile;

// A logical font realised at a device size. Heights in `lf` are pixels.
class RealizedFont {
public:
    static std::shared_ptr<RealizedFont> Realize(const LOGFONT& lf);

    const TEXTMETRIC& Metrics() const { return m_metrics; }
    int Advance(BYTE ch) const { return m_advances[ch]; }
    const GlyphMask& Glyph(BYTE ch);

    // Rows below the baseline of the top of the underline, and its thickness.
    int UnderlineOffset() const { return m_underlineOffset; }
    int UnderlineThickness() const { return m_underlineThickness; }
    // Rows above the baseline of the top of the strike-out stroke.
    int StrikeoutOffset() const { return m_strikeoutOffset; }
    int StrikeoutThickness() const { return m_strikeoutThickness; }

    // Escapement in tenths of a degree (0 = horizontal).
    int Escapement() const { return m_escapement; }
    const FaceLocation& Location() const { return m_location; }
    const LOGFONT& LogFont() const { return m_lf; }

    // The font file's bytes: whole file (table 0) or one table.
    DWORD FontData(DWORD table, DWORD offset, void* buffer, DWORD length) const;

    ~RealizedFont();
    RealizedFont(const RealizedFont&) = delete;
    RealizedFont& operator=(const RealizedFont&) = delete;

private:
    RealizedFont() = default;
    bool SetUp(const LOGFONT& lf, const FaceLocation& where);
    void LoadGlyph(BYTE ch, GlyphMask* mask, int* advance);

    LOGFONT m_lf;
    FaceLocation m_location;
    std::shared_ptr<FaceFile> m_face;
    void* m_size = nullptr;  // FT_Size of this realisation
    TEXTMETRIC m_metrics;
    std::array<int, 256> m_advances{};
    std::array<std::unique_ptr<GlyphMask>, 256> m_glyphs;
    int m_underlineOffset = 1;
    int m_underlineThickness = 1;
    int m_strikeoutOffset = 0;
    int m_strikeoutThickness = 1;
    int m_escapement = 0;
    bool m_emboldenGlyphs = false;
    bool m_slantGlyphs = false;
};

}  // namespace gdi
