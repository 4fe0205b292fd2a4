// The framework's common dialogs: CFileDialog over the open and save dialogs (the
// folder chooser derives from it). Each runs its
// dialog with the framework's hook: the dialog window is subclassed, so message maps
// of derived classes see its messages, and the hook's notices become virtual calls.
#pragma once

#include "platform/commdlg/commdlg.h"
#include "platform/framework/afxdlg.h"
#include "platform/framework/cstring.h"

#include <string>

class CFileDialog : public CDialog {
    DECLARE_DYNAMIC(CFileDialog)
public:
    // The filter is "description|pattern|...||" as the framework's callers write it.
    explicit CFileDialog(BOOL openFileDialog, LPCSTR defExt = nullptr, LPCSTR fileName = nullptr,
                         DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr,
                         CWnd* parent = nullptr);

    // IDOK, or IDCANCEL when the user cancelled or the dialog failed (see
    // CommDlgExtendedError).
    int DoModal() override;

    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) ? TRUE : FALSE; }

    OPENFILENAME m_ofn;

protected:
    // TRUE keeps the dialog open.
    virtual BOOL OnFileNameOK();
    // A selection change in the file list, the directory list or the type combo.
    virtual void OnLBSelChangedNotify(UINT idBox, UINT index, UINT code);

    // OK and Cancel belong to the dialog's own handling.
    void OnOK() override;
    void OnCancel() override;

    static UINT HookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    BOOL m_bOpenFileDialog;
    CString m_strFilter;
    char m_szFileTitle[64] = {};
    char m_szFileName[260] = {};
    std::string m_filterBytes;
};
