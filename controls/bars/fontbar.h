// The font bar: a small tool bar meant to sit in a dialog page, with a face-name box and buttons
// for bold, italic, the three alignments, undo and redo, cut, copy and paste. The page handles
// the box's notifications and the buttons' commands, which the bar hands to its parent, and
// updates the buttons' states through its own update handlers (UpdateButtons).
//
// What it does not do yet: the size and rotation boxes, bubble help, and the main tool bar
// family it belongs to; the bar is the framework's tool bar.
#pragma once

#include "controls/lists/entrycombobox.h"
#include "platform/winframework/afxbars.h"

enum : UINT {
    IDB_FONT_BAR = 137,
    IDC_FONT_BAR_FACE = 268,
    ID_TEXT_BOLD = 32871,
    ID_TEXT_ITALIC = 32872,
    ID_ALIGN_LEFT = 32856,
    ID_ALIGN_CENTER = 32857,
    ID_ALIGN_RIGHT = 32858,
};

class CFontBar : public CToolBar {
public:
    ~CFontBar() override;

    // The bar with its window id, images and face-name box filled from the font list.
    BOOL Create(CWnd* parent, DWORD style, UINT id);
    // The face-name box, then bold and italic, the alignments, undo and redo, cut, copy, paste.
    BOOL SetDefaultLayout();
    int GetBarHeight() const;
    // Enables and checks the buttons from the target's update handlers.
    void UpdateButtons(CCmdTarget* target);

    CEntryComboBox m_face;

private:
    CFont m_boxFont;
    int m_unit = 8;
};

// The image of a command in the bar's strip, by the order of its images; 0 when it has none.
int FontBarImage(UINT command);
