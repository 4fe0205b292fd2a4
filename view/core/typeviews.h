// Threads: one thread only, the message loop's.
// The views of the project types that differ from the plain document view: a card shows
// its current panel as the sheet, with the fold of the inside panel, and can be edited only
// while a panel is current; a banner's sheet runs across the paper. The other types show in
// the plain view.
#pragma once

#include "view/core/orvview.h"

class CCardView : public COrvView {
    DECLARE_DYNCREATE(CCardView)
public:
    CPageBackground* CreatePageBackground() override;
    BOOL IsPageEditable() override;
    // Makes the panel current; with redraw the view shows it at once.
    void SetCurrentPanel(int16_t panel, BOOL redraw) override;
};

class CHalfCardView : public CCardView {
    DECLARE_DYNCREATE(CHalfCardView)
};

class CBannerView : public COrvView {
    DECLARE_DYNCREATE(CBannerView)
public:
    CPageBackground* CreatePageBackground() override;
};
