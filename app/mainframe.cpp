/*
 * Runs the program's main window: it builds the bars, title and palette, finishes a postponed
 * start-up and answers the commands that need no particular project. Creation has two steps,
 * OnCreate for the bare window and then FinishCreate for what sits in it, so handlers that can run
 * in between test for a missing bar. The wish to see a bar lives in s_showBars, apart from whether
 * it is on screen now, which also depends on an active project window. A postponed start-up ends
 * through FinishDeferredStart, reached from the timer or from the end of a DDE conversation.
 */
#include "app/mainframe.h"

#include "app/appdialogs.h"
#include "app/catalogcommand.h"
#include "app/core/appprofile.h"
#include "app/core/producttexts.h"
#include "app/core/resourcestring.h"
#include "app/core/windowplacement.h"
#include "app/docframe.h"
#include "app/newproject/projecttypedialog.h"
#include "app/orvapp.h"
#include "app/document/orvdoc.h"
#include "app/scancommands.h"
#include "app/textformat.h"
#include "app/sendcard/projectcardpanels.h"
#include "app/sendcard/senddialogs.h"
#include "app/core/projecttypes.h"
#include "platform/outside/sendfiles/sendfiles.h"
#include "controls/dialogs/cartoonreturn.h"
#include "platform/kernel/debugtrace.h"
#include "text/fonts/fontlist.h"
#include "text/fonts/fontserver.h"
#include "view/palette/apppalette.h"
#include "view/palettes/palettes.h"
#include "winkit/timinglogdialog.h"

namespace {

constexpr UINT IDS_MAIN_TITLE = 2;
// The [Bars] keys, in the order of the bars.
constexpr const char* kBarKeys[CMainFrame::kBars] = {"ShowStatus", "ShowGlobal", "ShowText",
                                                    "ShowAdd",    "ShowPlace",  "ShowModify"};

}  // namespace

// Indexed by the Bar enum and parallel to kBarKeys, so a new bar needs its place in all three. A 1
// means the user wants the bar, even while it is hidden because no project is open.
INT16 CMainFrame::s_showBars[kBars] = {1, 1, 1, 1, 1, 1};
// The message map entry refers to this variable, not to a fixed number, so the value that OnCreate
// fills in later is the one matched.
UINT CMainFrame::s_cartoonMakerEnd = 0;

IMPLEMENT_DYNAMIC(CMainFrame, CMDIFrameWndEx)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWndEx)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_WM_SYSCOLORCHANGE()
ON_WM_MOUSEACTIVATE()
ON_MESSAGE(WM_DDE_INITIATE, OnDDEInitiateDeferred)
ON_MESSAGE(WM_DDE_TERMINATE, OnDDETerminateDeferred)
ON_MESSAGE(WM_DOCUMENT_ACTIVATION, OnDocumentActivation)
ON_MESSAGE(WM_ENTERIDLE, OnEnterIdle)
ON_MESSAGE(WM_QUERYNEWPALETTE, OnQueryNewPalette)
ON_MESSAGE(WM_PALETTECHANGED, OnPaletteChanged)
ON_MESSAGE(WM_FONTCHANGE, OnFontChange)
ON_COMMAND_EX(AFX_IDW_STATUS_BAR, OnBarToggle)
ON_UPDATE_COMMAND_UI(AFX_IDW_STATUS_BAR, OnUpdateBarToggle)
ON_COMMAND_EX_RANGE(ID_GLOBAL_BAR, ID_MODIFY_BAR, OnBarToggle)
ON_UPDATE_COMMAND_UI_RANGE(ID_GLOBAL_BAR, ID_MODIFY_BAR, OnUpdateBarToggle)
ON_COMMAND_EX_RANGE(ID_GLOBAL_BAR_TOGGLE, ID_MODIFY_BAR_TOGGLE, OnBarToggle)
ON_UPDATE_COMMAND_UI_RANGE(ID_GLOBAL_BAR_TOGGLE, ID_MODIFY_BAR_TOGGLE, OnUpdateBarToggle)
ON_COMMAND(ID_OPEN_PROJECT, OnOpenProject)
ON_COMMAND(ID_QUIT_PROMPT, OnQuitPrompt)
ON_COMMAND(ID_SHOW_STARTUP_LOG, OnShowStartupLog)
ON_COMMAND(ID_PREFERENCES, OnPreferences)
ON_COMMAND(ID_PREFERENCES_BUTTON, OnPreferences)
ON_COMMAND(ID_SCAN_PICTURE, OnScanPicture)
ON_COMMAND(ID_SELECT_SCANNER, OnSelectScanner)
ON_UPDATE_COMMAND_UI(ID_SCAN_PICTURE, OnUpdateScanning)
ON_UPDATE_COMMAND_UI(ID_SELECT_SCANNER, OnUpdateScanning)
ON_COMMAND(ID_SEND_CARD, OnSendCard)
ON_COMMAND(ID_ART_CATALOG, OnArtCatalog)
ON_UPDATE_COMMAND_UI(ID_SEND_CARD, OnUpdateSendCard)
ON_CBN_KILLFOCUS(IDC_FACE_NAME_BOX, OnFaceBoxDone)
ON_CBN_KILLFOCUS(IDC_POINT_SIZE_BOX, OnSizeBoxDone)
ON_MESSAGE(WM_ORV_FIRSTUSETIP, OnWelcomeTip)
ON_REGISTERED_MESSAGE(CMainFrame::s_cartoonMakerEnd, OnCartoonMakerEnd)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() = default;

