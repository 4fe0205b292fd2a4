// The image button: a window of its own that shows one bitmap centred in the 3-D button
// look, tracks the mouse with the capture, shows itself pushed while the pointer is on it
// and reports a click to its owner (or parent) as a push button does (BN_CLICKED).
#pragma once

#include "platform/user/dialog.h"
#include "platform/winframework/afxwin.h"

class CImageButton : public CWnd {
public:
    CImageButton() = default;
    CImageButton(LPCSTR caption, CWnd* parent, UINT id, UINT bitmapId);
    ~CImageButton() override;

    using CWnd::Create;
    virtual BOOL Create(LPCSTR caption, CWnd* parent, UINT id, UINT bitmapId);
    BOOL ReplaceDlgItem(UINT id, CWnd* dialog);
    void SetBitmap(CBitmap* bitmap, BOOL own, BOOL resize);
    void SetPressed(BOOL pressed);
    BOOL IsPressed() const { return m_bPressed; }
    // Drawn over the button at the end of each paint; the base draws nothing.
    virtual void DrawExtra(CDC* dc, const RECT& client);

    CBitmap* m_pBitmap = nullptr;
    BOOL m_bOwnBitmap = TRUE;
    int m_bitmapWidth = 0, m_bitmapHeight = 0;
    BOOL m_bPressed = FALSE;

protected:
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnEnable(BOOL enable);
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    void FreeBitmap();
};
