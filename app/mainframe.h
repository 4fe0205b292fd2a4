// The program's main frame: the frame of the project windows with the status bar, the end
// of a start-up the shell's conversation or a timer deferred, the application palette, idle
// work while menus and dialogs are up, the bars that follow the project windows, and the
// commands that belong to no project.
#pragma once

#include "platform/winframework/afxbars.h"
#include "platform/winframework/afxmdi.h"

class CMainFrame : public CMDIFrameWnd {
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

    // The second step of the frame's creation: palette, title, bars, clipboard viewer. FALSE
    // when a bar cannot be made.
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

    // The bars' visibility, read at start-up from [Bars].
    static INT16 s_showBars[kBars];

protected:
    int OnCreate(CREATESTRUCT* cs);
    void OnDestroy();
    void OnTimer(UINT id);
    void OnSysColorChange();
    LRESULT OnDDEInitiateDeferred(WPARAM wParam, LPARAM lParam);
    LRESULT OnDDETerminateDeferred(WPARAM wParam, LPARAM lParam);
    LRESULT OnDocumentActivation(WPARAM wParam, LPARAM lParam);
    LRESULT OnEnterIdle(WPARAM wParam, LPARAM lParam);
    LRESULT OnQueryNewPalette(WPARAM wParam, LPARAM lParam);
    LRESULT OnPaletteChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnFontChange(WPARAM wParam, LPARAM lParam);
    // The status bar's command: the bar flips and [Bars] ShowStatus keeps its state.
    BOOL OnBarToggle(UINT id);
    void OnUpdateBarToggle(CCmdUI* ui);
    void OnOpenProject();
    void OnQuitPrompt();
    void OnShowStartupLog();
    // The preferences sheet, on its first page.
    void OnPreferences();
    LRESULT OnWelcomeTip(WPARAM topic, LPARAM colour);
    // Realises the application palette in the frame; the number of colours that changed.
    UINT RealizeAppPalette();
    // Finishes the deferred start-up once; a failure ends the program.
    void FinishDeferredStart(BOOL fromTimer);

    CStatusBar m_statusBar;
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
