// The entry combo box of the bars' editable fields (font name, point size, rotation):
// Enter commits the typed value and gives the focus back to the window that had it before
// (normally the view); Esc puts the previous text back and also gives the focus back;
// leaving the field any other way reverts it; Up and Down open the list; Tab stays. The
// combo box's edit child is subclassed and forwards those keys to the combo box.
#pragma once

#include "platform/winframework/afxcontrols.h"

class CEntryComboBox;

class CEntryComboEdit : public CEdit {
public:
    WNDPROC* GetSuperWndProcAddr() override;

protected:
    LRESULT OnGetDlgCode(WPARAM, LPARAM);
    void OnChar(UINT ch, UINT repeat, UINT flags);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnSetFocus(CWnd* old);
    void OnKillFocus(CWnd* next);
    DECLARE_MESSAGE_MAP()

private:
    CEntryComboBox* Combo() const;
};

class CEntryComboBox : public CComboBox {
public:
    using CComboBox::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    virtual void SaveText();
    virtual void RestoreText(BOOL refocus);
    virtual void Accept();
    // A key of the edit field; whether it was consumed.
    BOOL HandleKey(UINT key);

    WNDPROC* GetSuperWndProcAddr() override;

    CEntryComboEdit m_edit;
    HWND m_hwndReturnFocus;
    CString m_savedText;
    BOOL m_bAccepted = FALSE;

protected:
    void OnSetFocus(CWnd* old);
    void OnListSelChange();
    DECLARE_MESSAGE_MAP()

    friend class CEntryComboEdit;
};
