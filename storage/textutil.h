// Text helpers: messages from formats and resource strings, numbers in text, trimming and
// re-casing words, and a few byte and size utilities.
#pragma once

#include <cstdarg>

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"

// Loads a resource string; a missing one throws CResourceException.
void LoadStringOrThrow(UINT id, CString& out);

// Appends the formatted text to out. format is a text, or a resource string id when its
// pointer value is below 0x10000. "%d" takes an int and prints its low 16 bits signed;
// "%s" takes a pointer: a text, or a resource string id when the value is below 0x10000;
// "%" before any other character puts that character; a "%" at the very end puts nothing.
void FormatMessageString(CString& out, const char* format, ...);
void FormatMessageStringV(CString& out, const char* format, va_list args);

// value with |decimals| decimals, rounded half up in magnitude; negative decimals drop
// trailing zeros (and the point when none remain). A value that is zero at that
// precision is "0".
void FormatReal(double value, int decimals, CString& out);

// 1 when the text is blanks and tabs, decimal digits (no sign), blanks and tabs, and the
// value lies in [minimum, maximum]; a value past 32 bits gives 0.
BOOL IsIntegerInRange(const char* text, DWORD minimum, DWORD maximum);
// 1 when the text is one real number (blanks, optional "-", optional "+", digits with an
// optional fraction, an optional exponent d, D, e or E with its own optional "-" and "+"
// and digits, blanks) whose value lies in [minimum, maximum].
BOOL IsRealInRange(const char* text, double minimum, double maximum);

// Removes leading and/or trailing blanks and tabs; 1 when something is left.
BOOL TrimBlanks(CString& text, BOOL leading, BOOL trailing);
// Lower-cases the text and upper-cases the first character of each blank-separated word;
// with dropEmpty, repeated blanks collapse to one.
void CapitalizeWords(CString& text, BOOL dropEmpty);
void ReplaceChar(CString& text, char character, char replacement);
// Kind 1 keeps ASCII letters, 2 digits, any other kind letters and digits.
void KeepCharacters(CString& text, int kind);
// A copy of the text in a memory-manager block (ProgramFree); null for a null text, or
// when memory runs out (ElementAllocError gives the code).
char* ProgramStrDup(const char* text);
// At most size - 1 characters and a zero; size 0 writes nothing.
void CopyToCharBuffer(const char* text, char* buffer, size_t size);
void ByteSwap32(DWORD& value);
// Scales width and height to fit the box (width in the low word, height in the high
// word), keeping the aspect ratio, with the rounding multiply-divide.
void FitSizeInBox(WORD& width, WORD& height, DWORD box);
