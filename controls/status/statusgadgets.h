// The left end of the main window's bottom row: a separator gadget and the page and zoom
// gadgets, each of those a left arrow, a sunken label and a right arrow. They keep nothing:
// every question and every press goes to the active view (CGadgetSource) by the gadget's
// id, and a gadget the view does not serve takes no width. The status pane fills the rest of
// the row to their right. The frame makes them in this order, after its tool bars and before
// the status pane, and gives them the status bar's font.
#pragma once

#include "controls/buttons/imagebutton.h"
#include "controls/labels/framedlabel.h"
#include "platform/winframework/afxbars.h"

class CGadgetSource;

// Window ids of the gadgets, also the ids the view answers by.
inline constexpr UINT ID_SEPARATOR_GADGET = 'b', ID_PAGE_GADGET = 'Z', ID_ZOOM_GADGET = '[';
// The controls inside a gadget, also the button codes handed to the view.
inline constexpr UINT ID_GADGET_LEFT = '_', ID_GADGET_LABEL = 0x60, ID_GADGET_RIGHT = 'a';

class CStatusGadget : public CControlBar {
public:
    // The gadget whose layout rectangle this one begins at (0: the row's own start).
    explicit CStatusGadget(UINT previousId = 0) : m_previousId(previousId) {}
    ~CStatusGadget() override;

    // A child of the frame with the framework's default class, its title and id.
    using CControlBar::Create;
    BOOL Create(CWnd* frame, LPCSTR title, UINT id);

    // Its width (20 average characters, none without a view that serves it, none while the
    // status bar is hidden) and height (the font's line and 8; 3 more while the main window
    // is maximised), within the room of the layout pass.
    virtual CSize CalcSize(BOOL stretch, BOOL horizontal);
    // The active view: none without a main window or in print preview, else the active
    // view of the main frame's active document window.
    virtual CWnd* GetActiveView();
    virtual UINT GetGadgetId();
    virtual BOOL HasGadget();
    virtual BOOL IsButtonEnabled(UINT button);
    virtual void OnButton(UINT button);
    virtual void GetText(CString& text);

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override { return CalcSize(bStretch, bHorz); }
    // The gadget's own controls, with the gadget as their command target.
    void OnUpdateCmdUI(CFrameWnd* target, BOOL bDisableIfNoHndler) override;
    // Commands of its controls go through its own map, not on to the frame.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override { return CWnd::OnCommand(wParam, lParam); }

    // The rectangle it took in the last layout pass (the frame's client coordinates).
    const RECT& GetLayoutRect() const { return m_layoutRect; }

protected:
    CGadgetSource* Source();
    LRESULT OnSizeParent(WPARAM, LPARAM lParam);
    LRESULT OnHelpHitTest(WPARAM, LPARAM);
    BOOL OnEraseBkgnd(CDC* dc);
    LRESULT OnSetFont(WPARAM font, LPARAM redraw);
    LRESULT OnGetFont(WPARAM, LPARAM) { return m_font.value; }

    RECT m_layoutRect{0, 0, 0, 0};
    HFONT m_font;
    WORD m_inLayout = 0;
    WORD m_availableWidth = 0, m_availableHeight = 0;
    UINT m_previousId;

    DECLARE_MESSAGE_MAP()
};

// Marks where the row begins; never takes any width.
class CSeparatorGadget : public CStatusGadget {
public:
    BOOL HasGadget() override { return FALSE; }
    void DoPaint(CDC*) override {}
};

// The label of a gadget: a press of either button, and a double click as a second press,
// is its command to its owner (or parent).
class CGadgetLabel : public CFramedLabel {
protected:
    void Press();
    void OnLButtonDown(UINT, CPoint) { Press(); }
    void OnRButtonDown(UINT, CPoint) { Press(); }
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnRButtonDblClk(UINT flags, CPoint point);

    DECLARE_MESSAGE_MAP()
};

class CButtonGadget : public CStatusGadget {
public:
    explicit CButtonGadget(UINT previousId) : CStatusGadget(previousId) {}
    ~CButtonGadget() override;

    // The arrows (with their bitmaps) and the label, each made once.
    virtual void CreateButtons(UINT leftBitmap, UINT rightBitmap);
    // The three rectangles for a gadget of the height and width; FALSE when the label would
    // be narrower than 4 pixels.
    virtual BOOL CalcButtonRects(int height, int width, RECT* left, RECT* label, RECT* right);
    // Places the three on the layout rectangle, or hides them when they do not fit.
    virtual void RecalcButtons();
    CSize CalcSize(BOOL stretch, BOOL horizontal) override;
    void DoPaint(CDC*) override {}

    CImageButton m_left;
    CImageButton m_right;
    CGadgetLabel m_label;

protected:
    void OnSize(UINT, int, int) { RecalcButtons(); }
    void OnUpdateArrow(CCmdUI* ui) { ui->Enable(IsButtonEnabled(ui->m_nID)); }
    void OnUpdateLabel(CCmdUI* ui);
    void OnPress(UINT id) { OnButton(id); }

    DECLARE_MESSAGE_MAP()
};

class CPageGadget : public CButtonGadget {
public:
    static constexpr UINT kLeftBitmap = 286, kRightBitmap = 283;
    CPageGadget() : CButtonGadget(ID_SEPARATOR_GADGET) {}

protected:
    int OnCreate(CREATESTRUCT* cs);

    DECLARE_MESSAGE_MAP()
};

class CZoomGadget : public CButtonGadget {
public:
    static constexpr UINT kLeftBitmap = 284, kRightBitmap = 285;
    CZoomGadget() : CButtonGadget(ID_PAGE_GADGET) {}

protected:
    int OnCreate(CREATESTRUCT* cs);

    DECLARE_MESSAGE_MAP()
};
