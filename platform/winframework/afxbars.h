// Control bars: windows along a frame's edge that take their part of the frame in the
// frame's layout (WM_SIZEPARENT, in creation order) and update their items at idle
// through CCmdUI (WM_IDLEUPDATECMDUI). The tool bar shows buttons from one bitmap strip
// and sends their commands to its owner; the status bar shows text panes.
#pragma once

#include "platform/resources/bundle.h"
#include "platform/winframework/afxwin.h"

#include <cstdint>
#include <vector>

inline constexpr DWORD CBRS_BORDER_LEFT = 0x0100, CBRS_BORDER_TOP = 0x0200, CBRS_BORDER_RIGHT = 0x0400,
                       CBRS_BORDER_BOTTOM = 0x0800, CBRS_ALIGN_LEFT = 0x1000, CBRS_ALIGN_TOP = 0x2000,
                       CBRS_ALIGN_RIGHT = 0x4000, CBRS_ALIGN_BOTTOM = 0x8000, CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM,
                       CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;
inline constexpr UINT TBBS_BUTTON = 0x00, TBBS_SEPARATOR = 0x01, TBBS_CHECKBOX = 0x02, TBBS_PRESSED = 0x0100,
                      TBBS_DISABLED = 0x0400, TBBS_CHECKED = 0x0800, TBBS_INDETERMINATE = 0x1000;
inline constexpr UINT SBPS_NORMAL = 0x0000, SBPS_NOBORDERS = 0x0100, SBPS_POPOUT = 0x0200,
                      SBPS_DISABLED = 0x0400, SBPS_STRETCH = 0x0800;

class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    // The height (or width, for bars on the left or right) the bar takes.
    virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) = 0;
    // Updates the items from the target's update handlers.
    virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL bDisableIfNoHndler) = 0;
    virtual void DoPaint(CDC* dc);
    DWORD GetBarStyle() const { return m_dwStyle; }
    void SetBarStyle(DWORD style) { m_dwStyle = style; }
    int GetCount() const { return static_cast<int>(m_nCount); }

    // Deletes the object when its window goes (bars made with new and left to the frame).
    BOOL m_bAutoDelete = FALSE;
    void PostNcDestroy() override
    {
        if (m_bAutoDelete)
            delete this;
    }

    int m_cxLeftBorder = 6, m_cxRightBorder = 6, m_cyTopBorder = 1, m_cyBottomBorder = 1;

protected:
    BOOL CreateBar(CWnd* parent, DWORD style, UINT id);
    LRESULT OnSizeParent(WPARAM, LPARAM);
    LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    // New system colours: the bar is drawn again in them.
    void OnSysColorChange();
    // Commands of the bar's children (and its own) go to the frame that owns it.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    DWORD m_dwStyle = 0;
    UINT m_nCount = 0;

    DECLARE_MESSAGE_MAP()
};

class CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
public:
    using CControlBar::Create;
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
    // The strip of button images, side by side at the image size (the bar owns it).
    void SetBitmap(HBITMAP strip);
    // The strip from the resource library's bitmap. Its black, dark grey, light grey and
    // white become the button colours of the moment (text, shadow, face, highlight), so
    // the images sit on the face as the buttons are drawn, and they are mapped again when
    // the system colours change. FALSE (the old strip kept) when the bitmap is missing or
    // damaged.
    BOOL LoadBitmap(LPCSTR name);
    BOOL LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCE(static_cast<WORD>(id))); }
    void SetSizes(SIZE button, SIZE image);
    // ids[i] == ID_SEPARATOR makes a gap; other buttons take the strip's images in order.
    BOOL SetButtons(const UINT* ids, int count);
    int CommandToIndex(UINT id) const;
    UINT GetItemID(int index) const;
    // A bar of its own layout (vertical bars) replaces the item rectangles and the hit test;
    // the framework's painting, hit test and updates go through them.
    virtual void GetItemRect(int index, RECT* rect) const;
    // An index the bar lacks sets nothing, and answers id 0, style 0 and image 0.
    void SetButtonInfo(int index, UINT id, UINT style, int image);
    void GetButtonInfo(int index, UINT& id, UINT& style, int& image) const;
    UINT GetButtonStyle(int index) const;
    void SetButtonStyle(int index, UINT style);
    // The index of the button under the client point, or -1.
    virtual int HitTest(POINT point) const;

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL bDisableIfNoHndler) override;
    // The buttons' states from any target's update handlers: a bar in a dialog page asks the
    // page, which is no frame.
    void UpdateButtonStates(CCmdTarget* target, BOOL bDisableIfNoHndler);
    // Paints the bar, then each button through the three steps below.
    void DoPaint(CDC* dc) override;
    ~CToolBar() override;

    // What the drawing of one paint pass keeps between its buttons.
    struct DrawState {
        HDC images;      // the strip, selected into a context of the target's kind
        HGDIOBJ oldImages;
    };
    // Once before the buttons: the strip's context. FALSE draws the faces without images.
    virtual BOOL PrepareDrawButton(CDC* dc, DrawState& ds);
    // One button whose rectangle's top-left corner is (x, y), showing image `image` of the
    // strip in the look of `style` (pressed, checked, disabled, indeterminate).
    virtual BOOL DrawButton(CDC* dc, int x, int y, int image, UINT style);
    // Once after the buttons: what PrepareDrawButton made goes.
    virtual void EndDrawButton(DrawState& ds);

