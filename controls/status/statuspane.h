// The main window's status bar: the message pane on the left and three panes for the
// selection's position, size and angle, each a small picture and a short centred text,
// each sending its id to the main window when clicked (the active view opens its menu).
// During print preview it shows the message pane alone. It shares the bottom row with the
// gadgets, which sit to its left: it lays itself out to the right of the zoom gadget, as high
// as the gadgets' row.
#pragma once

#include "platform/winframework/afxbars.h"

// The panes' ids; their strings set the panes' first widths.
inline constexpr UINT ID_POSITION_PANE = 129, ID_SIZE_PANE = 130, ID_ANGLE_PANE = 131;

class CStatusPane : public CStatusBar {
public:
    static constexpr UINT kPictures[3] = {337, 338, 339};

    CStatusPane();
    ~CStatusPane() override;

    // The framework's status bar along the bottom with its id, the panes' pictures and the
    // normal panes; FALSE when the bar cannot be made.
    using CWnd::Create;
    BOOL Create(CWnd* frame);
    // A pane's picture from the resources; FALSE (and no picture) when it does not load.
    BOOL LoadPaneBitmap(int record, UINT bitmapId);
    // The message pane and the three panes, each as wide as its string and its picture, and 2.
    void SetNormalPanes();
    // The message pane alone (print preview).
    void SetMessageOnly();
    // One of the three panes: its picture, then its text centred in what is left.
    virtual void DrawGadgetPane(int pane, const RECT& rect, CDC* dc);

    void DoPaint(CDC* dc) override;
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    BOOL HasPicture(int record) const { return m_records[record].m_picture; }
    int GetPictureWidth(int record) const { return m_records[record].m_width; }
    // The font of every status pane: 8-point "MS Sans Serif", else the system font.
    static HFONT GetStatusFont();
    static void FreeStatusFont();

protected:
    LRESULT OnSizeParent(WPARAM, LPARAM lParam);
    void OnPaneClick(UINT flags, CPoint point);
    LRESULT OnGetFont(WPARAM, LPARAM) { return m_hFont.value; }

    struct PaneRecord {
        WORD m_picture = 0;
        CBitmap m_bitmap;
        int m_width = 0;
        int m_height = 0;
    };
    PaneRecord m_records[3];
    int m_rowHeight = 0;  // during a layout pass: the gadgets' row

    DECLARE_MESSAGE_MAP()
};
