// Windows-1252 text: character classes, case mapping, the string comparisons and the
// conversion to and from UTF-8 at the edges of the layer (file names, fonts, clipboard).
//
// Every string inside the system is CP1252 bytes. Case mapping and classes follow the
// code page (0xE9 'é' is a lower-case letter whose upper case is 0xC9); widening a byte to
// a 16-bit text character is plain zero extension, no code-page mapping.
#pragma once

#include "platform/base/windef.h"

#include <string>
#include <string_view>

// ---- character classes and case of single CP1252 bytes --------------------------------
BOOL IsCharAlpha(char c);
BOOL IsCharAlphaNumeric(char c);
BOOL IsCharUpper(char c);
BOOL IsCharLower(char c);

// Upper and lower case of one byte; bytes without a case partner come back unchanged
// (0xDF 'ß' and 0xB5 'µ' have no upper case in the code page).
char AnsiUpperChar(char c);
char AnsiLowerChar(char c);

// In-place conversion of a zero-terminated string; returns the string. As on the old
// platform, a pointer value below 0x10000 carries one character in its low byte and the
// answer carries the converted character the same way.
LPSTR AnsiUpper(LPSTR str);
LPSTR AnsiLower(LPSTR str);
// In-place conversion of length bytes (zeros included); returns length. A length of 0
// converts nothing.
UINT AnsiUpperBuff(LPSTR str, UINT length);
UINT AnsiLowerBuff(LPSTR str, UINT length);
// Single-byte code page: the next character is one byte on, except at the terminating zero.
LPSTR AnsiNext(LPCSTR current);
// The character before current, not before start.
LPSTR AnsiPrev(LPCSTR start, LPCSTR current);

// Whole-string helpers for std::string users.
std::string AnsiUpperString(std::string_view s);
std::string AnsiLowerString(std::string_view s);

// ---- comparisons -------------------------------------------------------------------------
// The locale collation of the platform (word sort): punctuation and symbols before digits
// before letters; accented letters sort with their base letter (e < é < f); at the first
// level letter case is ignored, then accents decide, then case (lower before upper);
// hyphen and apostrophe count only when everything else is equal ("coop" < "co-op");
// control characters are ignored. Distinct strings never compare equal (the bytes decide
// last). Answers -1, 0 or 1. A null pointer counts as the empty string.
int CollateCompare(std::string_view a, std::string_view b, bool ignoreCase);
int lstrcmp(LPCSTR a, LPCSTR b);
int lstrcmpi(LPCSTR a, LPCSTR b);

// The C run time's case-insensitive compare: A-Z fold to a-z (nothing else folds), then
// unsigned bytes compare, so "[\]^_`" sort before the letters. Answers <0, 0, >0.
int AsciiCompareNoCase(std::string_view a, std::string_view b);
int _fstricmp(LPCSTR a, LPCSTR b);
int _fstrnicmp(LPCSTR a, LPCSTR b, size_t count);
inline int _stricmp(LPCSTR a, LPCSTR b) { return _fstricmp(a, b); }
inline int _strnicmp(LPCSTR a, LPCSTR b, size_t count) { return _fstrnicmp(a, b, count); }
// Equality ignoring the case of A-Z only.
bool AsciiEqualNoCase(std::string_view a, std::string_view b);
// Equality ignoring CP1252 case (as the profile functions and file names match).
bool AnsiEqualNoCase(std::string_view a, std::string_view b);

// The OEM code page conversions: identity (host names are converted at the file-system
// edge instead). Source and destination may be the same buffer.
BOOL AnsiToOem(LPCSTR source, LPSTR destination);
BOOL OemToAnsi(LPCSTR source, LPSTR destination);
void AnsiToOemBuff(LPCSTR source, LPSTR destination, UINT length);
void OemToAnsiBuff(LPCSTR source, LPSTR destination, UINT length);

// ---- conversion at the edges ----------------------------------------------------------
// The Unicode code point of a CP1252 byte (the five unassigned bytes map to U+0081 etc.).
char32_t Cp1252ToUnicode(BYTE c);
// The CP1252 byte of a code point, or -1 when the code page has none.
int UnicodeToCp1252(char32_t cp);
std::string Cp1252ToUtf8(std::string_view s);
// Characters without a CP1252 byte (and malformed UTF-8 bytes) become replacement;
// lossless, when given, tells whether every character converted.
std::string Utf8ToCp1252(std::string_view s, char replacement = '?', bool* lossless = nullptr);
