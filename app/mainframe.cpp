#include "app/mainframe.h"

#include "app/appdialogs.h"
#include "app/core/appprofile.h"
#include "app/core/producttexts.h"
#include "app/core/resourcestring.h"
#include "app/core/windowplacement.h"
#include "app/docframe.h"
#include "app/newproject/projecttypedialog.h"
#include "app/orvapp.h"
#include "platform/kernel/debugtrace.h"
#include "text/fonts/fontlist.h"
#include "text/fonts/fontserver.h"
#include "view/palette/apppalette.h"
#include "winkit/timinglogdialog.h"

namespace {

constexpr UINT IDS_MAIN_TITLE = 2;
// The [Bars] keys, in the order of the bars.
constexpr const char* kBarKeys[CMainFrame::kBars] = {"ShowStatus", "ShowGlobal", "ShowText",
                                                    "ShowAdd",    "ShowPlace",  "ShowModify"};

}  // namespace

INT16 CMainFrame::s_showBars[kBars] = {1, 1, 1, 1, 1, 1};

IMPLEMENT_DYNAMIC(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_WM_SYSCOLORCHANGE()
ON_MESSAGE(WM_DDE_INITIATE, OnDDEInitiateDeferred)
ON_MESSAGE(WM_DDE_TERMINATE, OnDDETerminateDeferred)
ON_MESSAGE(WM_DOCUMENT_ACTIVATION, OnDocumentActivation)
ON_MESSAGE(WM_ENTERIDLE, OnEnterIdle)
ON_MESSAGE(WM_QUERYNEWPALETTE, OnQueryNewPalette)
ON_MESSAGE(WM_PALETTECHANGED, OnPaletteChanged)
ON_MESSAGE(WM_FONTCHANGE, OnFontChange)
ON_COMMAND_EX(AFX_IDW_STATUS_BAR, OnBarToggle)
ON_UPDATE_COMMAND_UI(AFX_IDW_STATUS_BAR, OnUpdateBarToggle)
ON_COMMAND(ID_OPEN_PROJECT, OnOpenProject)
ON_COMMAND(ID_QUIT_PROMPT, OnQuitPrompt)
ON_COMMAND(ID_SHOW_STARTUP_LOG, OnShowStartupLog)
ON_COMMAND(ID_PREFERENCES, OnPreferences)
ON_COMMAND(ID_PREFERENCES_BUTTON, OnPreferences)
ON_MESSAGE(WM_ORV_FIRSTUSETIP, OnWelcomeTip)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() = default;

int CMainFrame::OnCreate(CREATESTRUCT* cs)
{
    if (CMDIFrameWnd::OnCreate(cs) == -1)
        return -1;
    ::SetProp(m_hWnd, IsAddOnMode() ? kAddOnMainWindowProperty : kMainWindowProperty, HANDLE(1));
    return 0;
}

void CMainFrame::OnDestroy()
{
    SaveWindowPlacement(GetAppProfile().User(), m_hWnd, "Frame");
    ::RemoveProp(m_hWnd, IsAddOnMode() ? kAddOnMainWindowProperty : kMainWindowProperty);
    CMDIFrameWnd::OnDestroy();
    FreeAppPalette();
}

BOOL CMainFrame::FinishCreate()
{
    InitAppPalette();
    ResetTitle();
    COrvApp* app = GetOrvApp();
    // The program's tool bars and the status-bar gadgets come with the controls that make
    // them; until then the status bar is the framework's, with its message pane.
    if (app)
        app->SkipStep("CreateToolBars", kNotBuiltToolBars);
    if (!m_statusBar.Create(this)) {
        m_statusCreated = FALSE;
        return FALSE;
    }
    static const UINT kPanes[] = {ID_SEPARATOR};
    m_statusBar.SetIndicators(kPanes, 1);
    m_statusCreated = TRUE;
    // Hidden until a project window is active (the bars follow the project windows).
    m_statusBar.ShowWindow(SW_HIDE);
    RecalcLayout();
    if (app)
        app->SkipStep("SetClipboardViewer", kNotBuiltClipboard);
    return TRUE;
}

void CMainFrame::RemoveCommand(UINT id)
{
    HMENU bar = m_hMenuDefault ? m_hMenuDefault : ::GetMenu(m_hWnd);
    for (int i = 0, n = ::GetMenuItemCount(bar); i < n; ++i) {
        HMENU popup = ::GetSubMenu(bar, i);
        if (!popup || !::DeleteMenu(popup, id, MF_BYCOMMAND))
            continue;
        if (::GetMenuItemCount(popup) == 0)
            ::DeleteMenu(bar, static_cast<UINT>(i), MF_BYPOSITION);
        break;
    }
    if (::GetMenu(m_hWnd) == bar)
        ::DrawMenuBar(m_hWnd);
}

void CMainFrame::ResetTitle()
{
    CString title;
    m_strTitle = LoadResourceString(IDS_MAIN_TITLE, title);
    OnUpdateFrameTitle(TRUE);
}

void CMainFrame::ShowBars(int command)
{
    if (m_statusCreated && s_showBars[StatusBar])
        m_statusBar.ShowWindow(command);
    RecalcLayout();
}

BOOL CMainFrame::StartDeferral()
{
    SetTimer(kDeferralTimer, kDeferralMs);
    m_deferring = TRUE;
    return TRUE;
}

void CMainFrame::BeginModalStayDisabled(BOOL flag)
{
    if (flag)
        ::SetProp(m_hWnd, kStayDisabledProperty, HANDLE(1));
    BeginModalState();
}

void CMainFrame::EndModalStayDisabled(BOOL flag)
{
    if (flag)
        ::RemoveProp(m_hWnd, kStayDisabledProperty);
    EndModalState();
}

void CMainFrame::FinishDeferredStart(BOOL fromTimer)
{
    COrvApp* app = GetOrvApp();
    if (app && !app->IsStartupFinished() && !app->FinishInitialization(fromTimer))
        ::PostQuitMessage(0);
}

LRESULT CMainFrame::OnDDEInitiateDeferred(WPARAM wParam, LPARAM lParam)
{
    if (m_deferring) {
        m_deferring = FALSE;
        KillTimer(kDeferralTimer);
    }
    return OnDDEInitiate(wParam, lParam);
}

LRESULT CMainFrame::OnDDETerminateDeferred(WPARAM wParam, LPARAM lParam)
{
    LRESULT result = OnDDETerminate(wParam, lParam);
    FinishDeferredStart(FALSE);
    return result;
}

void CMainFrame::OnTimer(UINT id)
{
    if (id != kDeferralTimer) {
        Default();
        return;
    }
    KillTimer(kDeferralTimer);
    if (m_deferring) {
        m_deferring = FALSE;
        FinishDeferredStart(TRUE);
    }
}

LRESULT CMainFrame::OnDocumentActivation(WPARAM wParam, LPARAM)
{
    if (wParam != 1) {
        if (COrvApp* app = GetOrvApp())
            app->SkipStep("ShowHub", kNotBuiltHub);
        ShowBars(SW_HIDE);
    } else {
        ShowBars(SW_SHOW);
    }
    return 0;
}

LRESULT CMainFrame::OnEnterIdle(WPARAM wParam, LPARAM lParam)
{
    Default();
    if (wParam == MSGF_DIALOGBOX && lParam) {
        CWnd* dialog = CWnd::FromHandle(HWND(static_cast<WORD>(lParam)));
        if (dialog && dialog->GetSafeHwnd()) {
            dialog->SendMessage(WM_IDLEUPDATECMDUI, 1);
            dialog->SendMessageToDescendants(WM_IDLEUPDATECMDUI, 1);
        }
    }
    if (CWinApp* app = AfxGetApp()) {
        MSG waiting;
        for (LONG count = 0; !::PeekMessage(&waiting, HWND(), 0, 0, PM_NOREMOVE) && app->OnIdle(count); ++count) {
        }
    }
    return 0;
}

UINT CMainFrame::RealizeAppPalette()
{
    CPalette* palette = GetAppPalette();
    if (!palette)
        return 0;
    HDC dc = ::GetDC(m_hWnd);
    HPALETTE old = ::SelectPalette(dc, HPALETTE(palette->GetSafeHandle()), FALSE);
    UINT changed = ::RealizePalette(dc);
    ::SelectPalette(dc, old, FALSE);
    ::ReleaseDC(m_hWnd, dc);
    if (changed)
        ::RedrawWindow(m_hWnd, nullptr, HRGN(), RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
    return changed;
}

LRESULT CMainFrame::OnQueryNewPalette(WPARAM, LPARAM) { return RealizeAppPalette(); }

LRESULT CMainFrame::OnPaletteChanged(WPARAM wParam, LPARAM)
{
    if (HWND(static_cast<WORD>(wParam)) != m_hWnd)
        RealizeAppPalette();
    return 0;
}

void CMainFrame::OnSysColorChange()
{
    CMDIFrameWnd::OnSysColorChange();
    if (COrvApp* app = GetOrvApp())
        app->GetCtl3d().ColorChange();
}

LRESULT CMainFrame::OnFontChange(WPARAM, LPARAM)
{
    g_fontList.Build();
    FlushFontCaches();
    if (COrvApp* app = GetOrvApp())
        app->RefreshDocumentFonts();
    return Default();
}

BOOL CMainFrame::OnBarToggle(UINT id)
{
    if (!OnBarCheck(id))
        return FALSE;
    s_showBars[StatusBar] = s_showBars[StatusBar] ? 0 : 1;
    GetAppProfile().WriteProfileInt("Bars", kBarKeys[StatusBar], s_showBars[StatusBar]);
    return TRUE;
}

void CMainFrame::OnUpdateBarToggle(CCmdUI* ui) { OnUpdateControlBarMenu(ui); }

void CMainFrame::OnOpenProject()
{
    if (COrvApp* app = GetOrvApp())
        app->PromptAndOpenDocument(0);
}

void CMainFrame::OnQuitPrompt()
{
    if (CQuitPromptDialog(this).DoModal() == IDOK)
        SendMessage(WM_COMMAND, ID_APP_EXIT);
}

void CMainFrame::OnShowStartupLog()
{
    if (COrvApp* app = GetOrvApp())
        ShowTimingLogDialog(app->GetTimingLog(), this);
}

void CMainFrame::OnPreferences()
{
    if (COrvApp* app = GetOrvApp())
        app->RunPreferencesSheet();
}

LRESULT CMainFrame::OnWelcomeTip(WPARAM topic, LPARAM colour)
{
    ShowWelcomeTip(static_cast<int>(topic), static_cast<COLORREF>(colour));
    return 0;
}

void CMainFrame::ShowWelcomeTip(int topic, COLORREF colour)
{
    if (IsAddOnMode())
        return;
    const DWORD bit = topic >= 0 && topic <= 9 ? DWORD(1) << topic : topic == 10 ? 0x800 : 0;
    if (bit == 0)
        return;
    const DWORD flags = GetAppProfile().User().ReadULong("Welcome", "Flags", 0);
    if (!(flags & bit))
        DebugTrace("Skip ShowWelcomeTip %d: %s\r\n", topic, kNotBuiltWelcomeTips);
}

void CMainFrame::OnSetPreviewMode(BOOL bPreview, CPrintPreviewState* state)
{
    m_previewing = bPreview;
    CMDIFrameWnd::OnSetPreviewMode(bPreview, state);
}

CWnd* CMainFrame::GetMessageBar() { return m_statusCreated ? &m_statusBar : nullptr; }