protected:
    void OnLButtonDown(UINT, CPoint point);
    // A quick second click is one more press.
    void OnLButtonDblClk(UINT flags, CPoint point) { OnLButtonDown(flags, point); }
    void OnLButtonUp(UINT, CPoint point);
    LRESULT OnHelpHitTest(WPARAM, LPARAM lParam);
    // A strip from the resources takes the new button colours.
    void OnSysColorChange();
    // The strip of the packed DIB with its greys, black and white as the button colours.
    static HBITMAP MapImages(const std::vector<uint8_t>& dib);

    struct Item {
        UINT id = 0;
        UINT style = 0;
        int image = 0;
        int width = 0;  // separators
    };
    std::vector<Item> m_items;
    SIZE m_sizeButton{24, 22};
    SIZE m_sizeImage{16, 15};
    HBITMAP m_hbmImageWell;
    std::vector<uint8_t> m_dibImages;  // the packed DIB of a strip from the resources
    HDC m_hdcImages;  // during a paint pass
    int m_iButtonCapture = -1;

    DECLARE_MESSAGE_MAP()
};

class CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)
public:
    using CControlBar::Create;
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
    // One pane for each id; ID_SEPARATOR is the stretching message pane. An indicator
    // pane is as wide as its string (the id's string in the resources).
    // A pane index the bar lacks sets nothing and answers an empty pane.
    BOOL SetIndicators(const UINT* ids, int count);
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    BOOL SetPaneText(int index, LPCSTR text, BOOL bUpdate = TRUE);
    CString GetPaneText(int index) const;
    int CommandToIndex(UINT id) const;
    UINT GetItemID(int index) const;
    void GetItemRect(int index, RECT* rect) const;

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL bDisableIfNoHndler) override;
    void DoPaint(CDC* dc) override;

protected:
    LRESULT OnSetText(WPARAM, LPARAM lParam);
    void OnLButtonDown(UINT, CPoint point);
    void OnSize(UINT type, int cx, int cy);
    void Layout();

    struct Pane {
        UINT id = 0;
        UINT style = 0;
        int cxText = 0;
        CString text;
        RECT rect{0, 0, 0, 0};
    };
    std::vector<Pane> m_panes;
    HFONT m_hFont;

    DECLARE_MESSAGE_MAP()
};

// A bar made from a dialog template: its controls are updated at idle through CCmdUI
// (enabled exactly when the frame's command chain handles their ids) and their commands
// go to the frame.
class CDialogBar : public CControlBar {
    DECLARE_DYNAMIC(CDialogBar)
public:
    using CControlBar::Create;
    BOOL Create(CWnd* parent, UINT templateId, DWORD style, UINT id);
    // From a template made in memory (the framework's own bars).
    BOOL CreateIndirect(CWnd* parent, orv::res::DialogTemplate t, DWORD style, UINT id);
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL bDisableIfNoHndler) override;

protected:
    SIZE m_sizeDefault{0, 0};

    DECLARE_MESSAGE_MAP()
};
