// The base of the main window's tool bars and of the font bar: a bubble-help tool bar with a
// small title at its start, buttons named by two lists (the order of the images in the bar's
// strip, and the order of the bar's items), slots where the bar's own controls sit (picture
// buttons, combo boxes), and a layout down the side for bars docked at the left or right
// edge. Items overlap by one pixel, separators too, so neighbours share their edge.
#pragma once

#include "controls/bars/toolbarex.h"
#include "controls/buttons/imagebutton.h"

// The caption window of a bar: its text in the shared small font (or its parent's), drawn
// by the low four bits of its static style.
class CBarTitle : public CWnd {
public:
    CFont* m_pFont = nullptr;  // not owned; none: the parent's font

protected:
    void OnPaint();
    LRESULT OnSetText(WPARAM, LPARAM);

    DECLARE_MESSAGE_MAP()
};

// A picture button sitting in a bar: its bitmap is a grid of three columns by two rows of
// equal frames, and it shows one frame of the second row (normal, pressed or disabled)
// without a face or edges of its own.
class CBarImageButton : public CImageButton {
protected:
    void OnPaint();

    DECLARE_MESSAGE_MAP()
};

class CMainToolBar : public CToolBarEx {
    DECLARE_DYNAMIC(CMainToolBar)
public:
    // Layout codes beside the command ids.
    static constexpr UINT kSeparator = 0;          // the framework's default separator
    static constexpr UINT kHalfSeparator = 0xFFFB;  // half a button high, and 2
    static constexpr UINT kNoSeparator = 0xFFFC;    // a separator 0 wide
    static constexpr UINT kTitleItem = 0xFFFE;      // the first item, where the title sits
    static constexpr UINT kEndOfList = 0xFFFF;
    static constexpr int kDefaultSeparatorWidth = 8;  // the framework's gap of 6, and 2
    static constexpr UINT kTitleId = 0xFFFF;

    CMainToolBar(UINT barId, UINT alternativeId, UINT bitmapId);
    ~CMainToolBar() override;

    // The image list: command ids in the order of the images in the bar's bitmap, ended by
    // kEndOfList.
    virtual const UINT* GetButtonList() const = 0;
    // The title text; FALSE for a bar without one (the base). A bar whose title string is
    // missing answers TRUE with an empty text, and gets an empty title window.
    virtual BOOL GetTitle(CString& text) const;
    // A title from the program's cache of resource strings (empty when it is missing).
    static BOOL TitleFromString(UINT id, CString& text);

    // Borders of 4, the framework's bar with the bar's id, its strip, buttons 7 larger than
    // the images and the title window. FALSE when the bar or its strip cannot be made.
    using CWnd::Create;
    BOOL Create(CWnd* parent, DWORD style);
    // Stores both; the bar's fixed height (across) or width (down the side) follows.
    void SetSizes(SIZE button, SIZE image);
    // A picture button of the bar, hidden until a layout places it; FALSE when its window
    // cannot be made or its bitmap cannot be read (bitmap 0: no picture, TRUE).
    BOOL CreateImageButton(UINT id, UINT bitmapId, CBarImageButton& button);

    // The items of a list of layout codes (ended by kEndOfList), after the title's two
    // items: buttons, separators and slots for the bar's own controls. Answers the bar's
    // update of its buttons' states.
    BOOL SetLayout(const UINT* list);

    void GetItemRect(int index, RECT* rect) const override;
    int HitTest(POINT point) const override;
    void DoPaint(CDC* dc) override;
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    // The buttons, then the bar's controls (enabled by their handlers, or, with
    // bDisableIfNoHndler, when a command handler exists).
    void OnUpdateCmdUI(CFrameWnd* target, BOOL bDisableIfNoHndler) override;
    // The same from any target: a bar in a dialog page is updated by the page.
    void UpdateButtons(CCmdTarget* target, BOOL bDisableIfNoHndler = TRUE);

    // The rectangle less the border lines and the borders.
    RECT Inset(RECT r) const;
    BOOL IsVertical() const { return (m_dwStyle & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)) != 0; }
    // The image of a command: its place in the image list (the first), 0 when absent.
    int ImageOf(UINT id) const;
    // The item of a command's button, -1 when the bar has no such button.
    int ButtonIndexOf(UINT id) const;
    // The state bits of a command's button (TBBS_CHECKED, TBBS_DISABLED, ...); 0 for a
    // command the bar has no button for.
    UINT GetButtonState(UINT id) const;

    UINT GetBarId() const { return m_barId; }
    UINT GetAlternativeId() const { return m_alternativeId; }
    SIZE GetButtonSize() const { return m_sizeButton; }
    CBarTitle& GetTitleWindow() { return m_title; }
    // The shared small font of the titles (Arial, 9 pixels), made on first use.
    static CFont* GetTitleFont();
    static void FreeTitleFont();

    // One of the bar's own controls that a layout code names: its window and its slot's
    // width (0: as wide as a button, the control placed on the item; otherwise a combo box
    // standing in a separator of that width).
    struct Slot {
        CWnd* control = nullptr;
        int width = 0;
    };

protected:
    // The slot of a layout code; FALSE when the code names none of the bar's controls.
    virtual BOOL FindSlot(UINT id, Slot* slot);
    // The bar's own controls (hidden and parked when a layout leaves them out).
    virtual void GetOwnControls(CWnd** controls, int* count);
    // Lays out `count` codes; with the title first its two items.
    BOOL LayoutItems(const UINT* codes, int count, BOOL title);
    // A picture button for each (id, bitmap) pair, in order; failures are left out.
    void CreateImageButtons(const UINT (*pairs)[2], int count, CBarImageButton* buttons);
    // The combo-box font of the Text bar and the font bar: the system font where double-byte
    // characters are on, else bold 10-pixel "MS Sans Serif"; the width unit from it.
    static void MakeBoxFont(CFont& font, WORD& unit);
    LRESULT OnHelpHitTest(WPARAM, LPARAM lParam);

    UINT m_barId;
    UINT m_alternativeId;
    UINT m_bitmapId;
    WORD m_imageWidth = 24;
    WORD m_imageHeight = 23;
    CBarTitle m_title;

    DECLARE_MESSAGE_MAP()
};
