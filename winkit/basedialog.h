// The base of the program's dialogs: centred when it opens, with the product texts put
// into its caption and controls (those the application installed, winkit/dialogtexts.h);
// every control's first rectangle is kept so that a resized dialog scales its controls and
// font together (keeping the first aspect ratio, always from the first layout); context
// help by control; and the dialog manager told of opening, activation, resizing and
// closing. Dialogs of other bases call the dialog manager from their own handlers.
#pragma once

#include "platform/gdi/font.h"
#include "platform/winframework/afxdlg.h"

#include <map>

class CDataExchange;

namespace DialogManager {
// Centres the dialog over its parent (the screen without one) and applies the product texts.
void DialogOpened(CWnd* dialog, int id);
void DialogActivated(CWnd* dialog, int id, UINT state, CWnd* other, BOOL minimized);
void DialogResized(CWnd* dialog, int id);
void DialogClosed(CWnd* dialog, int id);
}  // namespace DialogManager

class CBaseDialog : public CDialog {
public:
    static constexpr UINT kHelpHitTest = 0x0366;
    static constexpr DWORD kResourceHelpBase = 0x20000;

    explicit CBaseDialog(UINT id, CWnd* parent = nullptr);
    ~CBaseDialog() override;

    BOOL OnInitDialog() override;
    void OnSetFont(CFont* font) override;
    // Scales the controls and the font to a client size of w by h.
    virtual void SetScaledFont(int width, int height);
    void EnableControl(int id, BOOL enable);
    // The help context at a point (client coordinates): the control's id, or 0x20000 +
    // the dialog's id.
    DWORD GetDialogHelpId(POINT point);

    int GetInitialWidth() const { return m_initialWidth; }
    int GetInitialHeight() const { return m_initialHeight; }
    int GetScaledWidth() const { return m_scaledWidth; }
    int GetScaledHeight() const { return m_scaledHeight; }
    HFONT GetScaledFont() const { return m_scaledFont; }

protected:
    void OnSize(UINT type, int cx, int cy);
    void OnActivate(UINT state, CWnd* other, BOOL minimized);
    void OnDestroy();
    LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);

    UINT m_id;
    int m_initialWidth = 0, m_initialHeight = 0;
    int m_scaledWidth = 0, m_scaledHeight = 0;
    std::map<uint16_t, RECT> m_controls;  // by window handle value
    LOGFONT m_logFont{};
    bool m_haveLogFont = false;
    HFONT m_scaledFont{};

    DECLARE_MESSAGE_MAP()
};

// Optional numbers in edit controls: an empty text is no value (has-value 0, nothing
// validated); otherwise the number is exchanged and checked against the bounds.
void DDX_OptionalDouble(CDataExchange* dx, int id, double& value, BOOL& hasValue, double minimum, double maximum);
void SetOptionalDoubleText(CWnd* dialog, int id, double value, int decimals, BOOL hasValue);
void DDX_OptionalInt(CDataExchange* dx, int id, INT16& value, BOOL& hasValue, INT16 minimum, INT16 maximum);
void SetOptionalIntText(CWnd* dialog, int id, INT16 value, BOOL hasValue);