int CMainFrame::OnCreate(CREATESTRUCT* cs)
{
    if (CMDIFrameWndEx::OnCreate(cs) == -1)
        return -1;
    // The number is shared by all frames, so only the first one registers it.
    if (!s_cartoonMakerEnd)
        s_cartoonMakerEnd = RegisterCartoonMakerEndMessage();
    ::SetProp(m_hWnd, IsAddOnMode() ? kAddOnMainWindowProperty : kMainWindowProperty, HANDLE(1));
    return 0;
}

// The name of the removed property is chosen by add-on mode again, as in OnCreate, so the mode
// must not change during the frame's life or the property is left behind.
void CMainFrame::OnDestroy()
{
    // The placement is read from the live window, so it is saved before the base class handles the
    // destruction.
    SaveWindowPlacement(GetAppProfile().User(), m_hWnd, "Frame");
    ::RemoveProp(m_hWnd, IsAddOnMode() ? kAddOnMainWindowProperty : kMainWindowProperty);
    CMDIFrameWndEx::OnDestroy();
    FreeAppPalette();
}

// Stops at the first window that fails and leaves those already made in place; the caller has to
// give up the frame on FALSE.
BOOL CMainFrame::FinishCreate()
{
    InitAppPalette();
    ResetTitle();
    COrvApp* app = GetOrvApp();
    // The tool bars in the order of their layout (the top ones first), then the bottom row:
    // the gadgets to the left of the status pane.
    if (!m_globalBar.Create(this) || !m_textBar.Create(this) || !m_addBar.Create(this) ||
        !m_modifyBar.Create(this) || !m_placeBar.Create(this))
        return FALSE;
    if (!m_separatorGadget.Create(this, "Separator Gadget", ID_SEPARATOR_GADGET) ||
        !m_pageGadget.Create(this, "Page Gadget", ID_PAGE_GADGET) ||
        !m_zoomGadget.Create(this, "Zoom Gadget", ID_ZOOM_GADGET))
        return FALSE;
    if (!m_statusBar.Create(this)) {
        // While this is FALSE, GetBar and GetMessageBar return null for the status pane, so nobody
        // reaches a pane without a window.
        m_statusCreated = FALSE;
        return FALSE;
    }
    m_statusCreated = TRUE;
    // The gadgets share the bottom row with the status pane and take its font so that the row
    // looks uniform.
    const HFONT font = CStatusPane::GetStatusFont();
    for (CWnd* gadget : {static_cast<CWnd*>(&m_separatorGadget), static_cast<CWnd*>(&m_pageGadget),
                         static_cast<CWnd*>(&m_zoomGadget)})
        gadget->SendMessage(WM_SETFONT, font.value, TRUE);
    // Hidden until a project window is active (the bars follow the project windows).
    ShowBars(SW_HIDE);
    if (app)
        app->SkipStep("SetClipboardViewer", kNotBuiltClipboard);
    return TRUE;
}

