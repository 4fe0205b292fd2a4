/*
 * Shows a timing log in a modal dialog; opening it and clearing it both rebuild the whole list
 * from the log, which is held by reference and must outlive the dialog.
 */
#include "winkit/timinglogdialog.h"

BEGIN_MESSAGE_MAP(CTimingLogDialog, CDialog)
ON_COMMAND(CTimingLogDialog::kClearCommand, OnClear)
END_MESSAGE_MAP()

CTimingLogDialog::CTimingLogDialog(CTimingLog& log, CWnd* parent) : CDialog(IDD, parent), m_log(log) {}

int ShowTimingLogDialog(CTimingLog& log, CWnd* parent)
{
    CTimingLogDialog dlg(log, parent);
    return dlg.DoModal();
}

BOOL CTimingLogDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CenterWindow();
    FillList();
    return TRUE;
}

void CTimingLogDialog::OnClear()
{
    // The log is emptied first because the refill reads its lines.
    m_log.Clear();
    FillList();
}

void CTimingLogDialog::FillList()
{
    CWnd* list = GetDlgItem(kLineList);
    if (!list)
        return;
    list->SendMessage(WM_SETREDRAW, FALSE);
    list->SendMessage(LB_RESETCONTENT);
    const CStringArray& lines = m_log.Lines();
    for (int i = 0; i < lines.GetSize(); ++i)
        list->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(lines[i])));
    list->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(-1));
    // Turning drawing on again does not repaint what was added meanwhile, so the list is
    // invalidated and updated.
    list->SendMessage(WM_SETREDRAW, TRUE);
    list->Invalidate();
    list->UpdateWindow();
}
