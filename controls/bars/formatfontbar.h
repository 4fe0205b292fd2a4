// The Text bar: the main window's tool bar of type faces, sizes and text formatting, with a
// face-name box (the usable faces of the global font list, in its order) and a point-size
// box. The boxes' notifications reach the frame and from there the active view, which
// applies a face or size when its box loses the focus (Enter gives the focus back) and
// shows the face and size of the text being edited through the boxes' update handlers.
#pragma once

#include "controls/bars/mainbars.h"
#include "controls/lists/entrycombobox.h"

inline constexpr UINT IDC_FACE_NAME_BOX = 268, IDC_POINT_SIZE_BOX = 269, IDC_ROTATION_BOX = 192;

class CFormatFontBar : public CMainToolBar {
public:
    static constexpr UINT kBitmap = 331, kTitle = 125;
    static constexpr int kFaceTextLimit = 100, kSizeTextLimit = 4;
    // The point sizes the size box offers.
    static const char* const kSizes[11];

    CFormatFontBar() : CMainToolBar(ID_TEXT_BAR, ID_TEXT_BAR_TOGGLE, kBitmap) {}
    ~CFormatFontBar() override;
    using CWnd::Create;
    BOOL Create(CWnd* parent, DWORD style = kTopBarStyle);
    const UINT* GetButtonList() const override;
    BOOL GetTitle(CString& text) const override { return TitleFromString(kTitle, text); }
    static const UINT kLayout[];

    // Every face of the global font list that is usable, in the list's order, each with its
    // place in the whole list as its item data. The frame calls it again whenever the font
    // list was built again or grew.
    void FillFontList();
    void FillSizeList();
    // Whether the keyboard focus is in the edit field of either box (the view and the frame
    // then leave keys and the focus alone).
    BOOL HasFocus() const;
    WORD GetUnit() const { return m_unit; }

    CEntryComboBox m_faceBox;
    CEntryComboBox m_sizeBox;

protected:
    BOOL FindSlot(UINT id, Slot* slot) override;
    void GetOwnControls(CWnd** controls, int* count) override;

    CFont m_boxFont;
    WORD m_unit = 8;
};

// What the face and size boxes of the bars share: filling them, and the box of a window's
// edit field.
void FillFaceBox(CComboBox& box);
void FillListBox(CComboBox& box, const char* const* texts, int count);
BOOL IsFocusInBox(const CEntryComboBox& box);
