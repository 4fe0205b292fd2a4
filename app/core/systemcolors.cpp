/*
 * Reads named system colors from a text file and keeps the sixteen custom colors of the color
 * dialog in the profile. ReadSystemColors turns each line into four components and a name and
 * appends them to the caller's list. CCustomColorDialog loads the custom colors into its own array
 * before the dialog runs, lets the dialog work on that array, and saves it when the user confirms.
 */
#include "app/core/systemcolors.h"

#include "app/core/appprofile.h"
#include "winkit/basedialog.h"
#include "platform/base/format.h"
#include "storage/bufferedstoragefile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Four decimal numbers, blanks between, and a semicolon after the fourth (blanks allowed
// before it), as "%d %d %d %d;" reads them.
bool ParseComponents(const char* line, long values[4])
{
    const char* p = line;
    for (int i = 0; i < 4; ++i) {
        while (*p == ' ' || *p == '\t')
            ++p;
        char* end = nullptr;
        long v = std::strtol(p, &end, 10);
        // strtol leaves end at p when it finds no number, which is how a missing component shows.
        if (end == p)
            return false;
        values[i] = v;
        p = end;
    }
    return true;
}

}  // namespace

ERRORCODE ReadSystemColors(LPCSTR fileName, CSystemColorList& list)
{
    CTextStorageFile file(fileName);
    file.SetBuffer(2048);
    file.SetOpenMode(0x20);
    ERRORCODE result = ERRORCODE_None;
    for (;;) {
        char line[81];
        ERRORCODE error = file.ReadLine(line, sizeof line, CTextStorageFile::SkipComments | CTextStorageFile::SkipEmpty);
        if (error == ERRORCODE_ShortRead)
            break;
        if (error != ERRORCODE_None) {
            result = error;
            break;
        }
        long v[4];
        const char* semicolon = std::strchr(line, ';');
        // A line of another shape ends the reading without an error; the entries before it stay in
        // the list.
        if (!ParseComponents(line, v) || !semicolon)
            break;
        try {
            CSystemColor entry;
            // Fourth component on top, then first, second, third: "255 128 0 10;Sky" gives
            // 0x0AFF8000 and the name Sky. Each keeps its low byte, so 256 counts as 0.
            entry.color = (static_cast<DWORD>(v[3]) & 0xFF) << 24 | (static_cast<DWORD>(v[0]) & 0xFF) << 16 |
                          (static_cast<DWORD>(v[1]) & 0xFF) << 8 | (static_cast<DWORD>(v[2]) & 0xFF);
            entry.name = semicolon + 1;
            list.push_back(entry);
        } catch (const std::bad_alloc&) {
            result = ERRORCODE_OutOfMemory;
            break;
        }
    }
    file.Close();
    return result;
}

CSystemColorList& GetSystemColorList()
{
    static CSystemColorList list;
    return list;
}

void LoadCustomColors(const CAppProfile& profile, COLORREF colors[16])
{
    for (int i = 0; i < 16; ++i) {
        CString text = profile.GetIniString("CustomColor", WinFormat("Color%d", i).c_str(), "");
        // Text that is no number gives 0, black. SaveCustomColors writes signed decimals, so
        // 0xFFFFFFFF is stored as -1 and the cast restores it.
        colors[i] = static_cast<COLORREF>(std::strtol(text, nullptr, 10));
    }
}

void SaveCustomColors(const CAppProfile& profile, const COLORREF colors[16])
{
    for (int i = 0; i < 16; ++i)
        profile.WriteProfileString("CustomColor", WinFormat("Color%d", i).c_str(),
                                   WinFormat("%ld", static_cast<LONG>(colors[i])).c_str());
}

CCustomColorDialog::CCustomColorDialog(COLORREF initial, DWORD flags, CWnd* parent, const CAppProfile* profile)
    : CColorDialog(initial, flags, parent), m_profile(profile)
{
    m_cc.lpCustColors = m_custom;
}

const CAppProfile& CCustomColorDialog::Profile() const { return m_profile ? *m_profile : GetAppProfile(); }

int CCustomColorDialog::DoModal()
{
    LoadCustomColors(Profile(), m_custom);
    m_cc.lpCustColors = m_custom;
    int result = CColorDialog::DoModal();
    if (result == IDOK)
        SaveCustomColors(Profile(), m_custom);
    return result;
}

BOOL CCustomColorDialog::OnInitDialog()
{
    CColorDialog::OnInitDialog();
    DialogManager::DialogOpened(this, -1);
    return TRUE;
}
