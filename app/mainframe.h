// The program's main frame: the frame of the project windows with the status bar, the end
// of a start-up the shell's conversation or a timer deferred, the application palette, idle
// work while menus and dialogs are up, the bars that follow the project windows, and the
// commands that belong to no project.
#pragma once

#include "controls/bars/formatfontbar.h"
#include "controls/bars/mainbars.h"
#include "controls/bars/mdiframeex.h"
#include "controls/status/statusgadgets.h"
#include "controls/status/statuspane.h"

class COrvDoc;

class CMainFrame : public CMDIFrameWndEx {
    DECLARE_DYNAMIC(CMainFrame)
public:
    // The window property a later start of the program finds the running one by.
    static constexpr const char* kMainWindowProperty = "CorvelliantMainWindow";
    static constexpr const char* kAddOnMainWindowProperty = "CorvelliantMainWindowAddOn";
    static constexpr const char* kStayDisabledProperty = "StayDisabled";
    static constexpr UINT kDeferralTimer = 4321;
    static constexpr UINT kDeferralMs = 5000;
    // The bars, in the order of the [Bars] flags.
    enum Bar { StatusBar, GlobalBar, TextBar, AddBar, PlaceBar, ModifyBar, kBars };

    CMainFrame();
    ~CMainFrame() override;

    // The second step of the frame's creation: palette, title, the five tool bars, the
    // gadgets and the status pane, clipboard viewer. FALSE as soon as a bar cannot be made.
    BOOL FinishCreate();
    // Start-up waits for the shell's conversation or the timer.
    BOOL StartDeferral();
    BOOL IsDeferring() const { return m_deferring; }
    void BeginModalStayDisabled(BOOL flag);
    void EndModalStayDisabled(BOOL flag);
    // The title from string 2.
    void ResetTitle();
    // Every bar whose flag says so, shown or hidden.
    void ShowBars(int command);
    BOOL IsPreviewing() const { return m_previewing; }
    // Takes the command out of the frame's menu, and a popup that is left empty with it.
    void RemoveCommand(UINT id);
    // A first-use tip of the topic (0 to 10) on the colour, unless the user's [Welcome]
    // Flags say it was seen; nothing in add-on mode.
    void ShowWelcomeTip(int topic, COLORREF colour);

    void OnSetPreviewMode(BOOL bPreview, CPrintPreviewState* state) override;
    CWnd* GetMessageBar() override;

    // The registered message the cartoon maker ends with (0 until the first frame is made).
    static UINT s_cartoonMakerEnd;
    // The bars' visibility, read at start-up from [Bars].
    static INT16 s_showBars[kBars];

    // The bars, for the views that serve them and for tests.
    CGlobalToolBar& GetGlobalBar() { return m_globalBar; }
    CFormatFontBar& GetTextBar() { return m_textBar; }
    CAddToolBar& GetAddBar() { return m_addBar; }
    CModifyToolBar& GetModifyBar() { return m_modifyBar; }
    CPlaceToolBar& GetPlaceBar() { return m_placeBar; }
    CPageGadget& GetPageGadget() { return m_pageGadget; }
    CZoomGadget& GetZoomGadget() { return m_zoomGadget; }
    CStatusPane& GetStatusPane() { return m_statusBar; }
    // The bar of a [Bars] flag (the status bar's too); its window id is the command that
    // shows or hides it.
    CControlBar* GetBar(Bar bar);

protected:
    int OnCreate(CREATESTRUCT* cs);
    void OnDestroy();
    void OnTimer(UINT id);
    void OnSysColorChange();
    int OnMouseActivate(CWnd* top, UINT hit, UINT message);
    LRESULT OnDDEInitiateDeferred(WPARAM wParam, LPARAM lParam);
    LRESULT OnDDETerminateDeferred(WPARAM wParam, LPARAM lParam);
    LRESULT OnDocumentActivation(WPARAM wParam, LPARAM lParam);
    LRESULT OnEnterIdle(WPARAM wParam, LPARAM lParam);
    LRESULT OnQueryNewPalette(WPARAM wParam, LPARAM lParam);
    LRESULT OnPaletteChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnFontChange(WPARAM wParam, LPARAM lParam);
    // A bar's command (its window id, or the second command of a tool bar): the bar flips
    // and its [Bars] key keeps the state.
    BOOL OnBarToggle(UINT id);
    void OnUpdateBarToggle(CCmdUI* ui);
    void OnOpenProject();
    void OnQuitPrompt();
    void OnShowStartupLog();
    // The preferences sheet, on its first page.
    void OnPreferences();
    // The scanning commands.
    void OnScanPicture();
    void OnSelectScanner();
    void OnUpdateScanning(CCmdUI* ui);
    // File > Send This Card on the card projects' menus: the active card goes.
    void OnSendCard();
    // File > Print Art Catalog.
    void OnArtCatalog();
    void OnUpdateSendCard(CCmdUI* ui);
    // The Text bar's face or size box lost the focus: its text goes to the text being edited.
    void OnFaceBoxDone();
    void OnSizeBoxDone();
    void TextBarBoxDone(UINT id, CWnd& box);
    COrvDoc* ActiveCard();
    LRESULT OnWelcomeTip(WPARAM topic, LPARAM colour);
    // The outside cartoon maker ended: the wait for it ends and the frame comes back.
    LRESULT OnCartoonMakerEnd(WPARAM, LPARAM);
    // Realises the application palette in the frame; the number of colours that changed.
    UINT RealizeAppPalette();
    // Finishes the deferred start-up once; a failure ends the program.
    void FinishDeferredStart(BOOL fromTimer);

    // The font list grew or was built again: the Text bar's face box follows.
    void RefillFaceBox();

    CGlobalToolBar m_globalBar;
    CFormatFontBar m_textBar;
    CAddToolBar m_addBar;
    CModifyToolBar m_modifyBar;
    CPlaceToolBar m_placeBar;
    CSeparatorGadget m_separatorGadget;
    CPageGadget m_pageGadget;
    CZoomGadget m_zoomGadget;
    CStatusPane m_statusBar;
    BOOL m_deferring = FALSE;
    BOOL m_previewing = FALSE;
    BOOL m_statusCreated = FALSE;

    DECLARE_MESSAGE_MAP()
};

// Menu and command ids of the main frame beyond the framework's.
inline constexpr UINT ID_OPEN_PROJECT = 0x8093;
inline constexpr UINT ID_PREFERENCES = 0x80D1, ID_PREFERENCES_BUTTON = 0x8098;
inline constexpr UINT ID_SHOW_STARTUP_LOG = 0x80E6;
inline constexpr UINT ID_QUIT_PROMPT = 126;
inline constexpr UINT ID_SEND_CARD = 142;
