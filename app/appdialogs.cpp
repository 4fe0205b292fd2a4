/*
 * Fills, centres and runs the shell's dialogs; those with an OnInitDialog here prepare themselves
 * there, before they appear. The start-up status dialog creates its window in its constructor and
 * pairs the disabling of its parent with the enabling in Close, which the destructor calls if the
 * window still exists. The hub's About box borrows the program-wide resource handle for the length
 * of one modal run.
 */
#include "app/appdialogs.h"

#include "app/core/producttexts.h"
#include "platform/base/format.h"
#include "platform/resources/resource.h"

#include <string>

CAboutDialog::CAboutDialog(LPCSTR version, LPCSTR partNumber, LPCSTR userName, CWnd* parent)
    : CBaseDialog(IDD, parent), m_version(version), m_partNumber(partNumber), m_userName(userName)
{
}

BOOL CAboutDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    if (HICON icon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(kProgramIcon)))
        ::SendDlgItemMessage(m_hWnd, kIconItem, STM_SETICON, icon.value, 0);
    FillFormatItem(kVersionItem, m_version);
    FillFormatItem(kPartNumberItem, m_partNumber);
    FillFormatItem(kUserItem, m_userName);
    return TRUE;
}

// The result overwrites the format in the item, so this works once per dialog window. A null value
// is filled in as empty text.
void CAboutDialog::FillFormatItem(int id, LPCSTR value)
{
    char format[80] = {};
    if (::GetDlgItemText(m_hWnd, id, format, sizeof format) <= 0 || format[0] == '\0')
        return;
    char text[80] = {};
    wsnprintf(text, sizeof text, format, value ? value : "");
    ::SetDlgItemText(m_hWnd, id, text);
}

CStartupStatusDialog::CStartupStatusDialog(CWnd* parent) : m_parent(parent)
{
    if (m_parent && m_parent->GetSafeHwnd())
        m_parent->EnableWindow(FALSE);
    Create(IDD, m_parent);
}

CStartupStatusDialog::~CStartupStatusDialog()
{
    if (m_hWnd)
        Close();
}

void CStartupStatusDialog::Close()
{
    // The parent is enabled first: were it still disabled when the dialog goes, Windows would
    // activate some other window instead.
    if (m_parent && m_parent->GetSafeHwnd())
        m_parent->EnableWindow(TRUE);
    if (m_hWnd)
        DestroyWindow();
}

BOOL CStartupStatusDialog::OnInitDialog()
{
    CenterWindow(CWnd::FromHandle(::GetDesktopWindow()));
    return CDialog::OnInitDialog();
}

BOOL CQuitPromptDialog::OnInitDialog()
{
    CenterWindow(CWnd::FromHandle(::GetDesktopWindow()));
    return CDialog::OnInitDialog();
}

BOOL CPrintPromptDialog::OnInitDialog()
{
    CenterWindow(CWnd::FromHandle(::GetDesktopWindow()));
    return CDialog::OnInitDialog();
}

int ShowHubAboutBox(CWnd* parent)
{
    const CString name = GetHubResourceDll();
    HINSTANCE hub = name.IsEmpty() ? HINSTANCE() : LoadResourceLibrary(name);
    if (!hub)
        return -1;
    HINSTANCE previous = AfxGetResourceHandle();
    AfxSetResourceHandle(hub);
    int result = CBaseDialog(159, parent).DoModal();
    // Put back before the library is freed, so that the handle does not name an unloaded module.
    AfxSetResourceHandle(previous);
    FreeResourceLibrary(hub);
    return result;
}
