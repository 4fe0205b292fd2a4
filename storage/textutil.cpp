/*
 * Formats messages and real numbers, checks numbers held in text, reshapes strings and provides
 * small copy, byte-order and scaling helpers. The functions keep no state between calls and mostly
 * stand alone, sharing the character tests and the rule that a small pointer value is a resource
 * id. String edits work on a separate copy and assign it to the caller's CString at the end.
 */
#include "storage/textutil.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/cp1252.h"
#include "platform/base/muldiv.h"
#include "platform/framework/exceptions.h"
#include "storage/memorymanager.h"

namespace {

// A null pointer also counts as an id, 0, so it goes to the resource lookup and is never read as
// text.
bool IsIdValue(const char* pointer) { return reinterpret_cast<uintptr_t>(pointer) < 0x10000; }

CString TextOrResource(const char* pointer)
{
    if (!IsIdValue(pointer))
        return CString(pointer);
    CString loaded;
    loaded.LoadString(static_cast<UINT>(reinterpret_cast<uintptr_t>(pointer)));
    return loaded;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Plain comparisons keep the locale out of it, and characters above 0x7F simply do not match, even
// where char is signed.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

void LoadStringOrThrow(UINT id, CString& out)
{
    if (!out.LoadString(id))
        AfxThrowResourceException();
}

void FormatMessageString(CString& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatMessageStringV(out, format, args);
    va_end(args);
}

void FormatMessageStringV(CString& out, const char* format, va_list args)
{
    // The pattern is copied and out is assigned only at the end, so format and "%s" arguments may
    // point into the current text of out.
    CString pattern = TextOrResource(format);
    std::string result = out.str();
    const std::string& text = pattern.str();
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '%') {
            result += c;
            continue;
        }
        if (++i >= text.size())
            break;
        char kind = text[i];
        if (kind == 'd') {
            // The cast keeps the low 16 bits: 70000 prints as 4464 and 40000 as -25536.
            result += std::to_string(static_cast<int16_t>(va_arg(args, int)));
        } else if (kind == 's') {
            result += TextOrResource(va_arg(args, const char*)).str();
        } else {
            // No argument is consumed here. There are no widths either: "%5d" prints "5d" and
            // leaves its number for the next "%d".
            result += kind;
        }
    }
    out = CString(result);
}

void FormatReal(double value, int decimals, CString& out)
{
    int n = decimals < 0 ? -decimals : decimals;
    double unit = std::pow(10.0, -n);
    double magnitude = std::fabs(value);
    // True when the magnitude is below half a unit of the last decimal. With two decimals, 0.004
    // and -0.004 both give "0", without a sign or decimals.
    if (unit > magnitude + 0.5 * unit) {
        out = "0";
        return;
    }
    std::string text;
    if (value < 0)
        text += '-';
    // Half a unit is added before the split so that a carry reaches the whole part: 1.996 with two
    // decimals becomes 2.001 and prints "2.00".
    magnitude += 0.5 * unit;
    double whole = std::floor(magnitude);
    double fraction = magnitude - whole;
    if (whole < 1) {
        text += '0';
    } else {
        std::string digits;
        // Digits are peeled off from the lowest up while the value stays a double, so no integer
        // type limits its size.
        while (whole >= 1) {
            double next = std::floor(whole / 10);
            digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(whole - next * 10)));
            whole = next;
        }
        text += digits;
    }
    // Marks the end of the text worth keeping and moves past each nonzero decimal. With decimals
    // -3, 1.5 builds "1.500" and is cut to "1.5"; 2 builds "2.000" and is cut to "2", point
    // included.
    size_t lastKept = text.size();
    for (int i = 0; i < n; ++i) {
        if (i == 0)
            text += '.';
        fraction *= 10;
        double digit = std::floor(fraction);
        // Rounding in the multiplication could bring the digit to 10, which would print as ':'.
        if (digit > 9)
            digit = 9;
        fraction -= digit;
        text += static_cast<char>('0' + static_cast<int>(digit));
        if (digit != 0)
            lastKept = text.size();
    }
    if (decimals < 0)
        text.erase(lastKept);
    out = CString(text);
}

BOOL IsIntegerInRange(const char* text, DWORD minimum, DWORD maximum)
{
    if (!text)
        return 0;
    const char* p = text;
    while (IsBlank(*p))
        ++p;
    if (!IsDigit(*p))
        return 0;
    uint64_t value = 0;
    while (IsDigit(*p)) {
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        // Checked after every digit, so the 64-bit value cannot wrap however long the text is;
        // 4294967296 fails at its tenth digit.
        if (value > 0xFFFFFFFFull)
            return 0;
        ++p;
    }
    while (IsBlank(*p))
        ++p;
    if (*p != '\0')
        return 0;
    return value >= minimum && value <= maximum ? 1 : 0;
}

