/*
 * Splits option strings at their bars and reads single items back as text, numbers or colours.
 * SplitText separates the caption and passes the rest to Parse, which fills the string array that
 * the getters index. Each getter sets its result to the default when the index is out of range, so
 * a caller can use the result without testing the answer.
 */
#include "controls/common/textoptions.h"

#include "platform/base/cp1252.h"
#include "platform/user/winuser.h"
#include "storage/textutil.h"

#include <cstdlib>
#include <cstring>

namespace {

struct NamedColor {
    const char* name;
    COLORREF color;
};

constexpr NamedColor kColorNames[] = {
    {"Black", RGB(0, 0, 0)},       {"Maroon", RGB(128, 0, 0)},    {"Green", RGB(0, 128, 0)},
    {"Olive", RGB(128, 128, 0)},   {"Navy", RGB(0, 0, 128)},      {"Purple", RGB(128, 0, 128)},
    {"Teal", RGB(0, 128, 128)},    {"Gray", RGB(128, 128, 128)},  {"Silver", RGB(192, 192, 192)},
    {"Red", RGB(255, 0, 0)},       {"Lime", RGB(0, 255, 0)},      {"Yellow", RGB(255, 255, 0)},
    {"Blue", RGB(0, 0, 255)},      {"Fuchsia", RGB(255, 0, 255)}, {"Aqua", RGB(0, 255, 255)},
    {"LtGray", RGB(192, 192, 192)}, {"DkGray", RGB(128, 128, 128)}, {"White", RGB(255, 255, 255)},
};

// In system colour index order.
constexpr const char* kSystemColorNames[] = {
    "ScrollBar",     "Background", "ActiveCaption", "InactiveCaption", "Menu",          "Window",
    "WindowFrame",   "MenuText",   "WindowText",    "CaptionText",     "ActiveBorder",  "InactiveBorder",
    "AppWorkSpace",  "Highlight",  "HighlightText", "BtnFace",         "BtnShadow",     "GrayText",
    "BtnText",       "InactiveCaptionText", "BtnHilight",
};

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

// The position in the table is the index given to GetSysColor, so the order of the names must
// stay: "BtnFace" is entry 15.
int SystemColorIndexOfName(const char* name)
{
    for (int i = 0; i < static_cast<int>(std::size(kSystemColorNames)); ++i)
        if (lstrcmpi(name, kSystemColorNames[i]) == 0)
            return i;
    return -1;
}

BOOL CTextOptions::SplitText(CString& text)
{
    RemoveAll();
    const int bar = text.Find('|');
    if (bar < 0)
        return FALSE;
    // The options are copied out before the text is cut, as the cut drops them: "Size|4|Red"
    // parses "4|Red" and leaves "Size".
    Parse(text.Mid(bar + 1));
    text = text.Left(bar);
    return TRUE;
}

BOOL CTextOptions::Parse(const CString& options)
{
    RemoveAll();
    // The added bar ends the last item like the others: "a||b" becomes "a||b|" and gives "a", ""
    // and "b". After the last bar p stands on the terminator, where strchr finds nothing and the
    // loop ends.
    const CString all = options + "|";
    const char* p = all;
    while (const char* bar = std::strchr(p, '|')) {
        CString item(std::string(p, bar).c_str());
        TrimBlanks(item, TRUE, TRUE);
        Add(item);
        p = bar + 1;
    }
    return TRUE;
}

BOOL CTextOptions::GetString(int index, CString& result, LPCSTR defaultText, BOOL upper) const
{
    const BOOL found = index >= 0 && index < GetCount();
    result = found ? GetAt(index) : CString(defaultText ? defaultText : "");
    if (upper)
        result.MakeUpper();
    return found;
}

BOOL CTextOptions::GetInt(int index, int& result, int defaultValue) const
{
    result = defaultValue;
    if (index < 0 || index >= GetCount())
        return FALSE;
    // An item that exists but is empty or not a number gives 0 and TRUE, not the default.
    result = std::atoi(GetAt(index));
    return TRUE;
}

BOOL CTextOptions::GetColor(int index, COLORREF& result, COLORREF defaultColor) const
{
    result = defaultColor;
    if (index < 0 || index >= GetCount())
        return FALSE;
    const CString item = GetAt(index);
    if (item.IsEmpty())
        return FALSE;
    const char* text = item;
    // Without a "$" the fixed names are tried before the system names.
    if (text[0] != '$') {
        for (const NamedColor& c : kColorNames)
            if (lstrcmpi(text, c.name) == 0) {
                result = c.color;
                return TRUE;
            }
        const int system = SystemColorIndexOfName(text);
        if (system < 0)
            return FALSE;
        result = GetSysColor(system);
        return TRUE;
    }
    if (item.GetLength() != 7)
        return FALSE;
    int bytes[3];
    for (int i = 0; i < 3; ++i) {
        // Each byte takes two digits after the "$": in "$FF8000" the pairs give 255, 128 and 0.
        const int high = HexDigit(text[1 + 2 * i]), low = HexDigit(text[2 + 2 * i]);
        if (high < 0 || low < 0)
            return FALSE;
        bytes[i] = high * 16 + low;
    }
    // Written only after all six digits have passed, so a bad digit leaves the default in place.
    result = RGB(bytes[0], bytes[1], bytes[2]);
    return TRUE;
}
