/*
 * Exchanges the questions' name with its control and centres the dialogs that ask for it, after
 * the base class's own setup.
 */
#include "controls/dialogs/addressbookdialogs.h"

#include "platform/winframework/ddx.h"
#include "storage/pathutil.h"
#include "storage/textutil.h"

void CNamedQuestionDialog::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    // The exchange runs both ways, so m_name has to be set before the dialog opens.
    DDX_Text(dx, IDC_NAME, m_name);
}

BOOL CNamedQuestionDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    if (m_centred)
        CenterWindow();
    return TRUE;
}

void CDeleteAddressBookDialog::SetFileName(const char* path)
{
    CString base;
    SplitPathComponents(path ? path : "", nullptr, nullptr, &base, nullptr);
    TrimBlanks(base, TRUE, TRUE);
    m_name = base;
}

BOOL CConfirmAddressBookDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    CenterWindow();
    return TRUE;
}
