// The platform's formatted output (wsprintf family).
//
// Conversions: %d %i (signed 16-bit), %u (unsigned 16-bit), %x %X (16-bit hex), %c (one
// byte), %s (zero-terminated text; null prints "(null)"), and with the l prefix %ld %li
// %lu %lx %lX (32-bit); flags '-' (left), '0' (zero padding), '#' (0x for hex), a width
// and a precision (minimum digits for numbers, maximum characters for %s), '*' taking
// either from the arguments; "%%" is a percent sign; any other character after '%' is
// put as it is. There is no floating point.
//
// 16-bit values: %d reads an int argument and prints its low 16 bits as a signed value,
// so 40000 prints as -25536 and an int16_t -5 prints as -5. %ld reads a 32-bit argument
// (LONG or DWORD, not a 64-bit long).
#pragma once

#include "platform/base/windef.h"

#include <cstdarg>
#include <string>

// The old unbounded forms: like the platform, they store at most 1024 bytes including the
// terminating zero. Prefer the bounded forms below. Answer the number of characters
// stored, not counting the zero.
int wsprintf(LPSTR out, LPCSTR format, ...);
int wvsprintf(LPSTR out, LPCSTR format, va_list args);

// Bounded forms: store at most size - 1 characters and a zero (nothing when size is 0),
// and answer the number of characters stored.
int wsnprintf(LPSTR out, size_t size, LPCSTR format, ...);
int wvsnprintf(LPSTR out, size_t size, LPCSTR format, va_list args);

// The whole result as a string, without a length limit.
std::string WinFormat(LPCSTR format, ...);
std::string WinFormatV(LPCSTR format, va_list args);
