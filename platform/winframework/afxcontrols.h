// The framework's objects of the standard controls: CButton, CEdit, CListBox and
// CComboBox, each creating its system class and keeping its own super-procedure static,
// with the owner-draw hooks a list box's parent hands it (WM_DRAWITEM, WM_MEASUREITEM,
// WM_COMPAREITEM, WM_DELETEITEM reach the list box's object through OnChildNotify).
#pragma once

#include "platform/user/dialog.h"
#include "platform/winframework/afxwin.h"

class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    using CWnd::Create;
    // The using line above keeps CWnd's Create overloads visible, which this declaration would
    // otherwise hide.
    BOOL Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    UINT GetState() const { return static_cast<UINT>(::SendMessage(m_hWnd, BM_GETSTATE, 0, 0)); }
    void SetState(BOOL highlight) { ::SendMessage(m_hWnd, BM_SETSTATE, highlight, 0); }
    // Classes derived from CButton share its slot unless they override this.
    WNDPROC* GetSuperWndProcAddr() override;
};

class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Both positions travel in one lParam, start in the low word and end in the high, so SetSel(2,
    // 5) sends 0x00050002. Only 16 bits of each survive.
    void SetSel(int start, int end) { ::SendMessage(m_hWnd, EM_SETSEL, 0, MAKELPARAM(start, end)); }
    WNDPROC* GetSuperWndProcAddr() override;
};

class CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
public:
    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int GetCount() const { return static_cast<int>(::SendMessage(m_hWnd, LB_GETCOUNT, 0, 0)); }
    // LB_ERR (-1) when nothing is selected, so test it before using it as an index.
    int GetCurSel() const { return static_cast<int>(::SendMessage(m_hWnd, LB_GETCURSEL, 0, 0)); }
    // An index of -1 clears the selection, and the list box then answers LB_ERR although nothing
    // failed.
    int SetCurSel(int index) { return static_cast<int>(::SendMessage(m_hWnd, LB_SETCURSEL, index, 0)); }
    int GetTopIndex() const { return static_cast<int>(::SendMessage(m_hWnd, LB_GETTOPINDEX, 0, 0)); }
    // An error also comes back as LB_ERR, which cannot be told from a stored value of -1.
    LPARAM GetItemData(int index) const { return ::SendMessage(m_hWnd, LB_GETITEMDATA, index, 0); }
    int SetItemData(int index, LPARAM data)
    {
        return static_cast<int>(::SendMessage(m_hWnd, LB_SETITEMDATA, index, data));
    }
    int GetItemRect(int index, RECT* rect) const
    {
        return static_cast<int>(::SendMessage(m_hWnd, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(rect)));
    }
    // The height goes in the low word of lParam, so it must fit in 16 bits.
    int SetItemHeight(int index, UINT height)
    {
        return static_cast<int>(::SendMessage(m_hWnd, LB_SETITEMHEIGHT, index, MAKELPARAM(height, 0)));
    }
    // Item data is the entry when the list has no strings.
    int AddString(LPCSTR text) { return static_cast<int>(::SendMessage(m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
    // Sends the same message as AddString with the number in the pointer's place. A list that
    // keeps strings would read it as a text address, so use this only on owner-drawn lists without
    // LBS_HASSTRINGS. If such a list is sorted, CompareItem decides the position.
    int AddItemData(LPARAM data) { return static_cast<int>(::SendMessage(m_hWnd, LB_ADDSTRING, 0, data)); }
    // Later items move down by one: deleting index 2 of 5 answers 4, and the old item 3 is now 2.
    // Delete several from the highest index downwards.
    int DeleteString(UINT index) { return static_cast<int>(::SendMessage(m_hWnd, LB_DELETESTRING, index, 0)); }
    void ResetContent() { ::SendMessage(m_hWnd, LB_RESETCONTENT, 0, 0); }

    // The owner-draw hooks; the base draws and measures nothing, compares equal and
    // deletes nothing.
    virtual void DrawItem(DRAWITEMSTRUCT* item);
    virtual void MeasureItem(MEASUREITEMSTRUCT* item);
    // Negative, zero or positive as the first item sorts before, with or after the second.
    virtual int CompareItem(COMPAREITEMSTRUCT* item);
    virtual void DeleteItem(DELETEITEMSTRUCT* item);
    // Turns the parent's owner-draw messages into calls of the four hooks above; derived lists
    // normally override the hooks and not this.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    WNDPROC* GetSuperWndProcAddr() override;
};

class CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int GetCount() const { return static_cast<int>(::SendMessage(m_hWnd, CB_GETCOUNT, 0, 0)); }
    int GetCurSel() const { return static_cast<int>(::SendMessage(m_hWnd, CB_GETCURSEL, 0, 0)); }
    int SetCurSel(int index) { return static_cast<int>(::SendMessage(m_hWnd, CB_SETCURSEL, index, 0)); }
    int AddString(LPCSTR text) { return static_cast<int>(::SendMessage(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
    BOOL GetDroppedState() const { return static_cast<BOOL>(::SendMessage(m_hWnd, CB_GETDROPPEDSTATE, 0, 0)); }
    void ShowDropDown(BOOL show) { ::SendMessage(m_hWnd, CB_SHOWDROPDOWN, show, 0); }
    WNDPROC* GetSuperWndProcAddr() override;
};