BOOL IsRealInRange(const char* text, double minimum, double maximum)
{
    if (!text)
        return 0;
    const char* p = text;
    // Collects a spelling that strtod accepts: plus signs are dropped and a d exponent becomes e,
    // so "1.5D+3" is read as "1.5e3".
    std::string clean;
    auto signs = [&] {
        if (*p == '-') {
            clean += '-';
            ++p;
        }
        if (*p == '+')
            ++p;
    };
    while (IsBlank(*p))
        ++p;
    signs();
    int digits = 0;
    for (; IsDigit(*p); ++p, ++digits)
        clean += *p;
    if (*p == '.') {
        clean += *p++;
        for (; IsDigit(*p); ++p, ++digits)
            clean += *p;
    }
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." fails.
    if (digits == 0)
        return 0;
    if (*p == 'd' || *p == 'D' || *p == 'e' || *p == 'E') {
        ++p;
        clean += 'e';
        signs();
        // Without this test strtod would stop before a bare exponent, and "1e" would pass as 1.
        if (!IsDigit(*p))
            return 0;
        for (; IsDigit(*p); ++p)
            clean += *p;
    }
    while (IsBlank(*p))
        ++p;
    if (*p != '\0')
        return 0;
    // strtod sets errno on a range error but does not clear it on success, so an older ERANGE
    // would reject a good number.
    errno = 0;
    double value = std::strtod(clean.c_str(), nullptr);
    if (errno == ERANGE || !std::isfinite(value))
        return 0;
    return value >= minimum && value <= maximum ? 1 : 0;
}

BOOL TrimBlanks(CString& text, BOOL leading, BOOL trailing)
{
    const std::string& s = text.str();
    size_t first = 0;
    size_t last = s.size();
    if (leading)
        while (first < last && IsBlank(s[first]))
            ++first;
    // Stopping at first keeps the length from going negative when the text is all blanks.
    if (trailing)
        while (last > first && IsBlank(s[last - 1]))
            --last;
    text = CString(s.substr(first, last - first));
    return text.IsEmpty() ? 0 : 1;
}

void CapitalizeWords(CString& text, BOOL dropEmpty)
{
    std::string lower = AnsiLowerString(text.str());
    std::string result;
    bool first = true;
    size_t start = 0;
    // The bound includes the size itself, so a trailing blank yields one last empty word and
    // survives when dropEmpty is off. Only the space separates words; a tab belongs to its word.
    while (start <= lower.size()) {
        size_t end = lower.find(' ', start);
        if (end == std::string::npos)
            end = lower.size();
        std::string word = lower.substr(start, end - start);
        start = end + 1;
        if (word.empty() && dropEmpty)
            continue;
        if (!word.empty())
            word[0] = AnsiUpperChar(word[0]);
        // A flag is used because result can still be empty after a kept empty word: " a" must
        // become " A", with its leading blank.
        if (!first)
            result += ' ';
        result += word;
        first = false;
    }
    text = CString(result);
}

void ReplaceChar(CString& text, char character, char replacement)
{
    std::string s = text.str();
    for (char& c : s)
        if (c == character)
            c = replacement;
    text = CString(s);
}

void KeepCharacters(CString& text, int kind)
{
    if (text.IsEmpty())
        return;
    std::string kept;
    for (char c : text.str()) {
        bool keep = kind == 1 ? IsAsciiLetter(c) : kind == 2 ? IsDigit(c) : (IsAsciiLetter(c) || IsDigit(c));
        if (keep)
            kept += c;
    }
    text = CString(kept);
}

char* ProgramStrDup(const char* text)
{
    if (!text)
        return nullptr;
    size_t length = std::strlen(text) + 1;
    // The length includes the terminating zero and must fit the allocator's 16-bit size, so the
    // longest text copied has 65534 characters.
    if (length > 0xFFFF)
        return nullptr;
    char* copy = static_cast<char*>(ProgramAlloc(static_cast<uint16_t>(length)));
    if (copy)
        std::memcpy(copy, text, length);
    return copy;
}

void CopyToCharBuffer(const char* text, char* buffer, size_t size)
{
    if (size == 0 || !buffer)
        return;
    // A null text is treated as empty, so the buffer still receives its terminating zero.
    size_t length = text ? std::strlen(text) : 0;
    if (length > size - 1)
        length = size - 1;
    if (length)
        std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

void ByteSwap32(DWORD& value)
{
    // 0x12345678 becomes 0x78563412.
    value = ((value & 0xFF) << 24) | ((value & 0xFF00) << 8) | ((value >> 8) & 0xFF00) | (value >> 24);
}

void FitSizeInBox(WORD& width, WORD& height, DWORD box)
{
    int32_t boxWidth = LOWORD(box);
    int32_t boxHeight = HIWORD(box);
    int32_t w = width;
    int32_t h = height;
    // Compares the two aspect ratios by cross-multiplying; products of 16-bit sizes can exceed 32
    // bits, hence int64_t. For 200 by 100 in a 50 by 50 box, 5000 <= 10000 makes the width the
    // limit, and the result is 50 by 25. Smaller sizes are enlarged in the same way.
    if (static_cast<int64_t>(h) * boxWidth <= static_cast<int64_t>(w) * boxHeight) {
        width = static_cast<WORD>(boxWidth);
        // A zero width would be the divisor, so it gives height 0 instead.
        height = w == 0 ? 0 : static_cast<WORD>(MulDiv(h, boxWidth, w));
    } else {
        height = static_cast<WORD>(boxHeight);
        width = h == 0 ? 0 : static_cast<WORD>(MulDiv(w, boxHeight, h));
    }
}
