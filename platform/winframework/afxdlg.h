// The framework's dialogs: CDialog (modal through DoModal, modeless through Create)
// over the dialog manager, with data exchange and validation (CDataExchange and the
// DDX_/DDV_ functions of ddx.h) run by UpdateData.
#pragma once

#include "platform/winframework/afxwin.h"
#include "platform/user/dialog.h"

class CDataExchange;

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog() = default;
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    explicit CDialog(LPCSTR templateName, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog of the template from the resource library; answers the code
    // given to EndDialog, or -1 when the dialog cannot be made.
    virtual int DoModal();
    // A modeless dialog; FALSE when it cannot be made.
    using CWnd::Create;
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    BOOL Create(LPCSTR templateName, CWnd* parent = nullptr);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnSetFont(CFont* font);
    void EndDialog(int result);

    // Moves the members into the controls (FALSE) or, checked, out of them (TRUE);
    // FALSE when a check failed (its message was shown and the control has the focus).
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* dx);

    BOOL PreTranslateMessage(MSG* msg) override;
    // A key of the dialog's modal loop before the dialog manager sees it (the program's
    // loop does not run then); TRUE takes it. F1 asks for help from the key's window up
    // to the dialog (WM_COMMANDHELP).
    virtual BOOL PreTranslateModalMessage(MSG* msg);

    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(CWnd* control);
    void SetDefID(UINT id);
    DWORD GetDefID() const;
    void MapDialogRect(RECT* r) const;

    // Dialog-item helpers.
    void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
    UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
    void CheckRadioButton(int first, int last, int check) { ::CheckRadioButton(m_hWnd, first, last, check); }
    // The id of the checked button among first..last, 0 when none is.
    int GetCheckedRadioButton(int first, int last) const;
    void SetDlgItemText(int id, LPCSTR text) { ::SetDlgItemText(m_hWnd, id, text); }
    int GetDlgItemText(int id, LPSTR buffer, int size) const
    {
        return static_cast<int>(::GetDlgItemText(m_hWnd, id, buffer, size));
    }
    int GetDlgItemText(int id, CString& text) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE) { ::SetDlgItemInt(m_hWnd, id, value, isSigned); }
    UINT GetDlgItemInt(int id, BOOL* ok = nullptr, BOOL isSigned = TRUE) const
    {
        return ::GetDlgItemInt(m_hWnd, id, ok, isSigned);
    }
    LRESULT SendDlgItemMessage(int id, UINT msg, WPARAM w = 0, LPARAM l = 0) const
    {
        return ::SendDlgItemMessage(m_hWnd, id, msg, w, l);
    }

    LPCSTR m_lpszTemplateName = nullptr;
    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;
    int m_nModalResult = -1;

protected:
    // The dialog procedure of every framework dialog: it hands WM_INITDIALOG to
    // OnInitDialog; everything else already went through the message map.
    static BOOL AfxDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // The template the dialog is made from (a sheet builds its own).
    virtual bool LoadTemplate(orv::res::DialogTemplate& t) const;
    BOOL m_bModal = FALSE;
    CFont* m_pFont = nullptr;

    void OnOKCommand() { OnOK(); }
    void OnCancelCommand() { OnCancel(); }
    // The Help button asks the dialog itself (WM_COMMANDHELP), which answers with the
    // help of its template (m_nIDHelp); 0 there: no help, FALSE.
    void OnHelpCommand() { SendMessage(WM_COMMANDHELP, 0, 0); }
    LRESULT OnCommandHelp(WPARAM, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
