// The colour label: a static item of a dialog subclassed to paint its text in colours of
// the owner's choosing (a solid background, the text by DrawText in a format and colour,
// optionally through a palette). SetWindowText changes what it paints and not the
// window's own text.
#pragma once

#include "platform/winframework/afxwin.h"

class CColorLabel : public CWnd {
public:
    UINT m_format = DT_SINGLELINE | DT_VCENTER;
    COLORREF m_backColor = RGB(128, 128, 128);
    COLORREF m_textColor = RGB(255, 255, 255);
    HPALETTE m_hPalette;
    CString m_text;
    BOOL m_bTextTaken = FALSE;

    WNDPROC* GetSuperWndProcAddr() override;

protected:
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnPaint();
    LRESULT OnSetText(WPARAM, LPARAM text);
    DECLARE_MESSAGE_MAP()
};
