/*
 * Keeps the application's names and the global pointer through which AfxGetApp and AfxGetAppName
 * answer. The constructor registers the object, and the destructor runs the shell, document and
 * printer clean-up before it withdraws it. The profile functions choose their file at each call:
 * the one given to SetProfileName, or WIN.INI when there is none, so set that name before settings
 * are read or written.
 */
#include "platform/winframework/winapp.h"

#include "platform/base/format.h"
#include "platform/kernel/profile.h"

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

namespace {
CWinApp* g_pApp = nullptr;
constexpr int kProfileBuffer = 260;
}  // namespace

CWinApp::CWinApp(LPCSTR lpszAppName)
{
    SetAppName(lpszAppName);
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    EndShellOpen();
    DeleteDocumentState();
    SelectPrinter(HGLOBAL(), HGLOBAL());  // the printer's blocks are the application's
    // A later application object may have taken the place; destroying this one must not remove it.
    if (g_pApp == this)
        g_pApp = nullptr;
}

void CWinApp::SetAppName(LPCSTR lpszAppName)
{
    m_strAppName = lpszAppName;
    // Taken again after each assignment, since the string's buffer may have moved. Null stays
    // distinct from an empty name.
    m_pszAppName = lpszAppName ? static_cast<LPCSTR>(m_strAppName) : nullptr;
}

void CWinApp::SetProfileName(LPCSTR lpszProfileName)
{
    m_strProfileName = lpszProfileName;
    m_pszProfileName = lpszProfileName ? static_cast<LPCSTR>(m_strProfileName) : nullptr;
}

CString CWinApp::GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault)
{
    char buffer[kProfileBuffer];
    const char* def = lpszDefault ? lpszDefault : "";
    int n = m_pszProfileName
                ? ::GetPrivateProfileString(lpszSection, lpszEntry, def, buffer, kProfileBuffer, m_pszProfileName)
                : ::GetProfileString(lpszSection, lpszEntry, def, buffer, kProfileBuffer);
    return CString(buffer, n);
}

UINT CWinApp::GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault)
{
    return m_pszProfileName ? ::GetPrivateProfileInt(lpszSection, lpszEntry, nDefault, m_pszProfileName)
                            : ::GetProfileInt(lpszSection, lpszEntry, nDefault);
}

BOOL CWinApp::WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue)
{
    return m_pszProfileName ? ::WritePrivateProfileString(lpszSection, lpszEntry, lpszValue, m_pszProfileName)
                            : ::WriteProfileString(lpszSection, lpszEntry, lpszValue);
}

BOOL CWinApp::WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue)
{
    char text[16];
    wsprintf(text, "%d", nValue);
    return WriteProfileString(lpszSection, lpszEntry, text);
}

CWinApp* AfxGetApp() { return g_pApp; }

LPCSTR AfxGetAppName() { return g_pApp ? g_pApp->m_pszAppName : nullptr; }
