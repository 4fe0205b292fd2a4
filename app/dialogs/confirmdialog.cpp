/*
 * Asks a yes-or-no question whose wording comes from the dialog template: OnInitDialog takes the
 * question control's own text as a format, fills in m_argument and writes it back. OnYes runs the
 * data exchange that copies the check box into m_check, while OnNo ends the dialog without it.
 */
#include "app/dialogs/confirmdialog.h"

#include "platform/winframework/ddx.h"
#include "storage/textutil.h"

BEGIN_MESSAGE_MAP(CConfirmDialog, CBaseDialog)
ON_COMMAND(IDYES, OnYes)
ON_COMMAND(IDNO, OnNo)
END_MESSAGE_MAP()

CConfirmDialog::CConfirmDialog(LPCSTR argument, LPCSTR secondText, int checkState, CWnd* parent, UINT id)
    : CBaseDialog(id, parent), m_argument(argument), m_secondText(secondText), m_check(checkState)
{}

BOOL CConfirmDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    CString format, text;
    GetDlgItemText(IDC_QUESTION, format);
    FormatMessageString(text, format, static_cast<LPCSTR>(m_argument));
    SetDlgItemText(IDC_QUESTION, text);
    SetDlgItemText(IDC_SECOND, m_secondText);
    CheckDlgButton(IDC_DONT_ASK, m_check ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

void CConfirmDialog::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    // Only the saving direction is handled, as OnInitDialog sets the box itself.
    if (dx->m_bSaveAndValidate)
        m_check = IsDlgButtonChecked(IDC_DONT_ASK) == BST_CHECKED ? 1 : 0;
}

void CConfirmDialog::OnYes()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDYES);
}
