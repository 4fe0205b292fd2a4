// Threads: one thread only (the window manager's); the handle tables are not locked.
// The drawing interface the system calls: device contexts, objects, the raster
// calls and ROP codes, regions, bitmaps and DIBs, palettes and mapping modes.
// Text output and metafiles have headers of their own (font*, text*, metafile*).
//
// Coordinates given to the calls are logical; after mapping they become 16-bit
// device coordinates (clamped to the signed 16-bit range) as on the old platform.
#pragma once

#include "platform/base/windef.h"

// ---- Records kept in memory (packed DIBs are built by callers field by field) ----

struct BITMAP {
    int16_t bmType = 0;
    int16_t bmWidth = 0;
    int16_t bmHeight = 0;
    // Signed 16 bits cap a row at 32767 bytes. A 24-bit row of 10922 pixels needs 32766 and fits,
    // while 10923 pixels need 32769 and do not.
    int16_t bmWidthBytes = 0;
    BYTE bmPlanes = 0;
    BYTE bmBitsPixel = 0;
    // A native pointer, so the record's layout follows the build. With 8-byte pointers the 10
    // bytes before it are padded to 16 and the record takes 24, so it cannot be laid over the
    // 14-byte record of a 16-bit program.
    void* bmBits = nullptr;
};

// Blue comes first, the reverse of COLORREF and PALETTEENTRY. Pure red is the bytes 00 00 FF 00
// here but the value 0x000000FF as a COLORREF, so convert member by member; a raw copy swaps red
// and blue.
struct RGBQUAD {
    BYTE rgbBlue = 0;
    BYTE rgbGreen = 0;
    BYTE rgbRed = 0;
    BYTE rgbReserved = 0;
};

// Three bytes with no padding, the colour table entry that goes with BITMAPCOREHEADER. A
// 256-colour table takes 768 bytes in this form and 1024 as RGBQUADs, so the header kind must be
// known before the bits of a packed DIB can be found.
struct RGBTRIPLE {
    BYTE rgbtBlue = 0;
    BYTE rgbtGreen = 0;
    BYTE rgbtRed = 0;
};

struct BITMAPINFOHEADER {
    // Tells the two header kinds apart: 40 for this one, 12 for BITMAPCOREHEADER. It starts at 0,
    // so whoever fills in a header has to set it.
    DWORD biSize = 0;
    LONG biWidth = 0;
    // In the DIB format a positive height means the rows are stored bottom-up, so the first row in
    // memory is the lowest one of the picture.
    LONG biHeight = 0;
    WORD biPlanes = 0;
    // Together with the width this fixes the row length, since DIB rows are padded to 4 bytes:
    // ((width * bits + 31) / 32) * 4. Ten pixels at 24 bits are 240 bits, which gives 8 * 4 = 32
    // bytes, not 30.
    WORD biBitCount = 0;
    DWORD biCompression = 0;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    // Zero stands for the full table at 8 bits a pixel or fewer, that is 1 << biBitCount entries.
    // It moves the start of the bits in a packed DIB: 256 RGBQUADs after the header put them at 40
    // + 1024 = 1064.
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};
// Holds only while DWORD and LONG are 4 bytes wide. A LONG defined as a 64-bit long would shift
// the later members and misread packed DIBs, and this stops the build instead.
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// Width and height are unsigned WORDs here, unlike the signed LONGs of BITMAPINFOHEADER, so a
// reader that handles both must pick the members by the size field first.
struct BITMAPCOREHEADER {
    DWORD bcSize = 0;
    WORD bcWidth = 0;
    WORD bcHeight = 0;
    WORD bcPlanes = 0;
    WORD bcBitCount = 0;
};
static_assert(sizeof(BITMAPCOREHEADER) == 12);

// The one-element array marks where the colour table starts. sizeof gives 44, room for a single
// colour; a table of n needs 40 + 4 * n bytes, so an 8-bit DIB with 256 colours needs a buffer of
// 1064.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct PALETTEENTRY {
    BYTE peRed = 0;
    BYTE peGreen = 0;
    BYTE peBlue = 0;
    BYTE peFlags = 0;
};

