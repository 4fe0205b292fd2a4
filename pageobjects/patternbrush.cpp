/*
 * Turns a 24-bit colour into 64 palette indexes, an 8 x 8 dither, and wraps them in a GDI brush
 * kept until the colour or the dither flag changes. The first GetBrush gives the object its own
 * global block, copied from a template the whole program shares; a later colour change rewrites
 * just the pixels in that block. CreateAppPalette builds its palette from the same cube table as
 * the dither, so the pattern's indexes show the intended colours when that palette is the one
 * selected in the device context.
 */
#include "pageobjects/patternbrush.h"

#include <cstring>
#include <vector>

#include "platform/gdi/wingdi.h"
#include "platform/kernel/memory.h"

const BYTE g_cubeToPalette[216] = {
    0,   29,  30,  31,  32,  249, 33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,  48,
    49,  50,  51,  52,  53,  54,  55,  56,  250, 250, 57,  58,  59,  251, 60,  61,  62,  63,  64,  65,  66,  67,
    68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,
    250, 90,  91,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110,
    111, 227, 112, 113, 114, 115, 116, 117, 118, 119, 151, 120, 121, 122, 123, 124, 228, 125, 126, 229, 133, 162,
    135, 131, 132, 137, 166, 134, 140, 130, 136, 143, 138, 139, 174, 141, 142, 177, 129, 144, 145, 146, 147, 148,
    149, 150, 157, 152, 153, 154, 155, 156, 192, 158, 159, 160, 161, 196, 163, 164, 165, 127, 199, 167, 168, 169,
    170, 171, 172, 173, 207, 175, 176, 210, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191,
    224, 193, 194, 195, 252, 252, 197, 198, 128, 253, 252, 200, 201, 202, 203, 204, 205, 206, 230, 208, 209, 231,
    211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 254, 223, 232, 225, 226, 255,
};

namespace {

// A pixel rounds a channel up to the next level when its cell is at most the
// channel's remainder.
const BYTE kDitherMatrix[64] = {
    1,  25, 6,  31, 1,  27, 7,  33,  //
    38, 12, 44, 19, 39, 14, 46, 20,  //
    9,  35, 3,  28, 11, 36, 4,  30,  //
    47, 22, 41, 15, 49, 23, 43, 17,  //
    2,  27, 8,  34, 1,  26, 7,  32,  //
    40, 15, 47, 21, 39, 13, 45, 19,  //
    11, 37, 5,  31, 10, 35, 3,  29,  //
    50, 24, 43, 18, 48, 23, 42, 16,  //
};

// The program-wide template of the pattern DIB.
BYTE g_patternTemplate[PATTERN_DIB_SIZE];

void PrepareTemplate()
{
    // Static storage starts as zeros and entry 1 of the index table becomes 1, so this entry tells
    // whether the template is filled. Entry 0 is 0 either way and could not.
    if (g_patternTemplate[40 + 2] != 0 || g_patternTemplate[40 + 3] != 0)
        return;
    BITMAPINFOHEADER header;
    header.biSize = 40;
    header.biWidth = 8;
    header.biHeight = 8;
    header.biPlanes = 1;
    header.biBitCount = 8;
    header.biClrUsed = 256;
    std::memcpy(g_patternTemplate, &header, 40);
    for (int i = 0; i < 256; ++i) {
        g_patternTemplate[40 + 2 * i] = static_cast<BYTE>(i);
        g_patternTemplate[41 + 2 * i] = 0;
    }
}

// Channels of 0 to 255 give levels 0 to 5; level 5 is reached at 255 alone, with remainder 0.
int Level(int v) { return v / 51; }
int Remainder(int v) { return v - 51 * Level(v); }

}  // namespace

// For red 128 the level is 2 and the remainder 26; 34 of the 64 cells are at most 26, so those
// pixels take level 3 and the mean is about 129.
void BuildDitheredBrushPattern(int red, int green, int blue, BYTE* out)
{
    const int base = Level(red) + 6 * Level(green) + 36 * Level(blue);
    const int rr = Remainder(red), rg = Remainder(green), rb = Remainder(blue);
    for (int k = 0; k < 64; ++k) {
        const int m = kDitherMatrix[k];
        int index = base;
        // The matrix has no cell below 1, so a remainder of 0 rounds nothing up. That keeps level
        // 5 from becoming 6 and the index within the table.
        if (m <= rr)
            index += 1;
        if (m <= rg)
            index += 6;
        if (m <= rb)
            index += 36;
        out[k] = g_cubeToPalette[index];
    }
}

HPALETTE CreateAppPalette()
{
    // LOGPALETTE already contains one entry, hence 255 more.
    std::vector<BYTE> block(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto* palette = reinterpret_cast<LOGPALETTE*>(block.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = 256;
    bool taken[256] = {};
    for (int cube = 0; cube < 216; ++cube) {
        const BYTE index = g_cubeToPalette[cube];
        if (taken[index])
            continue;
        taken[index] = true;
        PALETTEENTRY& e = palette->palPalEntry[index];
        // Cube index 100 is 4 + 6 * 4 + 36 * 2, which gives red 204, green 204 and blue 102.
        e.peRed = static_cast<BYTE>(51 * (cube % 6));
        e.peGreen = static_cast<BYTE>(51 * (cube / 6 % 6));
        e.peBlue = static_cast<BYTE>(51 * (cube / 36));
        e.peFlags = 0;
    }
    for (int i = 0; i < 256; ++i) {
        if (!taken[i]) {
            PALETTEENTRY& e = palette->palPalEntry[i];
            e.peRed = e.peGreen = e.peBlue = static_cast<BYTE>(i);
        }
    }
    return CreatePalette(palette);
}

CPatternBrush::~CPatternBrush()
{
    m_brush.DeleteObject();
    if (m_hBlock) {
        GlobalUnlock(m_hBlock);
        GlobalFree(m_hBlock);
    }
}

void CPatternBrush::SetDither(WORD flag)
{
    if (flag != m_dither) {
        m_dither = flag;
        m_brush.DeleteObject();
    }
}

BOOL CPatternBrush::GetBrush(COLORREF colour)
{
    // The block stays locked as long as the object lives, because m_pBlock is kept between calls.
    if (!m_pBlock) {
        m_hBlock = GlobalAlloc(GMEM_MOVEABLE, PATTERN_DIB_SIZE);
        if (!m_hBlock)
            return 0;
        m_pBlock = static_cast<BYTE*>(GlobalLock(m_hBlock));
        if (!m_pBlock) {
            GlobalFree(m_hBlock);
            // Clearing the handle lets a later call try again and keeps the destructor from
            // freeing it twice.
            m_hBlock = HGLOBAL();
            return 0;
        }
        PrepareTemplate();
        std::memcpy(m_pBlock, g_patternTemplate, PATTERN_DIB_SIZE);
    }
    // m_colour starts as 0, which is black, so without m_patternBuilt a first request for black
    // would leave the template's pixels in place.
    if (!m_patternBuilt || colour != m_colour) {
        m_brush.DeleteObject();
        BuildDitheredBrushPattern(GetRValue(colour), GetGValue(colour), GetBValue(colour),
                                  m_pBlock + PATTERN_PIXELS_OFFSET);
        m_colour = colour;
        m_patternBuilt = true;
    }
    if (!m_brush.m_hObject) {
        if (m_dither)
            m_brush.CreateDIBPatternBrush(static_cast<const void*>(m_pBlock), DIB_PAL_COLORS);
        else
            m_brush.CreateSolidBrush(colour);
    }
    return m_brush.m_hObject ? 1 : 0;
}
