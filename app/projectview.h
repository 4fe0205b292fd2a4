// The window a project shows in until the editing views take its place: the current page
// drawn whole, scaled to fit the window, on the workspace colour, with the panels of a
// folded project outlined. It serves the status row's zoom gadget (the zoom it draws at;
// its own zoom comes with the editing views) and, for a project of several pages, the page
// gadget, whose arrows turn the pages.
#pragma once

#include "platform/winframework/afxdoc.h"
#include "view/gadgets/gadgetsource.h"

class COrvDoc;

class CProjectView : public CView, public CGadgetSource {
    DECLARE_DYNCREATE(CProjectView)
public:
    CProjectView() = default;
    void OnDraw(CDC* dc) override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* pHint) override;
    COrvDoc* GetProjectDocument() const;
    // Where the page lies in the client area, and the zoom it is drawn at (numerator over
    // denominator, 96 pixels per inch at 1:1).
    RECT PageRect(WORD* numerator, WORD* denominator) const;

    BOOL HasGadget(UINT gadget) override;
    BOOL IsGadgetButtonEnabled(UINT gadget, UINT button) override;
    void OnGadgetButton(UINT gadget, UINT button) override;
    void GetGadgetText(UINT gadget, CString& text) override;

protected:
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    // Nothing is selected in this view: the status row's place, size and angle stay empty.
    void OnUpdateSelectionPane(CCmdUI* ui) { ui->SetText(""); }
    DECLARE_MESSAGE_MAP()
};
