/*
 * Expands the codes in resource strings into product texts, decides whether the program runs as an
 * add-on, and writes doubles as short decimal text. Strings arrive raw from LoadRawResourceString
 * and pass through Substitute, which window texts share. The add-on answers are worked out on
 * demand and kept in globals: GetHubResourceDll asks IsAddOnMode, which asks GetAddOnIniPath, and
 * ResetAddOnState drops all of them together.
 */
#include "app/core/producttexts.h"

#include "app/core/resourcestring.h"
#include "platform/base/format.h"
#include "platform/framework/exceptions.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/profile.h"
#include "platform/user/messagebox.h"
#include "platform/user/winuser.h"
#include "platform/winframework/afxwin.h"
#include "storage/fileutil.h"
#include "storage/storagefile.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

namespace {

constexpr char kMarker[] = "@@";

CProductTexts* g_productTexts = nullptr;

enum class AddOnState { Unknown, Yes, No };
AddOnState g_addOn = AddOnState::Unknown;
CString g_addOnIniPath;
bool g_addOnIniPathKnown = false;
CString g_hubResourceDll;

// Joins the loaded strings in the order of ids. An exception ends the loop without clearing out,
// so a caller can be left with the first strings only.
void AppendStrings(const CProductTexts& texts, std::initializer_list<UINT> ids, CString& out)
{
    out.Empty();
    try {
        for (UINT id : ids) {
            CString part;
            texts.LoadString(id, part);
            out += part;
        }
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace

CProductTexts::CProductTexts() { m_texts['T'] = "Corvelliant Opal"; }

CString CProductTexts::GetText(char code) const
{
    auto it = m_texts.find(code);
    return it == m_texts.end() ? CString() : it->second;
}

void CProductTexts::SetText(char code, LPCSTR text) { m_texts[code] = text ? text : ""; }

CString& CProductTexts::LoadString(UINT id, CString& text) const
{
    LoadRawResourceString(id, text);
    Substitute(text);
    return text;
}

// Works on a copy and writes it back after each replacement, so if memory runs out midway text
// keeps the replacements already finished. With 'T' set to "Opal", "About @@T..." finds the marker
// at 6, swaps three characters and goes on from 6 + 4 = 10. A code without a text is replaced by
// nothing.
BOOL CProductTexts::Substitute(CString& text) const
{
    BOOL replaced = FALSE;
    try {
        std::string s = text.str();
        size_t from = 0;
        for (;;) {
            size_t at = s.find(kMarker, from);
            // The marker needs its code character after it.
            if (at == std::string::npos || at + 2 >= s.size())
                break;
            std::string product = GetText(s[at + 2]).str();
            s.replace(at, 3, product);
            from = at + product.size();
            replaced = TRUE;
            text = s;
        }
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return replaced;
}

BOOL CProductTexts::SubstituteWindowText(HWND window) const
{
    int length = GetWindowTextLength(window);
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    GetWindowText(window, buffer.data(), length + 1);
    CString text(buffer.data());
    if (!Substitute(text))
        return FALSE;
    SetWindowText(window, text);
    return TRUE;
}

void CProductTexts::SubstituteWindowTree(HWND window) const
{
    SubstituteWindowText(window);
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        SubstituteWindowText(child);
}

int CProductTexts::MessageBox(UINT textId, UINT captionId, UINT style) const
{
    try {
        CString text, caption;
        LoadString(textId, text);
        if (captionId != 0)
            LoadString(captionId, caption);
        else
            caption = GetText('T');
        CWnd* owner = CWnd::GetSafeOwner(nullptr);
        return ::MessageBox(owner ? owner->GetSafeHwnd() : HWND(), text, caption, style);
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return IDABORT;
}

void CProductTexts::GetProjectFileFilter(CString& filter) const { AppendStrings(*this, {306, 307, 308, 309}, filter); }

void CProductTexts::GetPictureFileFilter(CString& filter) const { AppendStrings(*this, {35, 36}, filter); }

CProductTexts* GetProductTexts() { return g_productTexts; }

// The pointer is stored, not owned: the object must stay alive until another pointer, or null,
// replaces it.
void SetProductTexts(CProductTexts* texts)
{
    g_productTexts = texts;
    SetDialogTexts(texts);
}

const CString& GetAddOnIniPath()
{
    if (!g_addOnIniPathKnown) {
        std::string module = GetModuleFileNameString();
        size_t cut = module.find_last_of("\\/:");
        std::string directory = cut == std::string::npos ? std::string() : module.substr(0, cut + 1);
        // After a bare drive, as in C:ORV.EXE, the backslash is added so the file is sought in the
        // root and not in the drive's current directory.
        if (!directory.empty() && directory.back() == ':')
            directory += '\\';
        g_addOnIniPath = (directory + "ADDON.INI").c_str();
        g_addOnIniPathKnown = true;
    }
    return g_addOnIniPath;
}

BOOL IsAddOnMode()
{
    if (g_addOn == AddOnState::Unknown)
        g_addOn = FileExists(GetAddOnIniPath()) ? AddOnState::Yes : AddOnState::No;
    return g_addOn == AddOnState::Yes;
}

void ResetAddOnState()
{
    g_addOn = AddOnState::Unknown;
    g_addOnIniPathKnown = false;
    g_addOnIniPath.Empty();
    g_hubResourceDll.Empty();
}

CString GetHubResourceDll()
{
    // Empty doubles as not yet known, so while add-on mode finds no entry the INI is read again on
    // each call.
    if (g_hubResourceDll.IsEmpty()) {
        if (IsAddOnMode()) {
            char value[260];
            GetPrivateProfileString("HUB", "HubResource16", "", value, sizeof value, GetAddOnIniPath());
            if (value[0] != '\0')
                g_hubResourceDll = CStorageFile::TranslateFileName(value, 0);
        } else {
            g_hubResourceDll = "hubres.dll";
        }
    }
    return g_hubResourceDll;
}

// Rounding works on the absolute value and the sign is put back at the end, so halves go away from
// zero: -2.5 with no decimals gives -3. Infinities and NaN give 0, and a negative decimals counts
// as 0.
void FormatDecimal(double value, int decimals, CString& text)
{
    text.Empty();
    if (!std::isfinite(value)) {
        text = "0";
        return;
    }
    // More decimals than a double carries would only print noise.
    int places = decimals > 0 ? (decimals > 15 ? 15 : decimals) : 0;
    long double scale = std::pow(10.0L, places);
    // Half a unit of the last place added, then cut: the count of last-place units.
    long double units = std::floor(std::fabs(static_cast<long double>(value)) * scale + 0.5L);
    // Leaving here keeps a small negative value from becoming -0: -0.001 with two decimals has 0
    // units.
    if (units < 1) {
        text = "0";
        return;
    }
    // The units are a whole number; printing it gives its digits exactly, however large (a
    // double times 10^15 has at most 325 of them).
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.0Lf", units);
    std::string digits = buffer;
    // Zeros are put in front until one digit is left for the whole part: 0.05 with two decimals is
    // 5 units, padded to 005, then split into 0 and 05.
    if (digits.size() <= static_cast<size_t>(places))
        digits.insert(0, static_cast<size_t>(places) + 1 - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - static_cast<size_t>(places));
    std::string fraction = digits.substr(whole.size());
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    std::string out = value < 0 ? "-" : "";
    out += whole;
    if (!fraction.empty())
        out += '.' + fraction;
    text = out;
}