// Allocated with its entries behind it: 4 + 4 * palNumEntries bytes, for example 68 for 16
// colours. palNumEntries must not exceed what the buffer holds, as the array's declared length of
// 1 says nothing about it.
struct LOGPALETTE {
    // The default reaches only a constructed object. In a raw buffer sized for more entries the
    // version has to be written by hand.
    WORD palVersion = 0x300;
    WORD palNumEntries = 0;
    PALETTEENTRY palPalEntry[1];
};

// The width is a POINT, of which GDI takes x as the pen width and disregards y.
struct LOGPEN {
    UINT lopnStyle = 0;
    POINT lopnWidth;
    COLORREF lopnColor = 0;
};

// lbStyle decides how lbHatch is read, so set the two together. lbHatch is pointer-sized because
// it may carry an address; passing it through an int or a LONG can cut it.
struct LOGBRUSH {
    UINT lbStyle = 0;
    COLORREF lbColor = 0;
    intptr_t lbHatch = 0;  // hatch style, HBITMAP value (BS_PATTERN) or packed-DIB address (BS_DIBPATTERN)
};

// ---- Constants ----

constexpr WORD BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2;
// With DIB_PAL_COLORS the colour table holds 16-bit indexes into the context's logical palette
// instead of RGBQUADs. A 256-entry table then takes 512 bytes, and the bits of a packed DIB start
// at 552 rather than 1064.
constexpr UINT DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1;
constexpr DWORD CBM_INIT = 4;

constexpr int PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5, PS_INSIDEFRAME = 6;
// BS_NULL and BS_HOLLOW are the same value, so a switch can name just one of them.
constexpr UINT BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1, BS_HATCHED = 2, BS_PATTERN = 3, BS_INDEXED = 4,
               BS_DIBPATTERN = 5;
constexpr int HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3, HS_CROSS = 4, HS_DIAGCROSS = 5;

// NULL_BRUSH and HOLLOW_BRUSH share index 5, and no name has index 9, so a loop over the indexes
// must cope with the gap.
constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4, NULL_BRUSH = 5,
              HOLLOW_BRUSH = 5, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8, OEM_FIXED_FONT = 10, ANSI_FIXED_FONT = 11,
              ANSI_VAR_FONT = 12, SYSTEM_FONT = 13, DEVICE_DEFAULT_FONT = 14, DEFAULT_PALETTE = 15,
              SYSTEM_FIXED_FONT = 16;

// Memory contexts have a type of their own, so a test for "is a device context" that compares with
// OBJ_DC alone misses OBJ_MEMDC and OBJ_METADC.
constexpr int OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_DC = 3, OBJ_METADC = 4, OBJ_PAL = 5, OBJ_FONT = 6, OBJ_BITMAP = 7,
              OBJ_REGION = 8, OBJ_METAFILE = 9, OBJ_MEMDC = 10;

// Each code less 1 is a truth table: bit (pen * 2 + destination) is the result for that pair of
// bits. R2_COPYPEN is 13, so 12 = 1100 binary, set where the pen is 1; R2_XORPEN is 7, so 6 =
// 0110, set where the two differ.
constexpr int R2_BLACK = 1, R2_NOTMERGEPEN = 2, R2_MASKNOTPEN = 3, R2_NOTCOPYPEN = 4, R2_MASKPENNOT = 5, R2_NOT = 6,
              R2_XORPEN = 7, R2_NOTMASKPEN = 8, R2_MASKPEN = 9, R2_NOTXORPEN = 10, R2_NOP = 11, R2_MERGENOTPEN = 12,
              R2_COPYPEN = 13, R2_MERGEPENNOT = 14, R2_MERGEPEN = 15, R2_WHITE = 16;

