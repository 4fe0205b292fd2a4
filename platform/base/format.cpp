/*
 * Expands printf-style format strings into a std::string and, for the forms with a destination,
 * copies the result out cut to size. Every public function goes through Format, which walks the
 * text once, reads flags, width, precision and length in that fixed order, and builds a prefix and
 * a body for the padding to surround. Store then does the only writing to the caller's buffer. The
 * text is built in full before it is cut, so the count returned is what was stored, not what the
 * full result would have needed.
 */
#include "platform/base/format.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kOldLimit = 1024;

// Digits come out lowest first, so they gather in tmp and are pushed in reverse. The loop body
// runs before its test, which gives 0 one digit. A 32-bit value needs at most 10 digits in base 10
// and 8 in base 16, within the 16 of tmp.
void PutDigits(std::string& out, uint32_t value, unsigned base, bool upperHex)
{
    const char* digits = upperHex ? "0123456789ABCDEF" : "0123456789abcdef";
    char tmp[16];
    int n = 0;
    do {
        tmp[n++] = digits[value % base];
        value /= base;
    } while (value);
    while (n)
        out.push_back(tmp[--n]);
}

// One pass over the format. The argument list is consumed in order, as the C conventions
// require; a copy is taken so the caller's list stays usable.
std::string Format(LPCSTR format, va_list args)
{
    std::string out;
    if (!format)
        return out;
    va_list ap;
    va_copy(ap, args);
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out.push_back(*p);
            continue;
        }
        ++p;
        // A format that ends inside a conversion puts nothing for it; the text built so far is
        // still returned.
        if (!*p)
            break;
        bool left = false, zero = false, alt = false;
        for (;; ++p) {
            if (*p == '-')
                left = true;
            else if (*p == '0')
                zero = true;
            else if (*p == '#')
                alt = true;
            else
                break;
        }
        int width = 0;
        if (*p == '*') {
            width = va_arg(ap, int);
            if (width < 0) {
                // As in C, a negative '*' width asks for left alignment: -6 acts as '-' with width
                // 6.
                left = true;
                width = -width;
            }
            ++p;
        } else {
            while (*p >= '0' && *p <= '9')
                width = width * 10 + (*p++ - '0');
        }
        int precision = -1;
        if (*p == '.') {
            ++p;
            precision = 0;
            if (*p == '*') {
                precision = va_arg(ap, int);
                // A negative precision from the arguments counts as none, because the tests below
                // treat a value under 0 as absent.
                ++p;
            } else {
                while (*p >= '0' && *p <= '9')
                    precision = precision * 10 + (*p++ - '0');
            }
        }
        bool wide = false;
        if (*p == 'l' || *p == 'L') {
            wide = true;
            ++p;
        } else if (*p == 'h') {
            ++p;
        }
        if (!*p)
            break;
        const char type = *p;
        std::string body;
        std::string prefix;
        bool numeric = true;
        switch (type) {
        case 'd':
        case 'i': {
            int32_t v = wide ? static_cast<int32_t>(va_arg(ap, int)) : static_cast<int16_t>(va_arg(ap, int));
            // Unsigned subtraction also covers the lowest value: -2147483648 gives 2147483648,
            // which an int32_t could not hold.
            uint32_t mag = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
            if (v < 0)
                prefix = '-';
            if (!(precision == 0 && v == 0))
                PutDigits(body, mag, 10, false);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            uint32_t v =
                wide ? static_cast<uint32_t>(va_arg(ap, unsigned)) : static_cast<uint16_t>(va_arg(ap, unsigned));
            if (!(precision == 0 && v == 0))
                PutDigits(body, v, type == 'u' ? 10 : 16, type == 'X');
            if (alt && type != 'u' && v != 0)
                prefix = type == 'X' ? "0X" : "0x";
            break;
        }
        case 'c':
            numeric = false;
            body.push_back(static_cast<char>(va_arg(ap, int)));
            break;
        case 's': {
            numeric = false;
            const char* s = va_arg(ap, const char*);
            if (!s)
                s = "(null)";
            // The length is measured before the precision cuts it, so the text must end in a zero
            // even for "%.3s".
            size_t len = std::strlen(s);
            if (precision >= 0)
                len = std::min(len, static_cast<size_t>(precision));
            body.assign(s, len);
            break;
        }
        default:
            // "%%" and any unknown conversion put the character itself.
            out.push_back(type);
            // Going on here skips the padding, so a width has no effect, and the letter itself
            // consumes no argument.
            continue;
        }
        // Precision zeros join the body and so follow the prefix: "%#.4x" with 10 gives "0x000a".
        if (numeric && precision >= 0 && body.size() < static_cast<size_t>(precision))
            body.insert(0, static_cast<size_t>(precision) - body.size(), '0');
        size_t len = prefix.size() + body.size();
        size_t pad = width > 0 && static_cast<size_t>(width) > len ? static_cast<size_t>(width) - len : 0;
        if (left) {
            out += prefix;
            out += body;
            out.append(pad, ' ');
        } else if (zero && numeric && precision < 0) {
            // Zeros go between sign and digits: "%08d" with -42 gives "-0000042". An explicit
            // precision turns this off, and "%08.3d" with 5 is padded with spaces.
            out += prefix;
            out.append(pad, '0');
            out += body;
        } else {
            out.append(pad, ' ');
            out += prefix;
            out += body;
        }
    }
    va_end(ap);
    return out;
}

int Store(LPSTR out, size_t size, const std::string& text)
{
    if (!out || size == 0)
        return 0;
    // One byte is kept for the zero: size 4 and "hello" store "hel" and answer 3.
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<int>(n);
}

}  // namespace

int wvsprintf(LPSTR out, LPCSTR format, va_list args) { return Store(out, kOldLimit, Format(format, args)); }

int wsprintf(LPSTR out, LPCSTR format, ...)
{
    va_list args;
    va_start(args, format);
    int n = wvsprintf(out, format, args);
    va_end(args);
    return n;
}

int wvsnprintf(LPSTR out, size_t size, LPCSTR format, va_list args) { return Store(out, size, Format(format, args)); }

int wsnprintf(LPSTR out, size_t size, LPCSTR format, ...)
{
    va_list args;
    va_start(args, format);
    int n = wvsnprintf(out, size, format, args);
    va_end(args);
    return n;
}

std::string WinFormatV(LPCSTR format, va_list args) { return Format(format, args); }

std::string WinFormat(LPCSTR format, ...)
{
    va_list args;
    va_start(args, format);
    std::string s = Format(format, args);
    va_end(args);
    return s;
}
