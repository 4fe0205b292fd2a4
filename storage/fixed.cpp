#include "storage/fixed.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace {

constexpr uint64_t kMaxMagnitude = 0x7FFFFFFF;

uint64_t Magnitude(int64_t v) { return v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v); }

// Nearest quotient of magnitudes, halves up; divisor non-zero.
uint64_t RoundedQuotient(uint64_t dividend, uint64_t divisor) { return (dividend + divisor / 2) / divisor; }

}  // namespace

Fixed FixedMul(Fixed a, Fixed b)
{
    // An arithmetic shift of the signed product is the floor division by 65536.
    return static_cast<Fixed>((int64_t(a) * b) >> 16);
}

Fixed FixedDiv(Fixed a, Fixed b) { return static_cast<Fixed>(int64_t(a) * 65536 / b); }

// The 64-bit forms keep INT32_MIN / -1 defined; the result then wraps as 32-bit code did.
Fixed FixedMod(Fixed a, Fixed b) { return static_cast<Fixed>(int64_t(a) % b); }

LONG MulDiv64(LONG a, LONG b, LONG c) { return static_cast<LONG>(int64_t(a) * b / c); }

LONG MulDiv64Copy(LONG a, LONG b, LONG c) { return MulDiv64(a, b, c); }

Fixed FixedTwoThirds(Fixed a, Fixed b) { return static_cast<Fixed>((2 * int64_t(a) + b) / 3); }

Fixed FixedMidpoint(Fixed a, Fixed b) { return static_cast<Fixed>((int64_t(a) + b) >> 1); }

LONG MulDivSaturate(LONG a, LONG b, LONG c)
{
    const bool negative = ((a < 0) + (b < 0) + (c < 0)) % 2 == 1;
    uint64_t magnitude = kMaxMagnitude;
    if (c != 0)
        magnitude = std::min(Magnitude(a) * Magnitude(b) / Magnitude(c), kMaxMagnitude);
    return negative ? -static_cast<LONG>(magnitude) : static_cast<LONG>(magnitude);
}

LONG MulDivRound(LONG a, LONG b, LONG c)
{
    const bool negative = ((a < 0) + (b < 0) + (c < 0)) % 2 == 1;
    if (c != 0) {
        const uint64_t q = RoundedQuotient(Magnitude(int64_t(a) * b), Magnitude(c));
        if (q <= kMaxMagnitude)
            return negative ? -static_cast<LONG>(q) : static_cast<LONG>(q);
    }
    return negative ? INT32_MIN : INT32_MAX;
}

LONG MulDiv32(LONG a, LONG b, LONG c)
{
    const auto product = static_cast<LONG>(uint32_t(a) * uint32_t(b));
    return static_cast<LONG>(int64_t(product) / c);
}

SHORT MulDiv16(SHORT a, SHORT b, SHORT c) { return static_cast<SHORT>(int32_t(a) * b / c); }

SHORT MulMod16(SHORT a, SHORT b, SHORT c) { return static_cast<SHORT>(int32_t(a) * b % c); }

SHORT Average16(SHORT a, SHORT b) { return static_cast<SHORT>((int32_t(a) + b) >> 1); }

int BitLength32(DWORD v) { return std::bit_width(v); }

LONG RoundToLong(double x)
{
    const double r = x >= 0 ? x + 0.5 : x - 0.5;
    // Out of range the old floating-point unit stored its "integer indefinite" value.
    if (!(r > -2147483649.0 && r < 2147483648.0))
        return INT32_MIN;
    return static_cast<LONG>(r);
}

double NormalizeAngle(double radians)
{
    constexpr double kTwoPi = 2 * std::numbers::pi;
    if (!std::isfinite(radians))
        return 0;
    // Far-off values would take forever to step; fmod brings them near first.
    if (std::fabs(radians) > 1e6)
        radians = std::fmod(radians, kTwoPi);
    while (radians < 0)
        radians += kTwoPi;
    // Adding 2 pi to a tiny negative value may round to 2 pi itself.
    while (radians >= kTwoPi)
        radians -= kTwoPi;
    return radians;
}

DWORD EncodeScaledValue(DWORD v, int fractionBits)
{
    const int n = BitLength32(v) - fractionBits;
    if (n <= 15)
        return v << (16 - fractionBits);
    if (n <= 23)
        return (v << (8 - fractionBits)) | SCALED_8BIT_FLAG;
    return SCALED_TOO_LARGE;
}

DWORD ScaleScaledValue(DWORD compact, DWORD ratio)
{
    if (compact == SCALED_TOO_LARGE)
        return SCALED_TOO_LARGE;
    int fractionBits = 16;
    if (compact & SCALED_8BIT_FLAG) {
        fractionBits = 8;
        compact &= ~SCALED_8BIT_FLAG;
    }
    // The same rounding as MulDivRound, but not its saturation, which gave wrong sizes: a
    // 16.16 value scaled past 32768 moves into the 8-fraction-bit form (through the 31-bit
    // limit it stuck at 32767.99998, leaving that form unreachable from 16.16), a zero
    // denominator is the marker in both forms (not 32767.99998), and the marker itself is
    // not read as an 8-bit value that scaling down would turn into a real size.
    if (HIWORD(ratio) == 0)
        return SCALED_TOO_LARGE;
    const uint64_t r = RoundedQuotient(uint64_t(compact) * LOWORD(ratio), HIWORD(ratio));
    const int n = std::bit_width(r) - fractionBits;
    if (n <= 15)
        return static_cast<DWORD>(fractionBits == 8 ? r << 8 : r);
    if (n <= 23)
        return static_cast<DWORD>(fractionBits == 16 ? r >> 8 : r) | SCALED_8BIT_FLAG;
    return SCALED_TOO_LARGE;
}

void SplitLong(LONG value, WORD& high, WORD& low)
{
    high = HIWORD(static_cast<DWORD>(value));
    low = LOWORD(static_cast<DWORD>(value));
}

LONG MakeLong(WORD high, WORD low) { return static_cast<LONG>(MAKELONG(low, high)); }
