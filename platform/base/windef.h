// Threads: any thread; base keeps no state (functions of their arguments and constant tables).
// Integer types, handles and the small structures every module of the layer shares.
// Widths follow the old platform: WORD, UINT, BOOL and WPARAM are 16 bits, LONG and
// DWORD 32 bits; LPARAM and LRESULT are pointer-sized so messages can carry pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using UINT = uint16_t;
using INT16 = int16_t;
using BOOL = int16_t;
using WPARAM = uint16_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using ATOM = uint16_t;
using COLORREF = uint32_t;
using LPSTR = char*;
using LPCSTR = const char*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// A handle is a distinct 16-bit value, so that messages can pack it with another
// 16-bit value into one 32-bit parameter. Base names the wider handle kind it
// converts to implicitly (every GDI object handle is an HGDIOBJ).
template <class Tag, class Base = void>
struct Handle16 {
    uint16_t value = 0;

    constexpr Handle16() = default;
    constexpr Handle16(std::nullptr_t) {}
    constexpr explicit Handle16(uint16_t v) : value(v) {}

    // Only the one wider handle kind converts, never an arbitrary type.
    struct NoBase {};
    using BaseHandle = std::conditional_t<std::is_void_v<Base>, NoBase, Base>;
    constexpr explicit Handle16(BaseHandle base) requires(!std::is_void_v<Base>) : value(base.value) {}
    constexpr operator BaseHandle() const requires(!std::is_void_v<Base>) { return BaseHandle(value); }

    constexpr explicit operator bool() const { return value != 0; }
    constexpr bool operator!() const { return value == 0; }
    friend constexpr bool operator==(Handle16 a, Handle16 b) { return a.value == b.value; }
    friend constexpr bool operator==(Handle16 a, std::nullptr_t) { return a.value == 0; }
};

#define ORV_DECLARE_HANDLE(name) using name = Handle16<struct name##_tag>
#define ORV_DECLARE_SUB_HANDLE(name, base) using name = Handle16<struct name##_tag, base>

ORV_DECLARE_HANDLE(HWND);
ORV_DECLARE_HANDLE(HDC);
ORV_DECLARE_HANDLE(HMENU);
ORV_DECLARE_HANDLE(HACCEL);
ORV_DECLARE_HANDLE(HINSTANCE);
ORV_DECLARE_HANDLE(HGLOBAL);
ORV_DECLARE_HANDLE(HLOCAL);
ORV_DECLARE_HANDLE(HMETAFILE);
ORV_DECLARE_HANDLE(HHOOK);
ORV_DECLARE_HANDLE(HCURSOR);
ORV_DECLARE_HANDLE(HICON);
ORV_DECLARE_HANDLE(HRSRC);
ORV_DECLARE_HANDLE(HFILE_HANDLE);
ORV_DECLARE_HANDLE(HGDIOBJ);
ORV_DECLARE_SUB_HANDLE(HPEN, HGDIOBJ);
ORV_DECLARE_SUB_HANDLE(HBRUSH, HGDIOBJ);
ORV_DECLARE_SUB_HANDLE(HFONT, HGDIOBJ);
ORV_DECLARE_SUB_HANDLE(HBITMAP, HGDIOBJ);
ORV_DECLARE_SUB_HANDLE(HPALETTE, HGDIOBJ);
ORV_DECLARE_SUB_HANDLE(HRGN, HGDIOBJ);
using HMODULE = HINSTANCE;
using HTASK = HINSTANCE;

struct POINT {
    LONG x = 0;
    LONG y = 0;
};

struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
};

struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

constexpr WORD LOWORD(DWORD v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(DWORD v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(WORD v) { return static_cast<BYTE>(v & 0xFF); }
constexpr BYTE HIBYTE(WORD v) { return static_cast<BYTE>((v >> 8) & 0xFF); }
constexpr DWORD MAKELONG(WORD lo, WORD hi) { return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16); }
constexpr WORD MAKEWORD(BYTE lo, BYTE hi) { return static_cast<WORD>(lo | (hi << 8)); }
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return static_cast<LPARAM>(MAKELONG(lo, hi)); }

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
constexpr COLORREF PALETTERGB(BYTE r, BYTE g, BYTE b) { return 0x02000000u | RGB(r, g, b); }
constexpr COLORREF PALETTEINDEX(WORD i) { return 0x01000000u | i; }