void CMainFrame::RemoveCommand(UINT id)
{
    // An active project window may have put its own menu on the frame. The default menu is the one
    // to change, and the attached one serves only when there is no default.
    HMENU bar = m_hMenuDefault ? m_hMenuDefault : ::GetMenu(m_hWnd);
    for (int i = 0, n = ::GetMenuItemCount(bar); i < n; ++i) {
        HMENU popup = ::GetSubMenu(bar, i);
        // DeleteMenu fails when the popup does not hold the command, and the search then goes on
        // to the next popup.
        if (!popup || !::DeleteMenu(popup, id, MF_BYCOMMAND))
            continue;
        if (::GetMenuItemCount(popup) == 0)
            ::DeleteMenu(bar, static_cast<UINT>(i), MF_BYPOSITION);
        // Only the first popup with the command is changed. Stopping here also keeps the loop
        // right, since deleting the popup at i would shift the later ones and make n too large.
        break;
    }
    // A default menu that is not attached at the moment needs no redraw.
    if (::GetMenu(m_hWnd) == bar)
        ::DrawMenuBar(m_hWnd);
}

void CMainFrame::ResetTitle()
{
    CString title;
    m_strTitle = LoadResourceString(IDS_MAIN_TITLE, title);
    OnUpdateFrameTitle(TRUE);
}

// Only the status pane is null before its creation. A tool bar's address comes back even when it
// has no window, so callers must check m_hWnd as well.
CControlBar* CMainFrame::GetBar(Bar bar)
{
    switch (bar) {
    case StatusBar: return m_statusCreated ? &m_statusBar : nullptr;
    case GlobalBar: return &m_globalBar;
    case TextBar: return &m_textBar;
    case AddBar: return &m_addBar;
    case PlaceBar: return &m_placeBar;
    case ModifyBar: return &m_modifyBar;
    default: return nullptr;
    }
}

void CMainFrame::ShowBars(int command)
{
    // A bar switched off stays hidden; each of the others follows the command.
    for (int i = 0; i < kBars; ++i) {
        CControlBar* bar = GetBar(static_cast<Bar>(i));
        if (bar && bar->m_hWnd)
            bar->ShowWindow(s_showBars[i] ? command : SW_HIDE);
    }
    // One layout after the loop covers all the bars that changed.
    RecalcLayout();
}

// Whichever comes first goes on with the start-up: a DDE initiate, which cancels the timer and
// leaves the finish to the terminate, or the timer after 5000 ms.
BOOL CMainFrame::StartDeferral()
{
    SetTimer(kDeferralTimer, kDeferralMs);
    m_deferring = TRUE;
    return TRUE;
}

// The property is set before the modal state begins and removed before it ends, so it is there
// throughout. The matching EndModalStayDisabled needs the same flag: TRUE here and FALSE there
// would leave the property on the window.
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

// May be called repeatedly, as every DDE terminate comes here; once the start-up is finished the
// call does nothing.
void CMainFrame::FinishDeferredStart(BOOL fromTimer)
{
    COrvApp* app = GetOrvApp();
    if (app && !app->IsStartupFinished() && !app->FinishInitialization(fromTimer))
        ::PostQuitMessage(0);
}

LRESULT CMainFrame::OnDDEInitiateDeferred(WPARAM wParam, LPARAM lParam)
{
    // Clearing the flag as well as the timer matters, because a WM_TIMER may already be on its way
    // and OnTimer then ignores it.
    if (m_deferring) {
        m_deferring = FALSE;
        KillTimer(kDeferralTimer);
    }
    return OnDDEInitiate(wParam, lParam);
}

LRESULT CMainFrame::OnDDETerminateDeferred(WPARAM wParam, LPARAM lParam)
{
    // The conversation is closed first, and only then does the rest of the start-up run.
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
    // Windows timers repeat, so this one is stopped at its first tick.
    KillTimer(kDeferralTimer);
    if (m_deferring) {
        m_deferring = FALSE;
        FinishDeferredStart(TRUE);
    }
}

