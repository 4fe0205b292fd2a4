// Dialog data exchange and validation.
#include "platform/winframework/ddx.h"

#include "platform/framework/exceptions.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The buffer has room for the text and its terminating null, and is then cut to the count actually
// copied, so no null stays inside the string. A negative count gives an empty string.
std::string ControlText(HWND control)
{
    int n = ::GetWindowTextLength(control);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    int got = ::GetWindowText(control, s.data(), n + 1);
    s.resize(static_cast<size_t>(got < 0 ? 0 : got));
    return s;
}

// "%1" and "%2" of a framework message replaced by the texts.
std::string Fill(const char* message, const std::string& first, const std::string& second = {})
{
    std::string out;
    for (const char* p = message; *p; ++p) {
        // With limits "1" and "10", "between %1 and %2" becomes "between 1 and 10". Any other
        // percent sign is copied as it stands, and inserted text is not scanned again. At the last
        // character p[1] is the terminating null, so the look ahead stays inside the message.
        if (p[0] == '%' && (p[1] == '1' || p[1] == '2')) {
            out += p[1] == '1' ? first : second;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// The message has to come first because Fail throws. Since this never returns, callers can go on
// to use a parsed value without an else branch.
[[noreturn]] void FailWith(CDataExchange* dx, const std::string& message)
{
    AfxMessageBox(message.c_str(), MB_ICONEXCLAMATION);
    dx->Fail();
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

// A whole number with optional blanks around it; false when anything else is there or
// it is outside [lo, hi].
bool ParseWhole(const std::string& text, long long lo, long long hi, long long& out)
{
    size_t i = 0;
    while (i < text.size() && Blank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long v = 0;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + (text[i++] - '0');
        // The thirteenth digit ends the parse, so v stays far below the limit of a long long and
        // cannot overflow. Leading zeros count as digits too.
        if (++digits > 12)
            return false;
    }
    while (i < text.size() && Blank(text[i]))
        ++i;
    // Refuses text without digits, such as "" or "-", and text with something left over, such as
    // "12 3" or "12a". A blank between sign and digits also ends here, since no digit follows the
    // sign directly.
    if (!digits || i != text.size())
        return false;
    // The sign is applied before the range test, so "-32768" passes for a lower limit of -32768,
    // while "32768" fails against an upper limit of 32767.
    v = negative ? -v : v;
    if (v < lo || v > hi)
        return false;
    out = v;
    return true;
}

bool ParseReal(const std::string& text, double& out)
{
    const char* begin = text.c_str();
    while (Blank(*begin))
        ++begin;
    // Without this test an empty or blank text would pass as 0, because strtod converts nothing
    // and leaves end on the terminating null.
    if (!*begin)
        return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(begin, &end);
    while (end && Blank(*end))
        ++end;
    // Text left after the number fails, as in "1.5x". So does a value out of a double's range,
    // such as "1e999", and the words "inf" and "nan", which strtod itself accepts.
    if (!end || *end || errno == ERANGE || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// The limits hold only when saving; loading shows the value as it is. FailWith throws before the
// assignment, so a refused text leaves the caller's value unchanged.
template <typename T>
void ExchangeWhole(CDataExchange* dx, int id, T& value, long long lo, long long hi, const char* parseMessage)
{
    HWND c = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        long long v = 0;
        if (!ParseWhole(ControlText(c), lo, hi, v))
            FailWith(dx, parseMessage);
        value = static_cast<T>(v);
    } else {
        std::string text = std::to_string(static_cast<long long>(value));
        ::SetWindowText(c, text.c_str());
    }
}

std::string Number(double v)
{
    char text[64];
    // DBL_DIG is 15 significant digits, which shows 0.1 as "0.1" and not with the binary remainder
    // behind it. Digits beyond those are lost when the shown text is saved back.
    std::snprintf(text, sizeof text, "%.*g", DBL_DIG, v);
    return text;
}

void RangeFail(CDataExchange* dx, const char* message, const std::string& lo, const std::string& hi)
{
    FailWith(dx, Fill(message, lo, hi));
}

}  // namespace

CDataExchange::CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlgWnd)
{}

// A null dialog or an unknown id throws at once, with no message box, and leaves the previous last
// control recorded.
HWND CDataExchange::PrepareCtrl(int id)
{
    HWND c = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, id) : HWND();
    if (!c)
        AfxThrowUserException();
    m_hWndLastControl = c;
    // Cleared for each control, so that a failure on a check box or list after an edit does not
    // send it an edit message.
    m_bEditLastControl = FALSE;
    return c;
}

HWND CDataExchange::PrepareEditCtrl(int id)
{
    HWND c = PrepareCtrl(id);
    // Must follow PrepareCtrl, which clears the flag.
    m_bEditLastControl = TRUE;
    return c;
}

void CDataExchange::Fail()
{
    // When loading, only the throw below takes place. The window is tested again because the
    // message box shown before this call lets other messages run.
    if (m_bSaveAndValidate && m_hWndLastControl && ::IsWindow(m_hWndLastControl)) {
        // The focus goes back to the control that failed, its text selected.
        if (m_pDlgWnd)
            ::SendMessage(m_pDlgWnd->m_hWnd, WM_NEXTDLGCTL, m_hWndLastControl.value, 1);
        else
            ::SetFocus(m_hWndLastControl);
        // The low word is the start, 0, and the high word the end, 65535, so the selection covers
        // the text from its beginning.
        if (m_bEditLastControl)
            ::SendMessage(m_hWndLastControl, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
    }
    AfxThrowUserException();
}

void DDX_Text(CDataExchange* dx, int id, CString& value)
{
    HWND c = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = ControlText(c);
    else
        ::SetWindowText(c, value);
}

// The platform's int, UINT and long are 16, 16 and 32 bits wide: values are kept to
// those ranges so that what passes here fits where the program stores it.
void DDX_Text(CDataExchange* dx, int id, int& value) { ExchangeWhole(dx, id, value, -32768, 32767, kDdxParseInt); }
// Negative numbers and numbers above 65535 give the same message as letters do, because the range
// is part of the parse.
void DDX_Text(CDataExchange* dx, int id, UINT& value) { ExchangeWhole(dx, id, value, 0, 65535, kDdxParseUInt); }
void DDX_Text(CDataExchange* dx, int id, long& value)
{
    ExchangeWhole(dx, id, value, -2147483647LL - 1, 2147483647LL, kDdxParseInt);
}
void DDX_Text(CDataExchange* dx, int id, DWORD& value) { ExchangeWhole(dx, id, value, 0, 4294967295LL, kDdxParseUInt); }

void DDX_Text(CDataExchange* dx, int id, double& value)
{
    HWND c = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        double v = 0;
        if (!ParseReal(ControlText(c), v))
            FailWith(dx, kDdxParseReal);
        value = v;
    } else {
        ::SetWindowText(c, Number(value).c_str());
    }
}

// The value is the button state: 0 clear, 1 checked, 2 indeterminate. Loading shows any other
// value, such as 3 or -1, as clear without changing the variable.
void DDX_Check(CDataExchange* dx, int id, int& value)
{
    HWND c = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessage(c, BM_GETCHECK, 0, 0));
    else
        ::SendMessage(c, BM_SETCHECK, static_cast<WPARAM>(value < 0 || value > 2 ? 0 : value), 0);
}

void DDX_Radio(CDataExchange* dx, int id, int& value)
{
    HWND first = dx->PrepareCtrl(id);
    // Stays -1 when the loop finds no checked button.
    if (dx->m_bSaveAndValidate)
        value = -1;
    int index = 0;
    // The group: from the first button to the next control that starts a group.
    for (HWND c = first; c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        // The first button usually carries WS_GROUP itself, so only a later control with that
        // style ends the group.
        if (c != first && (::GetWindowLong(c, GWL_STYLE) & WS_GROUP))
            break;
        // Controls that are not radio buttons are passed over without being counted: in the order
        // radio, label, radio, the second radio has index 1.
        if (!(::SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
            continue;
        if (dx->m_bSaveAndValidate) {
            if (::SendMessage(c, BM_GETCHECK, 0, 0))
                value = index;
        } else {
            ::SendMessage(c, BM_SETCHECK, index == value ? 1 : 0, 0);
        }
        ++index;
    }
}

// No selection is -1 in both directions: LB_GETCURSEL answers it, and LB_SETCURSEL with -1 clears
// the selection.
void DDX_LBIndex(CDataExchange* dx, int id, int& index)
{
    HWND c = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessage(c, LB_GETCURSEL, 0, 0));
    else
        ::SendMessage(c, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index)
{
    HWND c = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessage(c, CB_GETCURSEL, 0, 0));
    else
        ::SendMessage(c, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Loading searches from the top of the list for the first item that begins with the value, so "Al"
// can select "Alpha". When nothing matches, the selection stays as it was.
void DDX_LBString(CDataExchange* dx, int id, CString& value)
{
    HWND c = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        LRESULT i = ::SendMessage(c, LB_GETCURSEL, 0, 0);
        LRESULT n = i >= 0 ? ::SendMessage(c, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) : -1;
        // Having no selection and failing to get the item's length both end here with an empty
        // value.
        if (n < 0) {
            value.Empty();
            return;
        }
        std::string s(static_cast<size_t>(n) + 1, '\0');
        ::SendMessage(c, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
        s.resize(static_cast<size_t>(n));
        value = s;
    } else {
        ::SendMessage(c, LB_SELECTSTRING, static_cast<WPARAM>(-1),
                      reinterpret_cast<LPARAM>(static_cast<LPCSTR>(value)));
    }
}

// Loading tries the list first, again by the beginning of an item. Only when no item matches is
// the value set as the control's own text.
void DDX_CBString(CDataExchange* dx, int id, CString& value)
{
    HWND c = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        value = ControlText(c);
    } else if (::SendMessage(c, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(static_cast<LPCSTR>(value))) < 0) {
        ::SetWindowText(c, value);
    }
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    // An object that already has a window is left alone on later exchanges, and the last control
    // then stays the one before it.
    if (control.m_hWnd)
        return;
    HWND c = dx->PrepareCtrl(id);
    if (!control.SubclassWindow(c))
        AfxThrowUserException();
}

// Both limits are allowed values. Call this directly after the DDX_ call for the same control,
// because a failure returns the focus to the last control prepared. By then the exchange has
// already stored the value.
void DDV_MinMaxInt(CDataExchange* dx, int value, int minVal, int maxVal)
{
    if (dx->m_bSaveAndValidate && (value < minVal || value > maxVal))
        RangeFail(dx, kDdxRangeInt, std::to_string(minVal), std::to_string(maxVal));
}

void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minVal, UINT maxVal)
{
    if (dx->m_bSaveAndValidate && (value < minVal || value > maxVal))
        RangeFail(dx, kDdxRangeUInt, std::to_string(minVal), std::to_string(maxVal));
}

void DDV_MinMaxLong(CDataExchange* dx, long value, long minVal, long maxVal)
{
    if (dx->m_bSaveAndValidate && (value < minVal || value > maxVal))
        RangeFail(dx, kDdxRangeInt, std::to_string(minVal), std::to_string(maxVal));
}

void DDV_MinMaxDWord(CDataExchange* dx, DWORD value, DWORD minVal, DWORD maxVal)
{
    if (dx->m_bSaveAndValidate && (value < minVal || value > maxVal))
        RangeFail(dx, kDdxRangeUInt, std::to_string(minVal), std::to_string(maxVal));
}

// Number formats the limits as DDX_Text shows values, so 0.5 reads "0.5" and not "0.500000".
void DDV_MinMaxDouble(CDataExchange* dx, const double& value, double minVal, double maxVal)
{
    if (dx->m_bSaveAndValidate && (value < minVal || value > maxVal))
        RangeFail(dx, kDdxRangeReal, Number(minVal), Number(maxVal));
}

// A text of exactly maxChars passes. The limit while typing is set only after an exchange that
// used PrepareEditCtrl; after DDX_CBString, for example, the length is checked only when saving.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars)
{
    if (dx->m_bSaveAndValidate) {
        if (value.GetLength() > maxChars)
            FailWith(dx, Fill(kDdxMaxChars, std::to_string(maxChars)));
    } else if (dx->m_hWndLastControl && dx->m_bEditLastControl) {
        ::SendMessage(dx->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(maxChars), 0);
    }
}
