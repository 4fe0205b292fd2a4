// The main window's five tool bars: Global and Text along the top, Add and Modify down the
// left side, Place down the right. Each knows its window id (also the command that shows or
// hides it), the second command the frame maps onto it, its strip of button pictures, its
// title and its two lists (the order of the pictures, the order of the items); the frame
// makes them, shows them and handles their commands. The Text bar is CFormatFontBar.
#pragma once

#include "controls/bars/maintoolbar.h"

// Window ids of the bars (each also the command that shows or hides it) and the second
// commands the frame maps onto them.
inline constexpr UINT ID_GLOBAL_BAR = 33004, ID_TEXT_BAR = 33005, ID_ADD_BAR = 33006, ID_PLACE_BAR = 33007,
                      ID_MODIFY_BAR = 33008;
inline constexpr UINT ID_GLOBAL_BAR_TOGGLE = 23301, ID_ADD_BAR_TOGGLE = 23302, ID_PLACE_BAR_TOGGLE = 23303,
                      ID_TEXT_BAR_TOGGLE = 23304, ID_MODIFY_BAR_TOGGLE = 23305;
// The styles the frame makes them with (shown afterwards by the frame).
inline constexpr DWORD kTopBarStyle = WS_CHILD | CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
inline constexpr DWORD kLeftBarStyle = WS_CHILD | CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT;
inline constexpr DWORD kRightBarStyle = WS_CHILD | CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT;

class CGlobalToolBar : public CMainToolBar {
public:
    static constexpr UINT kBitmap = 330, kTitle = 124;
    CGlobalToolBar() : CMainToolBar(ID_GLOBAL_BAR, ID_GLOBAL_BAR_TOGGLE, kBitmap) {}
    ~CGlobalToolBar() override;
    using CWnd::Create;
    BOOL Create(CWnd* parent, DWORD style = kTopBarStyle);
    const UINT* GetButtonList() const override;
    BOOL GetTitle(CString& text) const override { return TitleFromString(kTitle, text); }
    static const UINT kLayout[];

    // Open, help and new, the picture buttons.
    CBarImageButton m_buttons[3];

protected:
    BOOL FindSlot(UINT id, Slot* slot) override;
};

class CAddToolBar : public CMainToolBar {
public:
    static constexpr UINT kBitmap = 332, kTitle = 126;
    CAddToolBar() : CMainToolBar(ID_ADD_BAR, ID_ADD_BAR_TOGGLE, kBitmap) {}
    ~CAddToolBar() override;
    using CWnd::Create;
    BOOL Create(CWnd* parent, DWORD style = kLeftBarStyle);
    const UINT* GetButtonList() const override;
    BOOL GetTitle(CString& text) const override { return TitleFromString(kTitle, text); }
    static const UINT kLayout[];

    // Pictures, headlines and verses.
    CBarImageButton m_buttons[3];

protected:
    BOOL FindSlot(UINT id, Slot* slot) override;
};

class CPlaceToolBar : public CMainToolBar {
public:
    static constexpr UINT kBitmap = 333, kTitle = 128;
    CPlaceToolBar() : CMainToolBar(ID_PLACE_BAR, ID_PLACE_BAR_TOGGLE, kBitmap) {}
    ~CPlaceToolBar() override;
    using CWnd::Create;
    BOOL Create(CWnd* parent, DWORD style = kRightBarStyle);
    const UINT* GetButtonList() const override;
    BOOL GetTitle(CString& text) const override { return TitleFromString(kTitle, text); }
    static const UINT kLayout[];
};

class CModifyToolBar : public CMainToolBar {
public:
    static constexpr UINT kBitmap = 334, kTitle = 127;
    CModifyToolBar() : CMainToolBar(ID_MODIFY_BAR, ID_MODIFY_BAR_TOGGLE, kBitmap) {}
    ~CModifyToolBar() override;
    using CWnd::Create;
    BOOL Create(CWnd* parent, DWORD style = kLeftBarStyle);
    const UINT* GetButtonList() const override;
    BOOL GetTitle(CString& text) const override { return TitleFromString(kTitle, text); }
    static const UINT kLayout[];

    // Cropping, the picture button.
    CBarImageButton m_crop;

protected:
    BOOL FindSlot(UINT id, Slot* slot) override;
};
