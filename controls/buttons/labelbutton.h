// The label button: a push button of a dialog template, subclassed and drawn by the
// program in the 3-D button look with a bitmap of the resource library beside, above or
// below its caption. Its window text "caption|bitmap|options" names the bitmap and the
// options: the bitmap's side (L, R, T, B), the alignment (0, 1, 2 or 3: near, centred,
// far, the group centred), single (S) or multi-line (M) and, multi-line, word break (W)
// or not (N).
#pragma once

#include "controls/common/textoptions.h"
#include "platform/winframework/afxcontrols.h"

class CLabelButton : public CButton {
public:
    enum Side : int { kLeft, kRight, kTop, kBottom };

    CLabelButton();
    ~CLabelButton() override;

    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    virtual void Draw(CDC* dc);

    // The colours and palette an owner may set before subclassing.
    COLORREF m_faceColor, m_textColor, m_highlightColor, m_shadowColor;
    CPalette* m_pPalette = nullptr;

    CTextOptions m_options;
    CBitmap m_bitmap, m_mask;
    int m_bitmapWidth = 0, m_bitmapHeight = 0;
    BOOL m_bBitmapReady = FALSE;
    int m_side = kLeft;
    int m_align = 3;
    BOOL m_bMultiLine = FALSE, m_bWordBreak = FALSE;

    WNDPROC* GetSuperWndProcAddr() override;

protected:
    void OnPaint();
    LRESULT OnSetState(WPARAM highlight, LPARAM);
    void OnEnable(BOOL enable);
    void OnLButtonDblClk(UINT flags, CPoint point);

private:
    void ReadOptions(const CString& options);
    void PrepareBitmap(const CString& name);
    void Layout(const RECT& content, CDC* dc, RECT* bitmapRect, RECT* textRect, UINT* format);
    DECLARE_MESSAGE_MAP()
};
