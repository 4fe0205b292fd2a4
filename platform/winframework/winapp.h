// CWinApp, the program's one application object: its names, its profile (INI) file and
// the framework's profile functions. The message loop, idle work and windows are added
// on top of this class elsewhere; it holds only what needs no window.
//
// The profile functions work on m_pszProfileName (a DOS path, or a bare name that the
// profile functions find in the Windows directory); without one, on WIN.INI. They follow
// the platform's profile rules: a missing entry gives the default, a null value deletes
// the entry, a null entry deletes the whole section.
#pragma once

#include "platform/base/windef.h"
#include "platform/winframework/cmdtarget.h"
#include "platform/framework/cstring.h"
#include "platform/framework/object.h"

class CWnd;

struct MSG;

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    // Becomes the application AfxGetApp answers (the last one constructed).
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }

    // The message loop and idle work (afxwin.cpp): Run pumps messages until WM_QUIT,
    // calling OnIdle with 0, 1, ... while it answers non-zero and no message waits,
    // then answers ExitInstance().
    virtual int Run();
    virtual BOOL OnIdle(LONG lCount);
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // One message: FALSE when it was WM_QUIT.
    BOOL PumpMessage();
    HCURSOR LoadCursor(LPCSTR lpszResourceName) const;
    HCURSOR LoadCursor(UINT nIDResource) const;
    HCURSOR LoadStandardCursor(LPCSTR lpszCursorName) const;
    HICON LoadIcon(LPCSTR lpszResourceName) const;
    HICON LoadIcon(UINT nIDResource) const;
    HICON LoadStandardIcon(LPCSTR lpszIconName) const;

    // Values longer than 259 characters are cut, as the framework's buffer cut them.
    CString GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault = nullptr);
    UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault);
    BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);
    // Written as a signed 16-bit decimal number.
    BOOL WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue);

    // m_pszProfileName and m_pszAppName point at copies the object owns; set them
    // through these (null: none).
    void SetProfileName(LPCSTR lpszProfileName);
    void SetAppName(LPCSTR lpszAppName);

    LPCSTR m_pszAppName = nullptr;
    LPCSTR m_pszProfileName = nullptr;
    LPCSTR m_pszExeName = nullptr;
    HINSTANCE m_hInstance;
    HINSTANCE m_hPrevInstance;
    LPSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = 0;
    CWnd* m_pMainWnd = nullptr;
    HGLOBAL m_hDevMode;
    HGLOBAL m_hDevNames;

    DECLARE_MESSAGE_MAP()
protected:
    void OnAppExit();

private:
    int m_nExitCode = 0;
    CString m_strAppName;
    CString m_strProfileName;
};

CWinApp* AfxGetApp();
LPCSTR AfxGetAppName();
