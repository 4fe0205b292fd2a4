// Threads: one thread only, the message loop's.
// The views of the project types. A card shows one face (panel) at a time as the sheet, with
// the fold of the inside face, opens on the front, and can be edited only while a face is
// current; the page gadget and the panel commands step between the faces. The banner's view,
// which prints as tiles, is with the printing; the other types show in the plain view under a
// class of their own.
#pragma once

#include "view/core/orvview.h"

class CCardDoc;

class CCardView : public COrvView {
    DECLARE_DYNCREATE(CCardView)
public:
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void OnInitialUpdate() override;
    void OnDraw(CDC* dc) override;
    CPageBackground* CreatePageBackground() override;
    BOOL IsPageEditable() override;
    // The current face; the whole sheet while none is current.
    void GetPageExtent(RECT* out) override;
    // Makes the panel current; every view of the document zooms again and is drawn anew.
    void SetCurrentPanel(int16_t panel, BOOL deselect) override;
    void SwitchPanel(int16_t panel) { SetCurrentPanel(panel, TRUE); }

    BOOL HasGadget(UINT gadget) override;
    BOOL IsGadgetButtonEnabled(UINT gadget, UINT button) override;
    void OnGadgetButton(UINT gadget, UINT button) override;
    void GetGadgetText(UINT gadget, CString& text) override;

    // The panel commands: the front, the inside, the back and the whole sheet.
    static constexpr UINT kFront = 32828, kInside = 32831, kBack = 32833, kSheet = 32830;

protected:
    void OnFront() { SwitchPanel(0); }
    void OnInside() { SwitchPanel(1); }
    void OnBack() { SwitchPanel(2); }
    void OnSheet() { SwitchPanel(-1); }
    void OnUpdatePanel(CCmdUI* ui);
    int16_t CurrentPanel() const;
    CCardDoc* GetCardDocument() const;
    DECLARE_MESSAGE_MAP()
};

class CHalfCardView : public CCardView {
    DECLARE_DYNCREATE(CHalfCardView)
};

class CNoteCardView : public CCardView {
    DECLARE_DYNCREATE(CNoteCardView)
};

class CCalendarView : public COrvView {
    DECLARE_DYNCREATE(CCalendarView)
};

class CPosterView : public COrvView {
    DECLARE_DYNCREATE(CPosterView)
};

class CCertificateView : public CPosterView {
    DECLARE_DYNCREATE(CCertificateView)
};

class CFaxCoverView : public CPosterView {
    DECLARE_DYNCREATE(CFaxCoverView)
};

class CStationeryView : public CPosterView {
    DECLARE_DYNCREATE(CStationeryView)
};
