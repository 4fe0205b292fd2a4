/*
 * Each control class here creates its window from a system class and leaves the rest to CWnd. A
 * Create call passes its class name and its own super-procedure slot to one helper, which fills
 * the slot on first use and then lets CWnd make the window. For list boxes, owner-draw messages
 * come back through OnChildNotify, which unpacks the record and calls the matching virtual hook.
 */
#include "platform/winframework/afxcontrols.h"

IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)

namespace {

// A framework-created control keeps its system class's procedure behind the framework's.
BOOL CreateControl(CWnd* wnd, LPCSTR className, LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent,
                   UINT id, WNDPROC* super)
{
    // The slot is static per class, so the lookup succeeds once and later controls reuse it. If
    // the class is not found the slot stays null and the next creation tries again.
    if (!*super) {
        WNDCLASS wc;
        if (::GetClassInfo(HINSTANCE(), className, &wc))
            *super = wc.lpfnWndProc;
    }
    return wnd->CWnd::Create(className, caption, style, rect, parent, id);
}

}  // namespace

// Every expansion defines a separate function-local static, so the four classes never share a
// slot.
#define ORV_SUPER_PROC(theClass)           \
    WNDPROC* theClass::GetSuperWndProcAddr() \
    {                                        \
        static WNDPROC super = nullptr;      \
        return &super;                       \
    }
ORV_SUPER_PROC(CButton)
ORV_SUPER_PROC(CEdit)
ORV_SUPER_PROC(CListBox)
ORV_SUPER_PROC(CComboBox)
#undef ORV_SUPER_PROC

BOOL CButton::Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateControl(this, "BUTTON", caption, style, rect, parent, id, GetSuperWndProcAddr());
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateControl(this, "EDIT", "", style, rect, parent, id, GetSuperWndProcAddr());
}

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateControl(this, "LISTBOX", "", style, rect, parent, id, GetSuperWndProcAddr());
}

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateControl(this, "COMBOBOX", "", style, rect, parent, id, GetSuperWndProcAddr());
}

void CListBox::DrawItem(DRAWITEMSTRUCT*) {}
void CListBox::MeasureItem(MEASUREITEMSTRUCT*) {}
int CListBox::CompareItem(COMPAREITEMSTRUCT*) { return 0; }
void CListBox::DeleteItem(DELETEITEMSTRUCT*) {}

// TRUE means the message was handled and *result holds the answer; FALSE leaves *result untouched.
BOOL CListBox::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result)
{
    switch (message) {
    case WM_DRAWITEM:
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        *result = TRUE;
        return TRUE;
    case WM_MEASUREITEM:
        MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        *result = TRUE;
        return TRUE;
    // The comparison's own value is the answer here, since its sign orders the items.
    case WM_COMPAREITEM:
        *result = CompareItem(reinterpret_cast<COMPAREITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_DELETEITEM:
        DeleteItem(reinterpret_cast<DELETEITEMSTRUCT*>(lParam));
        *result = TRUE;
        return TRUE;
    default:
        return FALSE;
    }
}
