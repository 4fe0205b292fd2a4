// The font bar: a small tool bar for a dialog page (the shaped-text sheet's text page puts
// one over its editor) with a face-name box, a point-size box, a rotation box and
// formatting buttons; its owner chooses the items and handles the boxes' notifications and
// the buttons' commands, which reach the bar's parent. Bubble help comes with the bar.
#pragma once

#include "controls/bars/formatfontbar.h"

// The text commands of the font bar's buttons that its owners handle.
enum : UINT {
    ID_TEXT_BOLD = 32871,
    ID_TEXT_ITALIC = 32872,
    ID_ALIGN_LEFT = 32856,
    ID_ALIGN_CENTER = 32857,
    ID_ALIGN_RIGHT = 32858,
};

class CFontBar : public CMainToolBar {
public:
    static constexpr UINT kBitmap = 137;
    static const char* const kRotations[8];
    // The default items: the face box and the style, alignment and editing buttons.
    static const UINT kDefaultLayout[15];

    CFontBar() : CMainToolBar(0, 0, kBitmap) {}
    ~CFontBar() override;

    // The bar with the window id, 23 by 22 buttons of 16 by 15 pictures, and its three
    // filled boxes; the owner lays it out. FALSE when the bar or a box cannot be made.
    using CMainToolBar::Create;
    BOOL Create(CWnd* parent, DWORD style, UINT id);
    const UINT* GetButtonList() const override;
    // The items of `count` codes (no title); answers the bar's update of its buttons.
    BOOL SetLayout(const UINT* ids, int count);
    BOOL SetDefaultLayout() { return SetLayout(kDefaultLayout, 15); }
    // The height its owner gives the bar's window.
    int GetBarHeight() const;
    WORD GetUnit() const { return m_unit; }

    CEntryComboBox m_faceBox;
    CEntryComboBox m_sizeBox;
    CEntryComboBox m_rotationBox;

protected:
    BOOL FindSlot(UINT id, Slot* slot) override;
    void GetOwnControls(CWnd** controls, int* count) override;

    CFont m_boxFont;
    WORD m_unit = 8;

    DECLARE_MESSAGE_MAP()
};
