/*
 * Holds the dialogs around sending a card. The text dialog starts from static copies of the last
 * accepted texts and keeps OK disabled until both fields hold more than blanks. The confirmation
 * dialog fills its field from a text resource. The progress window is modeless: Open disables the
 * owner, SetStatus and the plug-in's callback update it, and Close, which the destructor also
 * calls, enables the owner again.
 */
#include "app/sendcard/senddialogs.h"

#include "app/core/resourcestring.h"
#include "platform/resources/resource.h"
#include "platform/winframework/ddx.h"
#include "storage/textutil.h"

#include <cstring>
#include <string>

CString CSendCardDialog::s_first, CSendCardDialog::s_second;

BEGIN_MESSAGE_MAP(CSendCardDialog, CBaseDialog)
ON_EN_CHANGE(IDC_FIRST, UpdateOk)
ON_EN_CHANGE(IDC_SECOND, UpdateOk)
END_MESSAGE_MAP()

CSendCardDialog::CSendCardDialog(CWnd* parent) : CBaseDialog(IDD, parent), m_first(s_first), m_second(s_second) {}

// Affects only dialogs made afterwards, as the constructor has already copied the texts.
void CSendCardDialog::ForgetTexts()
{
    s_first.Empty();
    s_second.Empty();
}

BOOL CSendCardDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    SendDlgItemMessage(IDC_FIRST, EM_LIMITTEXT, kMaxText, 0);
    SendDlgItemMessage(IDC_SECOND, EM_LIMITTEXT, kMaxText, 0);
    // Sets the button for the texts the dialog opens with, before anything is typed.
    UpdateOk();
    GotoDlgCtrl(GetDlgItem(IDC_FIRST));
    SendDlgItemMessage(IDC_FIRST, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
    return FALSE;  // the focus is set
}

void CSendCardDialog::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_FIRST, m_first);
    DDX_Text(dx, IDC_SECOND, m_second);
}

void CSendCardDialog::UpdateOk()
{
    CString first, second;
    GetDlgItemText(IDC_FIRST, first);
    GetDlgItemText(IDC_SECOND, second);
    // Only these local copies are trimmed; the texts taken over on OK keep their blanks.
    TrimBlanks(first, TRUE, TRUE);
    TrimBlanks(second, TRUE, TRUE);
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(!first.IsEmpty() && !second.IsEmpty());
}

void CSendCardDialog::OnOK()
{
    // Enter reaches OK even while it is disabled: the texts decide.
    if (CWnd* ok = GetDlgItem(IDOK); ok && !ok->IsWindowEnabled())
        return;
    if (!UpdateData(TRUE))
        return;
    // Reached only on an accepted OK, so cancelling leaves the remembered texts as they were.
    s_first = m_first;
    s_second = m_second;
    EndDialog(IDOK);
}

BOOL CSendCardConfirmDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    if (!GetDlgItem(IDC_TEXT))
        return TRUE;
    const HINSTANCE library = AfxGetResourceHandle();
    HRSRC found = FindResource(library, MAKEINTRESOURCE(kTextResource), "TEXT");
    if (!found)
        return TRUE;
    HGLOBAL loaded = LoadResource(library, found);
    const auto* bytes = static_cast<const char*>(loaded ? LockResource(loaded) : nullptr);
    if (bytes) {
        // The resource's bytes, up to a zero if it holds one.
        const DWORD size = SizeofResource(library, found);
        // The resource need not end in a zero, so the search for one stops at its size.
        const std::string text(bytes, strnlen(bytes, size));
        SetDlgItemText(IDC_TEXT, text.c_str());
    }
    return TRUE;
}

CSendProgressWindow::~CSendProgressWindow() { Close(); }

BOOL CSendProgressWindow::Open(CWnd* owner)
{
    m_owner = owner;
    if (!Create(IDD, owner))
        return FALSE;
    // Done only once the window exists: a failed Create leaves the owner usable.
    if (m_owner)
        m_owner->EnableWindow(FALSE);
    ShowWindow(SW_SHOW);
    UpdateWindow();
    return TRUE;
}

BOOL CSendProgressWindow::OnInitDialog()
{
    CDialog::OnInitDialog();
    DialogManager::DialogOpened(this, IDD);
    m_meter.ReplaceDlgItem(IDC_METER, this);
    m_meter.SetRange(0.0, 1.0);
    m_meter.SetPos(0.0);
    return TRUE;
}

void CSendProgressWindow::SetStatus(UINT stringId, double position)
{
    // Without a window the call does nothing, so callers need not check whether Open succeeded.
    if (!GetSafeHwnd())
        return;
    CString text;
    LoadResourceString(stringId, text);
    SetDlgItemText(IDC_STATUS, text);
    m_meter.SetPos(position);
    UpdateWindow();
}

void CSendProgressWindow::Close()
{
    if (!GetSafeHwnd())
        return;
    // The owner must be enabled before the window goes, or Windows may activate some other window
    // instead.
    if (m_owner)
        m_owner->EnableWindow(TRUE);
    DestroyWindow();
}

void CSendProgressWindow::Progress(int16_t stage, void* data)
{
    static constexpr double kPositions[6] = {0.0, 0.0, 0.0, 1.0 / 3, 2.0 / 3, 1.0};
    // The range check guards both the table and the string number: stage 3 shows string 330 at one
    // third, stage 5 string 332 at the full length.
    if (!data || stage < 0 || stage > 5)
        return;
    static_cast<CSendProgressWindow*>(data)->SetStatus(IDS_FIRST_STAGE + stage, kPositions[stage]);
}
