// 16.16 fixed-point arithmetic and the integer multiply-divide family shared by the
// drawing and text code. Each helper rounds in one stated way (toward zero, toward
// minus infinity or to nearest) because callers depend on the exact results; none of
// them uses the platform's MulDiv (platform/base/muldiv.h), which rounds and answers
// -1 on failure.
//
// Compact scaled value (text sizes), 32 bits:
//   bit 31 clear   bits 0-30 hold a 16.16 value
//   bit 31 set     bits 0-30 hold a value with 8 fraction bits (up to 2^23)
//   0xFFFFFFFF     too large for either form
#pragma once

#include "platform/base/windef.h"

using Fixed = int32_t;

constexpr Fixed FIXED_ONE = 0x10000;
constexpr DWORD SCALED_TOO_LARGE = 0xFFFFFFFF;
constexpr DWORD SCALED_8BIT_FLAG = 0x80000000;

// a + b wrapping to 32 bits, as the 32-bit registers of the old code did.
constexpr LONG WrapAdd(LONG a, LONG b) { return static_cast<LONG>(uint32_t(a) + uint32_t(b)); }
constexpr LONG WrapSub(LONG a, LONG b) { return static_cast<LONG>(uint32_t(a) - uint32_t(b)); }

// floor(a * b / 65536) of the full 64-bit product, wrapped to 32 bits.
Fixed FixedMul(Fixed a, Fixed b);
// trunc(a * 65536 / b). b must not be 0 and the quotient must fit in 32 bits.
Fixed FixedDiv(Fixed a, Fixed b);
// Remainder of trunc(a / b), with the sign of a. b must not be 0.
Fixed FixedMod(Fixed a, Fixed b);
// trunc(a * b / c) with a 64-bit product. c must not be 0; the quotient must fit.
LONG MulDiv64(LONG a, LONG b, LONG c);
LONG MulDiv64Copy(LONG a, LONG b, LONG c);
// trunc((2a + b) / 3): the cubic control point made from a quadratic one.
Fixed FixedTwoThirds(Fixed a, Fixed b);
// floor((a + b) / 2) on the 33-bit sum; never overflows.
Fixed FixedMidpoint(Fixed a, Fixed b);
// sign * trunc(|a| * |b| / |c|); the magnitude saturates at 0x7FFFFFFF, also for c = 0.
LONG MulDivSaturate(LONG a, LONG b, LONG c);
// a * b / c rounded to nearest, halves away from zero; 0x7FFFFFFF (0x80000000 when
// negative) for c = 0 or a quotient beyond 31 bits.
LONG MulDivRound(LONG a, LONG b, LONG c);
// trunc(wrap32(a * b) / c): the product is cut to 32 bits first. c must not be 0.
LONG MulDiv32(LONG a, LONG b, LONG c);
// trunc(a * b / c) with a 32-bit product. c must not be 0.
SHORT MulDiv16(SHORT a, SHORT b, SHORT c);
// Remainder of the 32-bit product a * b divided by c (sign of the product). c must not be 0.
SHORT MulMod16(SHORT a, SHORT b, SHORT c);
// floor((a + b) / 2) on the 17-bit sum.
SHORT Average16(SHORT a, SHORT b);
// Significant bits of v taken as unsigned: 0 for 0, 32 when bit 31 is set.
int BitLength32(DWORD v);
// To nearest, halves away from zero. NaN and values beyond 32 bits give 0x80000000.
LONG RoundToLong(double x);
// The angle brought into [0, 2 pi).
double NormalizeAngle(double radians);

// Compact scaled value of v, which carries fractionBits (at most 8) fraction bits.
DWORD EncodeScaledValue(DWORD v, int fractionBits);
// A compact value times numerator / denominator, the ratio packed as
// MAKELONG(numerator, denominator); the too-large marker stays as it is.
DWORD ScaleScaledValue(DWORD compact, DWORD ratio);

void SplitLong(LONG value, WORD& high, WORD& low);
LONG MakeLong(WORD high, WORD low);
