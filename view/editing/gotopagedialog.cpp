/*
 * Fills in the page-number dialog, with the number selected for overtyping, and accepts only pages
 * that exist.
 */
#include "view/editing/gotopagedialog.h"

#include "platform/winframework/ddx.h"

#include <cstdio>

BOOL CGotoPageDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    char count[32];
    std::snprintf(count, sizeof count, "of %d", m_count);
    SetDlgItemText(IDC_COUNT, count);
    if (CWnd* edit = GetDlgItem(IDC_PAGE)) {
        edit->SendMessage(EM_LIMITTEXT, 5, 0);
        edit->SendMessage(EM_SETSEL, 0, -1);
        edit->SetFocus();
    }
    // FALSE keeps the focus set above; TRUE would let Windows choose the control.
    return FALSE;
}

void CGotoPageDialog::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_PAGE, m_page);
    DDV_MinMaxInt(dx, m_page, 1, m_count);
}
