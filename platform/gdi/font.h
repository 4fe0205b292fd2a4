// Logical fonts, text metrics and the installed-font calls.
// Structures keep the old platform's field order and 16-bit widths, because
// metafile records and stored settings carry them byte for byte.
#pragma once

#include "platform/base/windef.h"

constexpr int LF_FACESIZE = 32;

struct LOGFONT {
    int16_t lfHeight = 0;      // < 0: character (em) height, > 0: cell height, 0: default
    int16_t lfWidth = 0;       // average character width, 0 = natural
    int16_t lfEscapement = 0;  // tenths of a degree, counter-clockwise
    int16_t lfOrientation = 0;
    int16_t lfWeight = 0;  // 0 = FW_NORMAL
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};
};
using LPLOGFONT = LOGFONT*;

// Size of a LOGFONT in its stored form (metafile records).
constexpr int LOGFONT_STORED_SIZE = 18 + LF_FACESIZE;

struct TEXTMETRIC {
    int16_t tmHeight = 0;
    int16_t tmAscent = 0;
    int16_t tmDescent = 0;
    int16_t tmInternalLeading = 0;
    int16_t tmExternalLeading = 0;
    int16_t tmAveCharWidth = 0;
    int16_t tmMaxCharWidth = 0;
    int16_t tmWeight = 0;
    BYTE tmItalic = 0;
    BYTE tmUnderlined = 0;
    BYTE tmStruckOut = 0;
    BYTE tmFirstChar = 0;
    BYTE tmLastChar = 0;
    BYTE tmDefaultChar = 0;
    BYTE tmBreakChar = 0;
    BYTE tmPitchAndFamily = 0;
    BYTE tmCharSet = 0;
    int16_t tmOverhang = 0;
    int16_t tmDigitizedAspectX = 0;
    int16_t tmDigitizedAspectY = 0;
};
using LPTEXTMETRIC = TEXTMETRIC*;

// What EnumFontFamilies hands out for TrueType faces: the text metrics
// followed by the outline facts. Derived so a callback given a TEXTMETRIC*
// for a TrueType face may static_cast it.
struct NEWTEXTMETRIC : TEXTMETRIC {
    DWORD ntmFlags = 0;
    UINT ntmSizeEM = 0;
    UINT ntmCellHeight = 0;
    UINT ntmAvgWidth = 0;
};

// Weights
constexpr int16_t FW_DONTCARE = 0;
constexpr int16_t FW_THIN = 100;
constexpr int16_t FW_EXTRALIGHT = 200;
constexpr int16_t FW_LIGHT = 300;
constexpr int16_t FW_NORMAL = 400;
constexpr int16_t FW_MEDIUM = 500;
constexpr int16_t FW_SEMIBOLD = 600;
constexpr int16_t FW_BOLD = 700;
constexpr int16_t FW_EXTRABOLD = 800;
constexpr int16_t FW_HEAVY = 900;

// Character sets
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE OEM_CHARSET = 255;

// Output, clip precision and quality
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE OUT_STRING_PRECIS = 1;
constexpr BYTE OUT_CHARACTER_PRECIS = 2;
constexpr BYTE OUT_STROKE_PRECIS = 3;
constexpr BYTE OUT_TT_PRECIS = 4;
constexpr BYTE OUT_DEVICE_PRECIS = 5;
constexpr BYTE OUT_RASTER_PRECIS = 6;
constexpr BYTE OUT_TT_ONLY_PRECIS = 7;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_CHARACTER_PRECIS = 1;
constexpr BYTE CLIP_STROKE_PRECIS = 2;
constexpr BYTE CLIP_LH_ANGLES = 0x10;
constexpr BYTE CLIP_TT_ALWAYS = 0x20;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE PROOF_QUALITY = 2;

// Pitch and family
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE FF_SCRIPT = 0x40;
constexpr BYTE FF_DECORATIVE = 0x50;

// tmPitchAndFamily bits (TMPF_FIXED_PITCH set means *variable* pitch)
constexpr BYTE TMPF_FIXED_PITCH = 0x01;
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;
constexpr BYTE TMPF_DEVICE = 0x08;

// Font types given to enumeration callbacks
constexpr int RASTER_FONTTYPE = 0x0001;
constexpr int DEVICE_FONTTYPE = 0x0002;
constexpr int TRUETYPE_FONTTYPE = 0x0004;

// ntmFlags
constexpr DWORD NTM_ITALIC = 0x00000001;
constexpr DWORD NTM_BOLD = 0x00000020;
constexpr DWORD NTM_REGULAR = 0x00000040;

constexpr DWORD GDI_ERROR = 0xFFFFFFFFu;

// Enumeration callback: answering 0 stops the enumeration. For TrueType
// faces the metrics are a NEWTEXTMETRIC.
using FONTENUMPROC = int (*)(const LOGFONT* logFont, const TEXTMETRIC* metrics, int fontType, LPARAM data);
using OLDFONTENUMPROC = FONTENUMPROC;

HFONT CreateFontIndirect(const LOGFONT* logFont);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                 BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily,
                 LPCSTR faceName);

// Calls `proc` for every installed TrueType family (family == NULL, once per
// family) or for every face of one family. Answers the last callback result.
int EnumFontFamilies(HDC hdc, LPCSTR family, FONTENUMPROC proc, LPARAM data);
int EnumFonts(HDC hdc, LPCSTR face, FONTENUMPROC proc, LPARAM data);

// Reads from the file of the font selected into `hdc`: table 0 is the whole
// file, otherwise a tag packed as its four bytes in file order
// (e.g. 'head' = 0x64616568). A null buffer asks for the size.
DWORD GetFontData(HDC hdc, DWORD table, DWORD offset, void* buffer, DWORD length);

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* metrics);
int GetTextFace(HDC hdc, int count, LPSTR faceName);
BOOL GetCharWidth(HDC hdc, UINT firstChar, UINT lastChar, int* widths);

// The file of the installed font selected into `hdc` (the lookup behind the
// GDI module's font-file export). Empty when the DC has no such font.
// Writes at most `size` bytes including the terminator; answers the length.
int GetFontFileName(HDC hdc, LPSTR buffer, int size);

// The GDI module's font-file export (ordinal 352, reached through
// GetProcAddress(GetModuleHandle("GDI"), 352)): for a context with a font
// selected, a global block owned by the layer (do not free it) that
// describes the font:
//   offset 24  WORD     bit 2 set: a TrueType font
//   offset 80  pointer  to a block whose text at offset 40 is the font file's path
// The block is rewritten by the next call. Null when the context has no font.
HGLOBAL GdiFontInfoBlock(HDC hdc);
constexpr WORD GDI_FONT_INFO_ORDINAL = 352;