// Bits 16 to 23 are the truth table, indexed by pattern * 4 + source * 2 + destination. Source
// alone is 0xCC and destination alone is 0xAA, so SRCAND is 0xCC & 0xAA = 0x88 and SRCINVERT is
// 0xCC ^ 0xAA = 0x66. PATCOPY's 0xF0 does not depend on the source.
constexpr DWORD SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
                SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008, NOTSRCERASE = 0x001100A6, MERGECOPY = 0x00C000CA,
                MERGEPAINT = 0x00BB0226, PATCOPY = 0x00F00021, PATPAINT = 0x00FB0A09, PATINVERT = 0x005A0049,
                DSTINVERT = 0x00550009, BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062;

constexpr int TRANSPARENT = 1, OPAQUE = 2;
// The two differ where an outline overlaps itself: the centre of a five-pointed star drawn in one
// stroke stays empty with ALTERNATE and is filled with WINDING.
constexpr int ALTERNATE = 1, WINDING = 2;
// These decide what happens to rows and columns dropped when shrinking: BLACKONWHITE ANDs them
// into their neighbours, WHITEONBLACK ORs them, and COLORONCOLOR discards them.
constexpr int BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3;

// In MM_TEXT y grows downwards; from MM_LOMETRIC to MM_TWIPS it grows upwards, so drawing below
// the origin takes negative y. Extents can be chosen freely only in the last two modes. A twip is
// 1/1440 inch, so at 96 pixels an inch one pixel is 15 units.
constexpr int MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4, MM_HIENGLISH = 5, MM_TWIPS = 6,
              MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8;

// NULLREGION is a successful answer for an empty region, so failure is tested against ERROR and
// emptiness against NULLREGION.
constexpr int ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;
// RGN_DIFF is the first source less the second, so there the order of the sources matters;
// RGN_COPY takes the first alone.
constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;

// GetDeviceCaps indexes and answers.
constexpr int DRIVERVERSION = 0, TECHNOLOGY = 2, HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10, BITSPIXEL = 12,
              PLANES = 14, NUMBRUSHES = 16, NUMPENS = 18, NUMMARKERS = 20, NUMFONTS = 22, NUMCOLORS = 24,
              PDEVICESIZE = 26, CURVECAPS = 28, LINECAPS = 30, POLYGONALCAPS = 32, TEXTCAPS = 34, CLIPCAPS = 36,
              RASTERCAPS = 38, ASPECTX = 40, ASPECTY = 42, ASPECTXY = 44, LOGPIXELSX = 88, LOGPIXELSY = 90,
              SIZEPALETTE = 104, NUMRESERVED = 106, COLORRES = 108;
// These share the DT_ prefix with the DrawText formats, and text.h includes this header, so both
// sets are in scope there. DT_RASDISPLAY and DT_CENTER are both 1, and the compiler will not
// notice a mix-up.
constexpr int DT_PLOTTER = 0, DT_RASDISPLAY = 1, DT_RASPRINTER = 2, DT_RASCAMERA = 3, DT_METAFILE = 5;
constexpr int RC_BITBLT = 0x0001, RC_BANDING = 0x0002, RC_SCALING = 0x0004, RC_BITMAP64 = 0x0008,
              RC_GDI20_OUTPUT = 0x0010, RC_DI_BITMAP = 0x0080, RC_PALETTE = 0x0100, RC_DIBTODEV = 0x0200,
              RC_BIGFONT = 0x0400, RC_STRETCHBLT = 0x0800, RC_FLOODFILL = 0x1000, RC_STRETCHDIB = 0x2000;

// Values for PALETTEENTRY's peFlags. With PC_EXPLICIT the entry's low word is an index into the
// hardware palette, not a colour, so its red and green bytes must not be shown as one.
constexpr BYTE PC_RESERVED = 0x01, PC_EXPLICIT = 0x02, PC_NOCOLLAPSE = 0x04;

