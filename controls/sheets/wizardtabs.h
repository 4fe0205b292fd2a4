// A row of tabs drawn by the program, with a pair of scroll arrows at its right end when the
// tabs do not fit, selection by the arrow keys and a focus rectangle: the index tabs above the
// address book's list (through a class of the address book's own). Its parent is asked before
// the selection changes (885, non-zero refuses) and told afterwards (886).
#pragma once

#include "platform/winframework/afxwin.h"

#include <vector>

// One tab: its label, the visible part of it (empty when scrolled off) and its whole width
// (-1 until measured).
class CWizardTab : public CObject {
public:
    explicit CWizardTab(LPCSTR label) : m_label(label) {}
    CString m_label;
    RECT m_rect{0, 0, 0, 0};
    int m_width = -1;
};

class COrvWizardTabControl : public CWnd {
    DECLARE_DYNAMIC(COrvWizardTabControl)
public:
    static constexpr UINT kQueryMessage = 885, kChangedMessage = 886;
    // What a point hits, besides a tab's index.
    static constexpr int kRow = -1, kLeftArrow = -5, kRightArrow = -6, kNothing = -7;
    static constexpr UINT kArrowBitmap = 30989, kRepeatTimer = 15, kRepeatMs = 500;
    static constexpr int kGapX = 2, kGapY = 2, kMarginX = 10, kMarginY = 3;

    COrvWizardTabControl();
    ~COrvWizardTabControl() override;

    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void AddTab(LPCSTR label);
    // FALSE only when the parent refused the change; -1 clears the selection.
    BOOL SetCurSel(int index, BOOL notify);
    int GetCurSel() const { return m_current; }
    int GetFirstIndex() const { return m_first; }
    int GetTabCount() const { return static_cast<int>(m_tabs.size()); }
    const CWizardTab* GetTab(int index) const;
    BOOL IsTabVisible(int index, BOOL wholly) const;
    BOOL AreArrowsNeeded() const;
    int HitTest(POINT point) const;
    int GetRowHeight() const { return m_rowHeight; }
    const RECT& GetArrowRect() const { return m_arrowRect; }
    // The arrows' bitmap is shared by every tab row; the program lets it go at its end.
    static void FreeArrowBitmap();

protected:
    void OnPaint();
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    LRESULT OnGetDlgCode(WPARAM, LPARAM);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnTimer(UINT id);
    void OnSetFocus(CWnd* old);
    void OnKillFocus(CWnd* next);
    BOOL OnEraseBkgnd(CDC* dc);
    void OnSize(UINT type, int cx, int cy);
    int OnCreate(CREATESTRUCT* cs);

    void LayOut(int first);
    void ScrollIntoView(int index);
    void ScrollByOne(int arrow);
    void Press(int arrow);
    void RedrawElement(int code);
    void InvalidateTab(int index);
    void DrawTab(CDC* dc, const CWizardTab& tab, BOOL selected, HFONT font);
    void DrawArrows(CDC* dc);
    void ToggleFocus();
    SIZE ArrowFrameSize() const;

    BOOL m_inLayout = FALSE;
    int m_rowHeight = 0;
    HFONT m_boldFont;
    HFONT m_lightFont;
    RECT m_arrowRect{0, 0, 0, 0};
    int m_current = -1;
    int m_first = -1;
    int m_pressed = kNothing;
    BOOL m_offArrow = FALSE;
    std::vector<CWizardTab*> m_tabs;

    static HBITMAP s_arrows;

    DECLARE_MESSAGE_MAP()
};
