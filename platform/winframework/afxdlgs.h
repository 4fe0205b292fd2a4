// The framework's common dialogs: CFileDialog over the open and save dialogs (the
// folder chooser derives from it), CColorDialog and CFindReplaceDialog. Each runs its
// dialog with the framework's hook: the dialog window is subclassed, so message maps
// of derived classes see its messages, and the hook's notices become virtual calls.
#pragma once

#include "platform/commdlg/commdlg.h"
#include "platform/winframework/afxdlg.h"
#include "platform/framework/cstring.h"

#include <string>

// What the four share: the modal run around the common dialog's call, the hook's
// attaching of the dialog window, and OK and Cancel left to the dialog itself.
class CCommonDialog : public CDialog {
    DECLARE_DYNAMIC(CCommonDialog)
protected:
    explicit CCommonDialog(CWnd* parent) { m_pParentWnd = parent; }
    // The owner window the record names.
    HWND OwnerHandle() const;
    // IDOK when the call answered TRUE, else IDCANCEL; the window is let go afterwards.
    int RunModal(BOOL (*call)(void* record), void* record);
    // The hook's WM_INITDIALOG: the object takes the window, then initialises.
    static UINT AttachAndInit(CCommonDialog* dlg, HWND hwnd);
    void OnOK() override;
    void OnCancel() override;
};

class CFileDialog : public CCommonDialog {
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
    // While the dialog runs, the folder it shows (a drive's or a host path); after it, the
    // chosen file's folder.
    CString GetFolderPath() const;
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

    static UINT HookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    BOOL m_bOpenFileDialog;
    CString m_strFilter;
    char m_szFileTitle[64] = {};
    char m_szFileName[260] = {};
    std::string m_filterBytes;
};

class CColorDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CColorDialog)
public:
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
    int DoModal() override;
    COLORREF GetColor() const { return m_cc.rgbResult; }

    CHOOSECOLOR m_cc;
    // The custom colours every colour dialog of the program starts with and keeps.
    static COLORREF clrSavedCustom[16];

protected:
    // TRUE keeps the dialog open (the chosen colour is in m_cc.rgbResult).
    virtual BOOL OnColorOK();
    static UINT HookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};

// Modeless: Create makes the dialog; the owner hears the registered message
// "commdlg_FindReplace" (CFindReplaceDialog::GetNotifier turns its lParam back into
// the object). The object deletes itself when its window goes.
class CFindReplaceDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFindReplaceDialog)
public:
    CFindReplaceDialog();
    BOOL Create(BOOL findDialogOnly, LPCSTR findWhat, LPCSTR replaceWith = nullptr, DWORD flags = FR_DOWN,
                CWnd* parent = nullptr);
    static CFindReplaceDialog* GetNotifier(LPARAM lParam);

    CString GetFindString() const { return m_szFindWhat; }
    CString GetReplaceString() const { return m_szReplaceWith; }
    BOOL SearchDown() const { return (m_fr.Flags & FR_DOWN) ? TRUE : FALSE; }
    BOOL FindNext() const { return (m_fr.Flags & FR_FINDNEXT) ? TRUE : FALSE; }
    BOOL MatchCase() const { return (m_fr.Flags & FR_MATCHCASE) ? TRUE : FALSE; }
    BOOL MatchWholeWord() const { return (m_fr.Flags & FR_WHOLEWORD) ? TRUE : FALSE; }
    BOOL ReplaceCurrent() const { return (m_fr.Flags & FR_REPLACE) ? TRUE : FALSE; }
    BOOL ReplaceAll() const { return (m_fr.Flags & FR_REPLACEALL) ? TRUE : FALSE; }
    BOOL IsTerminating() const { return (m_fr.Flags & FR_DIALOGTERM) ? TRUE : FALSE; }

    FINDREPLACE m_fr;

protected:
    void PostNcDestroy() override;
    static UINT HookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    char m_szFindWhat[128] = {};
    char m_szReplaceWith[128] = {};
};

// The print dialog (or, made with printSetupOnly, the print setup dialog). The Setup
// button of the print dialog runs the setup dialog with the object AttachOnSetup makes,
// so a derived class can give the setup dialog a class of its own.
class CPrintDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CPrintDialog)
public:
    explicit CPrintDialog(BOOL printSetupOnly,
                          DWORD flags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE |
                                        PD_NOSELECTION,
                          CWnd* parent = nullptr);
    int DoModal() override;
    // The default printer's blocks without showing anything; FALSE when the blocks are
    // already there or none can be made.
    BOOL GetDefaults();
    // The device context of the chosen printer (kept in m_pd.hDC); null when the GDI
    // cannot make one.
    HDC CreatePrinterDC();
    // The settings block, locked (the block stays the caller's to free); null without one.
    DEVMODE* GetDevMode() const;
    CString GetDriverName() const;
    CString GetDeviceName() const;
    CString GetPortName() const;
    int GetCopies() const;
    BOOL PrintAll() const { return !PrintRange() && !PrintSelection(); }
    BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) ? TRUE : FALSE; }
    BOOL PrintSelection() const { return (m_pd.Flags & PD_SELECTION) ? TRUE : FALSE; }
    int GetFromPage() const { return PrintRange() ? m_pd.nFromPage : -1; }
    int GetToPage() const { return PrintRange() ? m_pd.nToPage : -1; }

    PRINTDLG m_pd;

protected:
    // The object for the setup dialog the Setup button opens; it is deleted when that
    // dialog closes.
    virtual CPrintDialog* AttachOnSetup();
    void PostNcDestroy() override;
    static UINT PrintHookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static UINT SetupHookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    bool m_deleteWithWindow = false;
};
