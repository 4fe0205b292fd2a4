/*
 * Builds the 256-colour table and the one CPalette made from it. MakeAppPalette takes the middle
 * entries from the table and those at both ends from the screen's system palette, which it first
 * empties of other programs' colours. The palette lives in a global pointer that InitAppPalette
 * sets, FreeAppPalette clears and GetAppPalette hands out, so callers get null before the first,
 * after the second and when creation failed.
 */
#include "view/palette/apppalette.h"

#include "platform/user/winuser.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// RRGGBB.
constexpr DWORD kBuiltinColors[256] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,  // 0-7
    0xC0DCC0, 0xA6CAF0, 0x040404, 0x080808, 0x0C0C0C, 0x111111, 0x161616, 0x1C1C1C,  // 8-15
    0x222222, 0x292929, 0x555555, 0x4D4D4D, 0x424242, 0x393939, 0x818181, 0x810000,  // 16-23
    0x008100, 0x818100, 0x000081, 0x810081, 0x008181, 0x330000, 0x660000, 0x990000,  // 24-31
    0xCC0000, 0x003300, 0x333300, 0x663300, 0x993300, 0xCC3300, 0xFF3300, 0x006600,  // 32-39
    0x336600, 0x666600, 0x996600, 0xCC6600, 0xFF6600, 0x009900, 0x339900, 0x669900,  // 40-47
    0x999900, 0xCC9900, 0xFF9900, 0x00CC00, 0x33CC00, 0x66CC00, 0x99CC00, 0xCCCC00,  // 48-55
    0xFFCC00, 0x66FF00, 0x99FF00, 0xCCFF00, 0x000033, 0x330033, 0x660033, 0x990033,  // 56-63
    0xCC0033, 0xFF0033, 0x003333, 0x333333, 0x663333, 0x993333, 0xCC3333, 0xFF3333,  // 64-71
    0x006633, 0x336633, 0x666633, 0x996633, 0xCC6633, 0xFF6633, 0x009933, 0x339933,  // 72-79
    0x669933, 0x999933, 0xCC9933, 0xFF9933, 0x00CC33, 0x33CC33, 0x66CC33, 0x99CC33,  // 80-87
    0xCCCC33, 0xFFCC33, 0x33FF33, 0x66FF33, 0x99FF33, 0xCCFF33, 0xFFFF33, 0x000066,  // 88-95
    0x330066, 0x660066, 0x990066, 0xCC0066, 0xFF0066, 0x003366, 0x333366, 0x663366,  // 96-103
    0x993366, 0xCC3366, 0xFF3366, 0x006666, 0x336666, 0x666666, 0x996666, 0xCC6666,  // 104-111
    0x009966, 0x339966, 0x669966, 0x999966, 0xCC9966, 0xFF9966, 0x00CC66, 0x33CC66,  // 112-119
    0x99CC66, 0xCCCC66, 0xFFCC66, 0x00FF66, 0x33FF66, 0x99FF66, 0xCCFF66, 0xFF00CC,  // 120-127
    0xCC00FF, 0x009999, 0x993399, 0x990099, 0xCC0099, 0x000099, 0x333399, 0x660099,  // 128-135
    0xCC3399, 0xFF0099, 0x006699, 0x336699, 0x663399, 0x996699, 0xCC6699, 0xFF3399,  // 136-143
    0x339999, 0x669999, 0x999999, 0xCC9999, 0xFF9999, 0x00CC99, 0x33CC99, 0x66CC66,  // 144-151
    0x99CC99, 0xCCCC99, 0xFFCC99, 0x00FF99, 0x33FF99, 0x66CC99, 0x99FF99, 0xCCFF99,  // 152-159
    0xFFFF99, 0x0000CC, 0x330099, 0x6600CC, 0x9900CC, 0xCC00CC, 0x003399, 0x3333CC,  // 160-167
    0x6633CC, 0x9933CC, 0xCC33CC, 0xFF33CC, 0x0066CC, 0x3366CC, 0x666699, 0x9966CC,  // 168-175
    0xCC66CC, 0xFF6699, 0x0099CC, 0x3399CC, 0x6699CC, 0x9999CC, 0xCC99CC, 0xFF99CC,  // 176-183
    0x00CCCC, 0x33CCCC, 0x66CCCC, 0x99CCCC, 0xCCCCCC, 0xFFCCCC, 0x00FFCC, 0x33FFCC,  // 184-191
    0x66FF99, 0x99FFCC, 0xCCFFCC, 0xFFFFCC, 0x3300CC, 0x6600FF, 0x9900FF, 0x0033CC,  // 192-199
    0x3333FF, 0x6633FF, 0x9933FF, 0xCC33FF, 0xFF33FF, 0x0066FF, 0x3366FF, 0x6666CC,  // 200-207
    0x9966FF, 0xCC66FF, 0xFF66CC, 0x0099FF, 0x3399FF, 0x6699FF, 0x9999FF, 0xCC99FF,  // 208-215
    0xFF99FF, 0x00CCFF, 0x33CCFF, 0x66CCFF, 0x99CCFF, 0xCCCCFF, 0xFFCCFF, 0x33FFFF,  // 216-223
    0x66FFCC, 0x99FFFF, 0xCCFFFF, 0xFF6666, 0x66FF66, 0xFFFF66, 0x6666FF, 0xFF66FF,  // 224-231
    0x66FFFF, 0xC1C1C1, 0x5F5F5F, 0x777777, 0x868686, 0x969696, 0xCBCBCB, 0xB2B2B2,  // 232-239
    0xD7D7D7, 0xDDDDDD, 0xE3E3E3, 0xEAEAEA, 0xF1F1F1, 0xF8F8F8, 0xFFFBF0, 0xA0A0A4,  // 240-247
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,  // 248-255
};