// Metafile record function numbers (the recorder and the player share them).
constexpr WORD META_SETBKCOLOR = 0x0201, META_SETBKMODE = 0x0102, META_SETMAPMODE = 0x0103, META_SETROP2 = 0x0104,
               META_SETRELABS = 0x0105, META_SETPOLYFILLMODE = 0x0106, META_SETSTRETCHBLTMODE = 0x0107,
               META_SETTEXTCHAREXTRA = 0x0108, META_SETTEXTCOLOR = 0x0209, META_SETTEXTJUSTIFICATION = 0x020A,
               META_SETWINDOWORG = 0x020B, META_SETWINDOWEXT = 0x020C, META_SETVIEWPORTORG = 0x020D,
               META_SETVIEWPORTEXT = 0x020E, META_OFFSETWINDOWORG = 0x020F, META_SCALEWINDOWEXT = 0x0410,
               META_OFFSETVIEWPORTORG = 0x0211, META_SCALEVIEWPORTEXT = 0x0412, META_LINETO = 0x0213,
               META_MOVETO = 0x0214, META_EXCLUDECLIPRECT = 0x0415, META_INTERSECTCLIPRECT = 0x0416, META_ARC = 0x0817,
               META_ELLIPSE = 0x0418, META_FLOODFILL = 0x0419, META_PIE = 0x081A, META_RECTANGLE = 0x041B,
               META_ROUNDRECT = 0x061C, META_PATBLT = 0x061D, META_SAVEDC = 0x001E, META_SETPIXEL = 0x041F,
               META_OFFSETCLIPRGN = 0x0220, META_TEXTOUT = 0x0521, META_BITBLT = 0x0922, META_STRETCHBLT = 0x0B23,
               META_POLYGON = 0x0324, META_POLYLINE = 0x0325, META_ESCAPE = 0x0626, META_RESTOREDC = 0x0127,
               META_FILLREGION = 0x0228, META_FRAMEREGION = 0x0429, META_INVERTREGION = 0x012A,
               META_PAINTREGION = 0x012B, META_SELECTCLIPREGION = 0x012C, META_SELECTOBJECT = 0x012D,
               META_SETTEXTALIGN = 0x012E, META_CHORD = 0x0830, META_SETMAPPERFLAGS = 0x0231, META_EXTTEXTOUT = 0x0A32,
               META_SETDIBTODEV = 0x0D33, META_SELECTPALETTE = 0x0234, META_REALIZEPALETTE = 0x0035,
               META_ANIMATEPALETTE = 0x0436, META_SETPALENTRIES = 0x0037, META_POLYPOLYGON = 0x0538,
               META_RESIZEPALETTE = 0x0139, META_DIBBITBLT = 0x0940, META_DIBSTRETCHBLT = 0x0B41,
               META_DIBCREATEPATTERNBRUSH = 0x0142, META_STRETCHDIB = 0x0F43, META_EXTFLOODFILL = 0x0548,
               META_DELETEOBJECT = 0x01F0, META_CREATEPALETTE = 0x00F7, META_CREATEPATTERNBRUSH = 0x01F9,
               META_CREATEPENINDIRECT = 0x02FA, META_CREATEFONTINDIRECT = 0x02FB, META_CREATEBRUSHINDIRECT = 0x02FC,
               META_CREATEREGION = 0x06FF;

// ---- Device contexts ----

// Drivers: "DISPLAY" (the screen surface), "ORVDIB" (initData = a packed DIB: header,
// colour table, bits; the context draws into those bits), and the printers' drivers
// (platform/gdi/winprint.h). Others fail.
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData);
HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData);
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
int SaveDC(HDC hdc);
// A positive number names a level SaveDC answered, a negative one counts back from the latest.
// After three saves, -1 returns to the third, while 1 returns to the first and discards the two
// above it.
BOOL RestoreDC(HDC hdc, int saved);
int GetDeviceCaps(HDC hdc, int index);
DWORD GetDCOrg(HDC hdc);
int GetObjectType(HGDIOBJ obj);

// ---- Objects ----

HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* pen);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int style, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
// The pattern is copied from a packed DIB (header, colour table or palette indexes, bits).
HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage);
HBRUSH CreateDIBPatternBrush(HGLOBAL packedDib, UINT usage);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
HGDIOBJ GetStockObject(int index);
// Answers the object that was selected before. Keep it and select it back before deleting the new
// one, so that a context is not left holding a deleted object.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
BOOL DeleteObject(HGDIOBJ obj);
int GetObject(HGDIOBJ obj, int size, void* out);
BOOL UnrealizeObject(HGDIOBJ obj);
DWORD SetBrushOrg(HDC hdc, int x, int y);
DWORD GetBrushOrg(HDC hdc);

// ---- Bitmaps and DIBs ----

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateBitmapIndirect(const BITMAP* bitmap);
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage);
LONG GetBitmapBits(HBITMAP bitmap, LONG count, void* bits);
LONG SetBitmapBits(HBITMAP bitmap, DWORD count, const void* bits);
int GetDIBits(HDC hdc, HBITMAP bitmap, UINT startScan, UINT numScans, void* bits, BITMAPINFO* info, UINT usage);
int SetDIBits(HDC hdc, HBITMAP bitmap, UINT startScan, UINT numScans, const void* bits, const BITMAPINFO* info,
              UINT usage);
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, int width, int height, int xSrc, int ySrc, UINT startScan,
                      UINT numScans, const void* bits, const BITMAPINFO* info, UINT usage);
int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);

// ---- Palettes ----

HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC hdc);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, PALETTEENTRY* entries);
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color);
COLORREF GetNearestColor(HDC hdc, COLORREF color);

// ---- Regions and clipping ----

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreateEllipticRgnIndirect(const RECT* rect);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
// points holds the polygons one after another, and counts has one length for each. With counts of
// 4 and 3, the first uses points 0 to 3 and the second 4 to 6, so points must hold at least the
// sum of the counts.
HRGN CreatePolyPolygonRgn(const POINT* points, const int* counts, int polygons, int fillMode);
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);
void SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
int OffsetRgn(HRGN rgn, int dx, int dy);
int GetRgnBox(HRGN rgn, RECT* box);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* rect);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush);
BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int width, int height);
BOOL InvertRgn(HDC hdc, HRGN rgn);
BOOL PaintRgn(HDC hdc, HRGN rgn);
int SelectClipRgn(HDC hdc, HRGN rgn);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC hdc, int dx, int dy);
int GetClipBox(HDC hdc, RECT* rect);
BOOL PtVisible(HDC hdc, int x, int y);
BOOL RectVisible(HDC hdc, const RECT* rect);

// ---- Attributes ----

COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
int SetROP2(HDC hdc, int mode);
int GetROP2(HDC hdc);
int SetPolyFillMode(HDC hdc, int mode);
int GetPolyFillMode(HDC hdc);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT flags);
UINT GetTextAlign(HDC hdc);

// ---- Mapping modes ----

int SetMapMode(HDC hdc, int mode);
int GetMapMode(HDC hdc);
// The old origin comes back as two 16-bit halves, x in the low word. Read each as signed: an x of
// -1 arrives as 65535. The Ex forms avoid this by filling a POINT or SIZE and keep the return
// value for success.
DWORD SetWindowOrg(HDC hdc, int x, int y);
DWORD SetWindowExt(HDC hdc, int x, int y);
DWORD SetViewportOrg(HDC hdc, int x, int y);
DWORD SetViewportExt(HDC hdc, int x, int y);
DWORD GetWindowOrg(HDC hdc);
DWORD GetWindowExt(HDC hdc);
DWORD GetViewportOrg(HDC hdc);
DWORD GetViewportExt(HDC hdc);
DWORD OffsetWindowOrg(HDC hdc, int dx, int dy);
DWORD OffsetViewportOrg(HDC hdc, int dx, int dy);
// Each extent is multiplied by its numerator and then divided by its denominator, so 100 with 3
// and 2 becomes 150. A denominator must not be zero.
DWORD ScaleWindowExt(HDC hdc, int xNum, int xDenom, int yNum, int yDenom);
DWORD ScaleViewportExt(HDC hdc, int xNum, int xDenom, int yNum, int yDenom);
BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old);
BOOL GetWindowOrgEx(HDC hdc, POINT* out);
BOOL GetWindowExtEx(HDC hdc, SIZE* out);
BOOL GetViewportOrgEx(HDC hdc, POINT* out);
BOOL GetViewportExtEx(HDC hdc, SIZE* out);
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, POINT* old);
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old);
BOOL ScaleWindowExtEx(HDC hdc, int xNum, int xDenom, int yNum, int yDenom, SIZE* old);
BOOL ScaleViewportExtEx(HDC hdc, int xNum, int xDenom, int yNum, int yDenom, SIZE* old);
BOOL LPtoDP(HDC hdc, POINT* points, int count);
BOOL DPtoLP(HDC hdc, POINT* points, int count);

