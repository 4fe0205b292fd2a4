// Threads: one thread only, the message loop's.
// The base of the program's guided dialogs: a band of the creator's colour around the area
// that holds the controls, a thin black line around that area, optionally one of five small
// pictures at its right, and a row of four buttons (Back, Next / Finish / OK, Cancel, Help)
// that the dialog creates at its bottom and then shows, hides, enables and relabels with one
// set of flags. It realises the application palette, lets the user drag a captionless dialog
// by its band while it runs modally, and clicks when a control is pressed while the user has
// sound effects on.
#pragma once

#include "winkit/basedialog.h"

// The click sounds of the guided dialogs: whether the user has sound effects on, and the
// player of the program's table of click sounds. The application installs them; without
// them no dialog clicks.
class CClickSounds {
public:
    virtual ~CClickSounds() = default;
    virtual BOOL SoundEffectsOn() const = 0;
    // The sound of the pair (id, code); the default click when no entry matches and
    // useDefault is set.
    virtual void PlayButtonSound(DWORD id, UINT code, BOOL useDefault) = 0;
};
void SetClickSounds(CClickSounds* sounds);
CClickSounds* GetClickSounds();

class CBackdropDialog : public CBaseDialog {
public:
    // The buttons' ids; Back is handled by the derived dialog, which usually ends with it.
    static constexpr UINT IDC_BACK = 482;
    static constexpr UINT kBackdropPictures = 355;  // bitmap of five pictures side by side
    static constexpr UINT kClickCode = 154;
    static constexpr COLORREF kNoBackdrop = 0xFFFFFFFF;

    // The flags of SetWizardButtons.
    static constexpr WORD WIZ_BACK = 0x01;     // Back enabled
    static constexpr WORD WIZ_NEXT = 0x02;     // second button enabled, "&Next >"
    static constexpr WORD WIZ_FINISH = 0x04;   // second button enabled, "Finish"
    static constexpr WORD WIZ_OK = 0x08;       // Back hidden; second button enabled, "OK"
    static constexpr WORD WIZ_CANCEL = 0x10;   // Cancel enabled
    static constexpr WORD WIZ_HELP = 0x20;     // Help enabled
    static constexpr WORD WIZ_OK_ONLY = 0x40;  // Back, Cancel and Help hidden; "OK"

    // background: a palette-relative colour, or kNoBackdrop for none.
    CBackdropDialog(UINT id, CWnd* parent, COLORREF background, BOOL picture);
    ~CBackdropDialog() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // The row of buttons, centred 12 pixels above the bottom; each 50 by 14 dialog units,
    // narrower when four of them and three 2-pixel gaps would not fit.
    void CreateWizardButtons();
    // Applies the flags to every button that exists.
    void SetWizardButtons(WORD flags);
    // DoModal with dragging by the band allowed meanwhile.
    virtual int RunModal();
    // The band, its line and the picture; derived dialogs that erase their background
    // themselves call it. Answers 1.
    BOOL PaintBackdrop(CDC* dc);
    // The area that holds the controls (client coordinates), recomputed when it is empty or
    // the client rectangle changed: the visible controls' union, each control widened by 4
    // pixels, reaching at least to 8 pixels from each edge; with equalMargins the client
    // rectangle made smaller on every side by the smallest of the four margins.
    void GetFrameRect(RECT* out, BOOL equalMargins);

    WORD GetStyleIndex() const { return m_styleIndex; }
    // The next dialog made shows the first picture again, as the first of a run does.
    static void RestartPictureTurns();
    BOOL IsInModal() const { return m_inModal; }
    CWnd& GetButton(int index) { return m_buttons[index]; }

protected:
    BOOL OnEraseBkgnd(CDC* dc);
    LRESULT OnQueryNewPalette(WPARAM, LPARAM);
    LRESULT OnPaletteChanged(WPARAM changer, LPARAM);
    UINT OnNcHitTest(CPoint point);
    void OnParentNotify(UINT message, LPARAM lParam);
    // Selects and realises the application palette in a window context; the colours changed.
    UINT RealizeAppPalette();
    void DrawPicture(CDC* dc, const RECT& client);

    COLORREF m_background;
    CBrush m_brush;
    RECT m_frame{};
    RECT m_frameClient{};
    CWnd m_buttons[4];  // Back, Next, Cancel, Help
    WORD m_picture;
    WORD m_inModal = 0;
    WORD m_styleIndex;

    DECLARE_MESSAGE_MAP()
};