struct BuiltinTable {
    RGBQUAD entries[256];
    BuiltinTable()
    {
        for (int i = 0; i < 256; ++i) {
            const DWORD c = kBuiltinColors[i];
            // RGBQUAD begins with blue, so the lowest byte goes first: entry 1, 0x800000, becomes
            // blue 0, green 0, red 0x80.
            entries[i] = RGBQUAD{static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16), 0};
        }
    }
};

// Owned here; GetAppPalette only lends it, so a caller must not delete it.
CPalette* g_appPalette = nullptr;

CPalette* MakeAppPalette();

// The screen's device context, released on every way out.
class ScreenDC {
public:
    ScreenDC() : m_dc(GetDC(HWND())) {}
    ~ScreenDC()
    {
        if (m_dc)
            ReleaseDC(HWND(), m_dc);
    }
    // A copy would release the same device context twice.
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;
    HDC Get() const { return m_dc; }

private:
    HDC m_dc;
};

}  // namespace

const RGBQUAD* GetBuiltinColorTable()
{
    // Built on the first call and kept until the program exits, so callers may hold on to the
    // returned pointer.
    static const BuiltinTable table;
    return table.entries;
}

namespace {

// (The page objects' cube palette of the dithered brushes has the name CreateAppPalette.)
CPalette* MakeAppPalette()
{
    // LOGPALETTE already contains one PALETTEENTRY, so 255 more make room for 256.
    std::vector<BYTE> block(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = 256;
    PALETTEENTRY* entries = logical->palPalEntry;
    for (int i = 0; i < 256; ++i)
        entries[i] = PALETTEENTRY{0, 0, 0, PC_NOCOLLAPSE};

    ScreenDC screen;
    if (!screen.Get())
        return nullptr;
    // Realising a palette of nothing but black empties the system palette of other
    // programs' colours, so that the static colours read next are the display's own.
    if (HPALETTE black = ::CreatePalette(logical)) {
        // The previous palette is selected back before the black one is deleted, because GDI does
        // not delete a palette still selected into a device context.
        HPALETTE old = ::SelectPalette(screen.Get(), black, FALSE);
        ::RealizePalette(screen.Get());
        ::SelectPalette(screen.Get(), old, FALSE);
        ::DeleteObject(black);
    }
    PALETTEENTRY system[256] = {};
    int statics = 0;
    // A 256-colour screen reporting 20 gives 10 at each end. Deeper screens report -1, and -1 / 2
    // is 0.
    if (::GetSystemPaletteEntries(screen.Get(), 0, 256, system) == 256)
        statics = std::clamp(::GetDeviceCaps(screen.Get(), NUMCOLORS) / 2, 0, 10);

    const RGBQUAD* table = GetBuiltinColorTable();
    for (int i = 0; i < 256; ++i) {
        // With statics at 10 this picks 0 to 9 and 246 to 255 and leaves 10 to 245 to the table;
        // with 0 neither test can hold and the whole table is used. The static entries go without
        // PC_NOCOLLAPSE, so they can map onto the same colours already in the system palette.
        if (i < statics || i > 255 - statics)
            entries[i] = PALETTEENTRY{system[i].peRed, system[i].peGreen, system[i].peBlue, 0};
        else
            entries[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, PC_NOCOLLAPSE};
    }
    // Deleted again if GDI refuses the palette; otherwise release() passes ownership to the
    // caller.
    auto palette = std::make_unique<CPalette>();
    if (!palette->CreatePalette(logical))
        return nullptr;
    return palette.release();
}

}  // namespace

void InitAppPalette()
{
    // An earlier palette goes first, so a repeated call leaks nothing, but pointers taken from
    // GetAppPalette before it are then dangling.
    FreeAppPalette();
    g_appPalette = MakeAppPalette();
}

void FreeAppPalette()
{
    delete g_appPalette;
    g_appPalette = nullptr;
}

CPalette* GetAppPalette() { return g_appPalette; }
