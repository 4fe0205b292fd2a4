/*
 * Creates its window in the constructor and reports opening, activation and closing to
 * DialogManager under the same IDD.
 */
#include "app/dialogs/convertprogressdialog.h"

#include "winkit/basedialog.h"

BEGIN_MESSAGE_MAP(CConvertProgressDialog, CDialog)
ON_WM_DESTROY()
ON_WM_ACTIVATE()
ON_MESSAGE(CBaseDialog::kHelpHitTest, OnHelpHitTest)
END_MESSAGE_MAP()

CConvertProgressDialog::CConvertProgressDialog(CWnd* parent) : CDialog(IDD, parent) { Create(IDD, parent); }

// The window must go while the object is still of this class; in the base destructor the message
// map would be the base's and OnDestroy would not report the closing.
CConvertProgressDialog::~CConvertProgressDialog()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CConvertProgressDialog::OnInitDialog()
{
    DialogManager::DialogOpened(this, static_cast<int>(IDD));
    return CDialog::OnInitDialog();
}

void CConvertProgressDialog::OnDestroy()
{
    DialogManager::DialogClosed(this, static_cast<int>(IDD));
    Default();
}

void CConvertProgressDialog::OnActivate(UINT state, CWnd* other, BOOL minimized)
{
    DialogManager::DialogActivated(this, static_cast<int>(IDD), state, other, minimized);
    Default();
}
