// The window a project shows in until the editing views take its place: the current page
// drawn whole, scaled to fit the window, on the workspace colour, with the panels of a
// folded project outlined.
#pragma once

#include "platform/winframework/afxdoc.h"

class COrvDoc;

class CProjectView : public CView {
    DECLARE_DYNCREATE(CProjectView)
public:
    CProjectView() = default;
    void OnDraw(CDC* dc) override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* pHint) override;
    COrvDoc* GetProjectDocument() const;
    // Where the page lies in the client area, and the zoom it is drawn at (numerator over
    // denominator, 96 pixels per inch at 1:1).
    RECT PageRect(WORD* numerator, WORD* denominator) const;

protected:
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()
};
