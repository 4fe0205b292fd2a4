/*
 * Formats one number with a format text taken from a settings file, after checking that the text
 * cannot make the formatter read arguments that were not passed.
 */
#include "app/core/configformat.h"

#include "platform/base/format.h"

#include <cstring>

namespace {

constexpr int kMaxWidth = 259;  // nothing the program formats this way exceeds a path

// Reads digits at p; false when the number is above kMaxWidth.
bool SkipNumber(const char*& p)
{
    int v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        if (v > kMaxWidth)
            return false;
    }
    return true;
}

}  // namespace

// On false, out is left untouched. A format without a conversion is accepted.
bool FormatConfigNumber(LPCSTR format, LONG value, CString& out)
{
    if (!format)
        return false;
    int conversions = 0;
    bool wide = false;
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p && std::strchr("-+ 0#", *p))
            ++p;
        if (!SkipNumber(p))
            return false;
        if (*p == '.') {
            ++p;
            if (!SkipNumber(p))
                return false;
        }
        if (*p == 'l') {
            wide = true;
            ++p;
        }
        // This also refuses a "%" at the end, "%s" and a "*" width.
        if (!*p || !std::strchr("diuxX", *p) || ++conversions > 1)
            return false;
    }
    // The argument's type must match the "l" seen in the format.
    out = wide ? WinFormat(format, value) : WinFormat(format, static_cast<int>(value));
    return true;
}
