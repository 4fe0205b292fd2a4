/*
 * Readies the angle field for typing over, and exchanges its text with m_angle under a range
 * check.
 */
#include "view/editing/rotatedialog.h"

#include "platform/winframework/ddx.h"

BOOL CRotateDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    if (CWnd* edit = GetDlgItem(IDC_ANGLE)) {
        edit->SendMessage(EM_LIMITTEXT, 8, 0);
        edit->SendMessage(EM_SETSEL, 0, -1);
        edit->SetFocus();
    }
    // FALSE keeps the dialog manager from moving the focus set above.
    return FALSE;
}

void CRotateDialog::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_ANGLE, m_angle);
    DDV_MinMaxDouble(dx, m_angle, -999.0, 999.0);
}
