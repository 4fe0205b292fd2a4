// Text output and measurement with the font selected into a context.
//
// Strings are Windows-1252 bytes. Glyphs come from FreeType through the font
// layer (font.h) and are drawn monochrome, without anti-aliasing, in the
// context's text colour; an opaque background is painted in its background
// colour. Positions and extents are logical units: the font is realised at
// the context's scale and extents are mapped back.
#pragma once

#include "platform/base/windef.h"
#include "platform/gdi/font.h"
#include "platform/gdi/wingdi.h"

// SetTextAlign flags
constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;

// ExtTextOut options
constexpr UINT ETO_GRAYED = 0x0001;
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

// DrawText formats
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_TABSTOP = 0x0080;  // high byte of the format: characters a tab stop
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_EXTERNALLEADING = 0x0200;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_INTERNAL = 0x1000;

// (x, y) is the reference point the context's text alignment names; with
// TA_UPDATECP the current position is used and moved.
BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count);
// options: ETO_OPAQUE paints rect in the background colour, ETO_CLIPPED
// keeps the text inside rect. widths, when given, are the logical advances
// of the characters.
BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const int* widths);
// Lines broken at '\n' (and "\r\n") unless DT_SINGLELINE, words wrapped to
// the rectangle's width with DT_WORDBREAK, '&' marks the next character as
// the mnemonic (underlined; "&&" is one '&') unless DT_NOPREFIX. A count of -1
// means a zero-terminated string. Answers the height of the text; with
// DT_CALCRECT draws nothing and sets rect's right and bottom to the extent.
int DrawText(HDC hdc, LPCSTR text, int count, RECT* rect, UINT format);

// Width and height of the string: MAKELONG(cx, cy).
DWORD GetTextExtent(HDC hdc, LPCSTR text, int count);
BOOL GetTextExtentPoint(HDC hdc, LPCSTR text, int count, SIZE* size);

// Tabs move to the given stops (relative to tabOrigin); no stops: every eight
// average character widths; one stop: every that many units. Answer MAKELONG(cx, cy).
LONG TabbedTextOut(HDC hdc, int x, int y, LPCSTR text, int count, int tabCount, const int* tabStops, int tabOrigin);
DWORD GetTabbedTextExtent(HDC hdc, LPCSTR text, int count, int tabCount, const int* tabStops);

int SetTextCharacterExtra(HDC hdc, int extra);
int GetTextCharacterExtra(HDC hdc);
// Spreads extra logical units over the count break characters of the next output.
int SetTextJustification(HDC hdc, int breakExtra, int breakCount);
