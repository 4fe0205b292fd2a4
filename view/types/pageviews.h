// Threads: one thread only, the message loop's.
// The brochure's view: one sheet printed on both sides, the outside (page 1) and the inside
// (page 2), shown with its fold guides; Side > Outside and Side > Inside turn the sheet over,
// and the status row's page gadget names the side shown.
#pragma once

#include "view/core/orvview.h"

class CBrochureView : public COrvView {
    DECLARE_DYNCREATE(CBrochureView)
public:
    static constexpr UINT kOutside = 32978, kInside = 32979;
    static constexpr UINT kSideNames = 85;  // "Outside|Inside"

    CPageBackground* CreatePageBackground() override;
    BOOL HasGadget(UINT gadget) override;
    void GetGadgetText(UINT gadget, CString& text) override;

protected:
    void ShowSide(LONG page);
    void OnOutside() { ShowSide(0); }
    void OnInside() { ShowSide(1); }
    void OnUpdateOutside(CCmdUI* ui);
    void OnUpdateInside(CCmdUI* ui);
    DECLARE_MESSAGE_MAP()
};

// A newsletter's view: the status row's page gadget counts its pages, "3 of 5", from the
// first page on.
class CNewsletterView : public COrvView {
    DECLARE_DYNCREATE(CNewsletterView)
public:
    BOOL HasGadget(UINT gadget) override;
    void GetGadgetText(UINT gadget, CString& text) override;
};