// A wParam of 1 brings back the bars that are switched on; any other value hides them all.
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
        // The handle is taken from the low 16 bits of lParam.
        CWnd* dialog = CWnd::FromHandle(HWND(static_cast<WORD>(lParam)));
        if (dialog && dialog->GetSafeHwnd()) {
            // The normal message loop does not run its idle step during a modal dialog, so the
            // dialog and its children are told here to refresh their command states.
            dialog->SendMessage(WM_IDLEUPDATECMDUI, 1);
            dialog->SendMessageToDescendants(WM_IDLEUPDATECMDUI, 1);
        }
    }
    if (CWinApp* app = AfxGetApp()) {
        MSG waiting;
        // Idle work goes on with counts 0, 1, 2 and so on until OnIdle has no more to do or a
        // message waits. The message is only peeked at, so the dialog's or menu's own loop still
        // gets it.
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
    // FALSE asks for the palette as a foreground one, and the old palette goes back before the DC
    // is released.
    HPALETTE old = ::SelectPalette(dc, HPALETTE(palette->GetSafeHandle()), FALSE);
    UINT changed = ::RealizePalette(dc);
    ::SelectPalette(dc, old, FALSE);
    ::ReleaseDC(m_hWnd, dc);
    // Changed entries make the pixels already drawn show wrong colours, hence the redraw of the
    // frame and all its children.
    if (changed)
        ::RedrawWindow(m_hWnd, nullptr, HRGN(), RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
    return changed;
}

LRESULT CMainFrame::OnQueryNewPalette(WPARAM, LPARAM) { return RealizeAppPalette(); }

LRESULT CMainFrame::OnPaletteChanged(WPARAM wParam, LPARAM)
{
    // The frame's own realisation also sends this message; answering it would realise again and
    // could go on without end.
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

int CMainFrame::OnMouseActivate(CWnd* top, UINT hit, UINT message)
{
    // A click into the window while a floating palette is open only closes the palette: the
    // click itself must not reach the page (and deselect what the palette was for).
    if (hit == HTCLIENT && message == WM_LBUTTONDOWN && AnyPaletteOpen())
        return MA_ACTIVATEANDEAT;
    return CMDIFrameWndEx::OnMouseActivate(top, hit, message);
}

LRESULT CMainFrame::OnFontChange(WPARAM, LPARAM)
{
    // The list is built before the face box is refilled, since the box follows the list.
    g_fontList.Build();
    FlushFontCaches();
    RefillFaceBox();
    if (COrvApp* app = GetOrvApp())
        app->RefreshDocumentFonts();
    return Default();
}

void CMainFrame::RefillFaceBox()
{
    // A font change can arrive before FinishCreate has made the Text bar.
    if (m_textBar.m_hWnd)
        m_textBar.FillFontList();
}

namespace {
// The [Bars] flag of a bar's command, or -1.
int BarOfCommand(UINT id)
{
    // Each tool bar answers to two ids, the status bar to one.
    switch (id) {
    case AFX_IDW_STATUS_BAR: return CMainFrame::StatusBar;
    case ID_GLOBAL_BAR:
    case ID_GLOBAL_BAR_TOGGLE: return CMainFrame::GlobalBar;
    case ID_TEXT_BAR:
    case ID_TEXT_BAR_TOGGLE: return CMainFrame::TextBar;
    case ID_ADD_BAR:
    case ID_ADD_BAR_TOGGLE: return CMainFrame::AddBar;
    case ID_PLACE_BAR:
    case ID_PLACE_BAR_TOGGLE: return CMainFrame::PlaceBar;
    case ID_MODIFY_BAR:
    case ID_MODIFY_BAR_TOGGLE: return CMainFrame::ModifyBar;
    default: return -1;
    }
}
}  // namespace

BOOL CMainFrame::OnBarToggle(UINT id)
{
    const int flag = BarOfCommand(id);
    CControlBar* bar = flag >= 0 ? GetBar(static_cast<Bar>(flag)) : nullptr;
    // FALSE tells the framework that the command was not handled here, so it can look further.
    if (!bar || !bar->m_hWnd)
        return FALSE;
    s_showBars[flag] = s_showBars[flag] ? 0 : 1;
    // Shown only while a project window is active, as all the bars are.
    const BOOL projectActive = MDIGetActive() != nullptr && !m_previewing;
    // With no project open, a click still flips and stores the flag, say from 0 to 1, but the bar
    // stays hidden until ShowBars(SW_SHOW). SW_SHOWNA leaves the activation where it is.
    bar->ShowWindow(s_showBars[flag] && projectActive ? SW_SHOWNA : SW_HIDE);
    RecalcLayout();
    GetAppProfile().WriteProfileInt("Bars", kBarKeys[flag], s_showBars[flag]);
    return TRUE;
}

void CMainFrame::OnUpdateBarToggle(CCmdUI* ui)
{
    const int flag = BarOfCommand(ui->m_nID);
    // The check mark shows the stored flag, so it can be set while the bar is hidden.
    ui->SetCheck(flag >= 0 && s_showBars[flag] ? 1 : 0);
}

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

void CMainFrame::OnScanPicture()
{
    CMDIChildWnd* child = MDIGetActive();
    // The document is null when no project window is active or its document is of another class.
    ScanPicture(this, child ? dynamic_cast<COrvDoc*>(child->GetActiveDocument()) : nullptr);
}

void CMainFrame::OnSelectScanner() { SelectScanner(this); }

void CMainFrame::OnArtCatalog() { RunArtCatalog(this); }

void CMainFrame::OnUpdateScanning(CCmdUI* ui)
{
    ui->Enable(IsScanningInstalled());
}

void CMainFrame::OnFaceBoxDone() { TextBarBoxDone(IDC_FACE_NAME_BOX, m_textBar.m_faceBox); }

void CMainFrame::OnSizeBoxDone() { TextBarBoxDone(IDC_POINT_SIZE_BOX, m_textBar.m_sizeBox); }

void CMainFrame::TextBarBoxDone(UINT id, CWnd& box)
{
    CMDIChildWnd* child = MDIGetActive();
    auto* view = child ? dynamic_cast<COrvView*>(child->GetActiveView()) : nullptr;
    // Without a project view there is no text to format, and the box's content is left alone.
    if (!view || !box.m_hWnd)
        return;
    CString text;
    box.GetWindowText(text);
    ApplyTextBarBox(view, id, text);
}

// Null unless the active project is of a folded card type; this both enables the send command and
// guards it.
COrvDoc* CMainFrame::ActiveCard()
{
    CMDIChildWnd* child = MDIGetActive();
    auto* doc = child ? dynamic_cast<COrvDoc*>(child->GetActiveDocument()) : nullptr;
    return doc && IsFoldedCardType(doc->GetProjectInfo().m_type) ? doc : nullptr;
}

void CMainFrame::OnSendCard()
{
    // The card is looked up again, as the command may arrive without a menu update just before it.
    COrvDoc* card = ActiveCard();
    if (!card)
        return;
    CSendCardDialog texts(this);
    if (texts.DoModal() != IDOK)
        return;
    CSendCardConfirmDialog confirm(this);
    if (confirm.DoModal() != IDOK)
        return;
    // The plug-in of the settings as they are now.
    orv::sendfiles::RegisterSendFilesLibrary();
    // The panels are built from the card only after both dialogs were accepted, so cancelling
    // either one costs nothing.
    CProjectCardPanels panels(*card);
    const COrvApp* app = GetOrvApp();
    sendcard::SendCard(this, panels, app ? static_cast<LPCSTR>(app->GetUser().name) : "",
                       static_cast<LPCSTR>(texts.m_first), static_cast<LPCSTR>(texts.m_second));
}

void CMainFrame::OnUpdateSendCard(CCmdUI* ui)
{
    orv::sendfiles::RegisterSendFilesLibrary();
    ui->Enable(ActiveCard() && sendcard::IsWinsockAvailable());
}

LRESULT CMainFrame::OnCartoonMakerEnd(WPARAM, LPARAM)
{
    // The callback gives the flag back to EndModalStayDisabled, which thereby removes the property
    // only if it is told that it was set.
    OnCartoonMakerTerminated(this, [this](BOOL flag) { EndModalStayDisabled(flag); });
    return 0;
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
    // Topics 0 to 9 map to bits 0 to 9, so topic 3 gives 8 and topic 9 gives 0x200. Topic 10
    // breaks the pattern with 0x800 instead of 0x400, and any other topic gives 0 and ends the
    // call.
    const DWORD bit = topic >= 0 && topic <= 9 ? DWORD(1) << topic : topic == 10 ? 0x800 : 0;
    if (bit == 0)
        return;
    const DWORD flags = GetAppProfile().User().ReadULong("Welcome", "Flags", 0);
    if (!(flags & bit))
        DebugTrace("Skip ShowWelcomeTip %d: %s\r\n", topic, kNotBuiltWelcomeTips);
}

void CMainFrame::OnSetPreviewMode(BOOL bPreview, CPrintPreviewState* state)
{
    // Set before the base class switches modes, so that code it calls already sees the new state.
    // OnBarToggle relies on it to keep the bars hidden during a preview.
    m_previewing = bPreview;
    CMDIFrameWndEx::OnSetPreviewMode(bPreview, state);
}

CWnd* CMainFrame::GetMessageBar() { return m_statusCreated ? &m_statusBar : nullptr; }