// ---- Drawing ----

DWORD MoveTo(HDC hdc, int x, int y);
BOOL MoveToEx(HDC hdc, int x, int y, POINT* old);
BOOL LineTo(HDC hdc, int x, int y);
DWORD GetCurrentPosition(HDC hdc);
BOOL GetCurrentPositionEx(HDC hdc, POINT* out);
BOOL Polyline(HDC hdc, const POINT* points, int count);
// Joins the last point to the first and fills the inside, whereas Polyline leaves the figure open
// and unfilled.
BOOL Polygon(HDC hdc, const POINT* points, int count);
BOOL PolyPolygon(HDC hdc, const POINT* points, const int* counts, int polygons);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
// Arcs run counterclockwise from the radial through (xStart, yStart) to the one through (xEnd, yEnd).
BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
BOOL Chord(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
constexpr UINT FLOODFILLBORDER = 0, FLOODFILLSURFACE = 1;
BOOL FloodFill(HDC hdc, int x, int y, COLORREF border);
BOOL ExtFloodFill(HDC hdc, int x, int y, COLORREF color, UINT type);
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
void InvertRect(HDC hdc, const RECT* rect);
// Drawn by exclusive-or, so a second call with the same rectangle erases the first. Calls must be
// paired, with the rectangle unchanged in between.
void DrawFocusRect(HDC hdc, const RECT* rect);
BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
BOOL BitBlt(HDC hdc, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop);
BOOL StretchBlt(HDC hdc, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth, int srcHeight,
                DWORD rop);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC hdc, int x, int y);

// Cannot collide with an RGB colour, whose top byte is 0: white is 0x00FFFFFF.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Grey text: the output procedure (or TextOut of data as a string of count
// characters when it is null) draws into a monochrome bitmap of width x height,
// whose ink is then painted with the brush (grey when null) at (x, y).
using GRAYSTRINGPROC = BOOL (*)(HDC hdc, LPARAM data, int count);
BOOL GrayString(HDC hdc, HBRUSH brush, GRAYSTRINGPROC output, LPARAM data, int count, int x, int y, int width,
                int height);

// Device escapes. Screen, memory and DIB contexts support none (QUERYESCSUPPORT answers 0);
// printer contexts answer those of winprint.h.
constexpr int NEWFRAME = 1, ABORTDOC = 2, NEXTBAND = 3, SETCOLORTABLE = 4, GETCOLORTABLE = 5, FLUSHOUTPUT = 6,
              DRAFTMODE = 7, QUERYESCSUPPORT = 8, SETABORTPROC = 9, STARTDOC = 10, ENDDOC = 11, GETPHYSPAGESIZE = 12,
              GETPRINTINGOFFSET = 13, GETSCALINGFACTOR = 14, SETCOPYCOUNT = 17, BANDINFO = 24, EPSPRINTING = 33;
int Escape(HDC hdc, int escape, int count, LPCSTR input, void* output);

// ---- Pictures for people and tests ----

// Writes the bitmap, or the whole surface a context draws on, as an RGB PNG file.
BOOL WriteBitmapPng(HBITMAP bitmap, const char* path);
// This overload needs HBITMAP and HDC to be distinct types; were both aliases of one type, it
// would merely redeclare the function above.
BOOL WriteBitmapPng(HDC hdc, const char* path);
