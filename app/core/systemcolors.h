// The system colour list: named colours read once from "ORV.CLR" for the colour pickers,
// and the colour dialog whose sixteen custom colours persist in the user profile.
//
// "ORV.CLR": '#' lines and empty lines skipped; otherwise "c m y k;name" (four decimal
// numbers, a semicolon, the name), 80 characters a line at most. The first line that does
// not have that form ends the list.
#pragma once

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"
#include "platform/winframework/afxdlgs.h"
#include "storage/errorcode.h"

#include <vector>

class CAppProfile;

struct CSystemColor {
    // Black in the top byte, then cyan, magenta and yellow in the lowest byte.
    DWORD color = 0;
    CString name;
};

using CSystemColorList = std::vector<CSystemColor>;

// 0 at the end of the file (also after a line that ends the list); a storage error
// code otherwise (the entries read before stay in the list); -9 out of memory.
ERRORCODE ReadSystemColors(LPCSTR fileName, CSystemColorList& list);
CSystemColorList& GetSystemColorList();

// [CustomColor] Color0 to Color15 through the two-level lookup (empty or missing: 0), and
// written back to the user profile.
void LoadCustomColors(const CAppProfile& profile, COLORREF colors[16]);
void SaveCustomColors(const CAppProfile& profile, const COLORREF colors[16]);

class CCustomColorDialog : public CColorDialog {
public:
    explicit CCustomColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr,
                                const CAppProfile* profile = nullptr);
    // The custom colours from the settings, the dialog, and on OK all sixteen written back.
    int DoModal() override;
    // The framework's start, then the dialog manager's (centred, product texts).
    BOOL OnInitDialog() override;
    const COLORREF* GetCustomColors() const { return m_custom; }

private:
    const CAppProfile& Profile() const;

    COLORREF m_custom[16] = {};
    const CAppProfile* m_profile;
};
