/*
 * Runs a modal wizard: a sheet window with Back, Next and Cancel that shows one page dialog at a
 * time. DoModal creates the sheet, whose OnCreate activates the first page and takes font and
 * spacing from it, and then runs its own message loop until m_modalResult is set or the window is
 * gone. Page and sheet are separate dialogs, so Tab, mnemonics and the default button are carried
 * across the border by hand in their PreTranslateMessage methods. Back and Next ask the page, hide
 * it and activate its neighbour. The preview classes add a picture that a page draws from its
 * sheet's bitmap.
 */
#include "controls/sheets/wizardsheet.h"

#include "platform/base/cp1252.h"
#include "platform/user/dialog.h"
#include "view/palette/apppalette.h"

#include <cstring>
#include <set>

namespace {

// An id without a string gives an empty text, and a longer string is cut at 255 characters.
CString StringOf(UINT id)
{
    char text[256] = "";
    ::LoadString(AfxGetResourceHandle(), id, text, sizeof text);
    return text;
}

// A null window answers 0, so callers can pass GetFocus() unchecked. With a message the window is
// asked about that very key, since a control may want some keys and not others.
LRESULT DialogCode(HWND window, MSG* msg = nullptr)
{
    return window ? ::SendMessage(window, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg)) : 0;
}

BOOL IsPushButton(HWND window)
{
    // An owner-drawn button (a picture to choose) never becomes the default: the default
    // style would take its drawing away.
    return window && (DialogCode(window) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0 &&
           (::GetWindowLong(window, GWL_STYLE) & 0x0F) != BS_OWNERDRAW;
}

BOOL IsClass(HWND window, const char* name)
{
    char cls[32] = "";
    return window && ::GetClassName(window, cls, sizeof cls) > 0 && ::lstrcmpi(cls, name) == 0;
}

DWORD StyleOf(HWND window) { return static_cast<DWORD>(::GetWindowLong(window, GWL_STYLE)); }

// The sheet and the pages share the dialog colours: the control that asks answers first when
// it takes the message itself; dialogs, buttons, statics and a combo box's list sit on the
// button face; edits, scroll bars and other lists get the default answer.
HBRUSH GreyColours(CWnd* self, CDC* dc, CWnd* control, UINT type, LRESULT fallback)
{
    // Only a control with a permanent CWnd can have a handler of its own to ask. Both callers
    // evaluate Default() as an argument, so the default handling has already run and the colours
    // set below replace what it put into the DC.
    if (CWnd* own = control ? CWnd::FromHandlePermanent(control->m_hWnd) : nullptr) {
        LRESULT result = 0;
        if (own->OnChildNotify(WM_CTLCOLOR, dc->m_hDC.value, MAKELPARAM(control->m_hWnd.value, type), &result))
            return HBRUSH(static_cast<uint16_t>(result));
    }
    const bool comboList = type == CTLCOLOR_LISTBOX && control && IsClass(::GetParent(control->m_hWnd), "combobox");
    if (type == CTLCOLOR_DLG || type == CTLCOLOR_BTN || type == CTLCOLOR_STATIC || comboList) {
        dc->SetBkColor(::GetSysColor(COLOR_BTNFACE));
        dc->SetTextColor(::GetSysColor(COLOR_BTNTEXT));
        return ::GetSysColorBrush(COLOR_BTNFACE);
    }
    (void)self;
    return HBRUSH(static_cast<uint16_t>(fallback));
}

// The mnemonic of a text: the character after its first single "&", in lower case; 0 when
// it has none.
char MnemonicOf(const char* text)
{
    // AnsiNext steps over double-byte characters whole, so a trail byte is not taken for an
    // ampersand. "R&&D &Next" gives 'n': the doubled ampersand is skipped as a literal one. A lone
    // "&" at the end gives 0.
    for (const char* p = text; p && *p; p = ::AnsiNext(p)) {
        if (*p != '&')
            continue;
        if (p[1] == '&') {
            ++p;
            continue;
        }
        char c[2] = {p[1], 0};
        ::AnsiLowerBuff(c, 1);
        return c[0];
    }
    return 0;
}

}  // namespace

// ---- the sheet ----

IMPLEMENT_DYNAMIC(COrvWizardPropertySheet, CWnd)

BEGIN_MESSAGE_MAP(COrvWizardPropertySheet, CWnd)
ON_WM_PAINT()
ON_WM_CTLCOLOR()
ON_WM_CREATE()
ON_WM_ACTIVATE()
ON_WM_CLOSE()
ON_WM_SETFOCUS()
ON_COMMAND(IDCANCEL, OnCancelButton)
ON_COMMAND(COrvWizardPropertySheet::ID_BACK, OnBack)
ON_COMMAND(COrvWizardPropertySheet::ID_NEXT, OnNextOrFinish)
ON_MESSAGE(WM_GETFONT, OnGetFont)
ON_MESSAGE(DM_GETDEFID, OnGetDefId)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

COrvWizardPropertySheet::COrvWizardPropertySheet(UINT captionId, CWnd* parent, int startPage)
    : m_caption(StringOf(captionId))
{
    Init(parent, startPage);
}

COrvWizardPropertySheet::COrvWizardPropertySheet(LPCSTR caption, CWnd* parent, int startPage)
    : m_caption(caption ? caption : "")
{
    Init(parent, startPage);
}

void COrvWizardPropertySheet::Init(CWnd* parent, int startPage)
{
    m_pParent = parent;
    m_current = startPage;
}

COrvWizardPropertySheet::~COrvWizardPropertySheet()
{
    // DestroyWindow also deletes the font and clears m_font, so the check below does not delete it
    // a second time.
    if (m_hWnd)
        DestroyWindow();
    if (m_font)
        ::DeleteObject(m_font);
}

COrvWizardPropertyPage* COrvWizardPropertySheet::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

void COrvWizardPropertySheet::AddPage(COrvWizardPropertyPage* page)
{
    // The sheet keeps the bare pointer and does not free it, so the page has to outlive the
    // sheet's use of it. The parent set here is the one OnSetActive later creates the page's
    // window in.
    m_pages.push_back(page);
    page->m_pSheet = this;
    page->m_pParentWnd = this;
}

// Before the sheet has a window RecalcLayout returns at once and only the flags are kept; the
// layout at the end of OnCreate then applies them.
void COrvWizardPropertySheet::SetWizardButtons(WORD flags)
{
    m_buttons = flags;
    RecalcLayout();
}

BOOL COrvWizardPropertySheet::IsInsidePage(HWND window) const
{
    const COrvWizardPropertyPage* page = GetActivePage();
    return page && page->m_hWnd && window && (window == page->m_hWnd || ::IsChild(page->m_hWnd, window));
}

// Answers kNoWindow when the sheet could not be created, which includes a first page that refuses
// to become active, because OnCreate then fails.
int COrvWizardPropertySheet::DoModal()
{
    CWnd* main = AfxGetMainWnd();
    // Without a given parent the owner is the last active popup of the main window, so a wizard
    // opened over another dialog disables that dialog and returns to it.
    m_owner = m_pParent ? m_pParent->GetSafeHwnd()
                        : (main && main->m_hWnd ? ::GetLastActivePopup(main->m_hWnd) : HWND());
    LPCSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW | CS_SAVEBITS, ::LoadCursor(HINSTANCE(), IDC_ARROW),
                                     HBRUSH(static_cast<uint16_t>(COLOR_BTNFACE + 1)));
    m_modalResult = 0;
    if (!CreateEx(WS_EX_DLGMODALFRAME, cls, m_caption, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                  CW_USEDEFAULT, CW_USEDEFAULT, 400, 200, m_owner, HMENU()))
        return kNoWindow;
    // Only an owner disabled by this run is noted in m_ownerDisabled; one that was disabled before
    // is not enabled by DestroyWindow.
    if (m_owner && ::IsWindowEnabled(m_owner)) {
        ::EnableWindow(m_owner, FALSE);
        m_ownerDisabled = TRUE;
    }
    ::SetActiveWindow(m_hWnd);
    if (!IsWindowVisible())
        ShowWindow(SW_SHOWNORMAL);
    // -1 marks a running wizard; any other value ends both loops.
    m_modalResult = -1;
    // The outer loop waits on an empty queue, the inner one drains it. The window is checked each
    // time as well, because a handler can destroy the sheet without setting a result.
    while (m_modalResult == -1 && ::IsWindow(m_hWnd)) {
        MSG msg;
        // The owner hears WM_ENTERIDLE as it would from a system dialog. Its handler may post
        // something or end the wizard, so both are looked at again before the loop waits.
        if (!::PeekMessage(&msg, HWND(), 0, 0, PM_NOREMOVE)) {
            if (m_owner && ::IsWindow(m_owner) && !(StyleOf(m_owner) & DS_NOIDLEMSG))
                ::SendMessage(m_owner, WM_ENTERIDLE, MSGF_DIALOGBOX, m_hWnd.value);
            // Nobody can answer any more (a screen nobody uses): as if cancelled.
            if (m_modalResult == -1 && !::PeekMessage(&msg, HWND(), 0, 0, PM_NOREMOVE) && !::WaitForNextMessage())
                m_modalResult = kCancelled;
            continue;
        }
        do {
            // WM_QUIT is meant for the program's main loop too, so it is posted again with its
            // exit code and the wizard counts as cancelled.
            if (!::GetMessage(&msg, HWND(), 0, 0)) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                m_modalResult = kCancelled;
                break;
            }
            if (!::CallMsgFilter(&msg, MSGF_DIALOGBOX) && !WalkPreTranslate(&msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessage(&msg);
            }
        } while (m_modalResult == -1 && ::IsWindow(m_hWnd) && ::PeekMessage(&msg, HWND(), 0, 0, PM_NOREMOVE));
    }
    // Finish and Cancel have already destroyed the window through EndWizard; it is still there
    // when the loop itself set kCancelled.
    if (m_hWnd)
        EndWizard(m_modalResult);
    return m_modalResult;
}

// Goes from the target window up to the sheet and stops there, so a page sees a key before the
// sheet does and the owner is not asked at all.
BOOL COrvWizardPropertySheet::WalkPreTranslate(MSG* msg)
{
    for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
        if (CWnd* w = CWnd::FromHandlePermanent(h); w && w->PreTranslateMessage(msg))
            return TRUE;
        if (h == m_hWnd)
            break;
    }
    return FALSE;
}

void COrvWizardPropertySheet::EndWizard(int result)
{
    m_modalResult = result;
    DestroyWindow();
}

// The owner is enabled before the sheet is hidden and destroyed. In the other order the system
// would find it disabled and could activate another program's window instead.
BOOL COrvWizardPropertySheet::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    if (m_ownerDisabled) {
        HWND parent = m_pParent ? m_pParent->GetSafeHwnd() : ::GetParent(m_hWnd);
        if (!parent)
            parent = m_owner;
        if (parent)
            ::EnableWindow(parent, TRUE);
        m_ownerDisabled = FALSE;
    }
    if (::GetActiveWindow() == m_hWnd && IsInside(::GetFocus())) {
        // The remembered focus is cleared first, because OnSetFocus would otherwise send the focus
        // straight back to the control inside the sheet.
        m_savedFocus = HWND();
        SetFocus();
    }
    SetWindowPos(nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    HWND parent = m_pParent ? m_pParent->GetSafeHwnd() : m_owner;
    if (parent && ::IsWindow(parent))
        ::SetActiveWindow(parent);
    const BOOL destroyed = CWnd::DestroyWindow();
    // The font goes after the window, since the buttons use it until they are destroyed.
    if (m_font)
        ::DeleteObject(m_font);
    m_font = HFONT();
    // The window handles of this run are forgotten, so a later run does not compare the focus with
    // windows that are gone.
    m_focusedPushButton = m_savedFocus = m_lastSeenFocus = HWND();
    m_kickPending = FALSE;
    return destroyed;
}

// The order matters: the page comes first because font and dialog units are taken from it, then
// the buttons, then the layout that sizes the sheet around both, and last the centring, which
// needs the final size.
int COrvWizardPropertySheet::OnCreate(CREATESTRUCT*)
{
    if (Default() == -1)
        return -1;
    // Only Move and Close are left on the system menu.
    if (HMENU menu = ::GetSystemMenu(m_hWnd, FALSE))
        for (int i = ::GetMenuItemCount(menu) - 1; i >= 0; --i) {
            // Counting down keeps the positions of the entries still to be looked at. Separators
            // go too, as their id is neither of the two kept.
            const UINT id = ::GetMenuItemID(menu, i);
            if (id != SC_MOVE && id != SC_CLOSE)
                ::DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
        }
    // Without its first page the wizard has nothing to show.
    if (!SetActivePage(m_current))
        return -1;
    COrvWizardPropertyPage* start = GetActivePage();
    HWND page = start ? start->m_hWnd : HWND();
    if (HFONT pageFont = page ? HFONT(static_cast<uint16_t>(::SendMessage(page, WM_GETFONT, 0, 0))) : HFONT()) {
        // The font is copied, not shared, because the sheet deletes m_font itself while the page
        // goes on using its own.
        LOGFONT lf;
        if (::GetObject(pageFont, sizeof lf, &lf) > 0)
            m_font = ::CreateFontIndirect(&lf);
    }
    // In dialog units: a gap of 6, buttons of 45 by 16 and margins of 6 by 6. Mapping them with
    // the page's font keeps the buttons in proportion to the page.
    RECT sizes{6, 0, 45, 16}, margins{0, 0, 6, 6};
    ::MapDialogRect(page, &sizes);
    ::MapDialogRect(page, &margins);
    m_gap = sizes.left;
    m_buttonWidth = sizes.right;
    m_buttonHeight = sizes.bottom;
    m_marginX = margins.right;
    m_marginY = margins.bottom;
    const struct {
        UINT id;
        UINT text;
    } buttons[] = {{ID_BACK, IDS_BACK}, {ID_NEXT, IDS_NEXT}, {IDCANCEL, IDS_CANCEL}};
    for (const auto& b : buttons) {
        HWND made = ::CreateWindow("BUTTON", StringOf(b.text), WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP, 0, 0, 0, 0,
                                   m_hWnd, HMENU(static_cast<uint16_t>(b.id)), AfxGetInstanceHandle(), nullptr);
        if (made && m_font)
            ::SendMessage(made, WM_SETFONT, m_font.value, FALSE);
    }
    RecalcLayout();
    CWnd* owner = m_owner ? CWnd::FromHandle(m_owner) : nullptr;
    CenterWindow(owner);
    return 0;
}

// Sizes the sheet around the page's present size. A page of 300 by 200 with buttons of 90 by 32,
// gap 12 and margins 12 and 13 gives a row of 282 and a client area of 327 by 284. The buttons
// then start at y = 239, with Back at x = 33, Next at 123 and Cancel at 225.
void COrvWizardPropertySheet::RecalcLayout()
{
    COrvWizardPropertyPage* page = GetActivePage();
    if (!m_hWnd || !page || !page->m_hWnd)
        return;
    RECT pr;
    page->GetWindowRect(&pr);
    const int pw = pr.right - pr.left, ph = pr.bottom - pr.top;
    const int bw = m_buttonWidth, bh = m_buttonHeight, g = m_gap, mx = m_marginX, my = m_marginY;
    const int row = 3 * bw + g;
    const int width = std::max(2 * mx + pw + 3, 2 * mx + row);
    const int height = 4 * my + bh + ph;
    RECT frame{0, 0, width, height};
    ::AdjustWindowRectEx(&frame, GetStyle(), FALSE, GetExStyle());
    SetWindowPos(nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A page narrower than the button row is widened to fill it. With a row of 282 and margins of
    // 12, a page 200 wide gives a width of 306 and becomes 279 wide; the next call finds 24 + 279
    // + 3 = 306 again, so the size holds.
    page->SetWindowPos(nullptr, mx + 1, my, width - 2 * mx - 3, ph, SWP_NOZORDER | SWP_NOACTIVATE);
    const int x = width - mx - row, y = height - bh - my;
    // Finish shares the Next button. Either finish flag changes its text, but only WIZB_FINISH
    // enables it then, whatever WIZB_NEXT says.
    const bool finish = (m_buttons & (WIZB_FINISH | WIZB_DISABLEDFINISH)) != 0;
    struct {
        UINT id;
        int left;
        BOOL enabled;
    } const places[] = {{ID_BACK, x, (m_buttons & WIZB_BACK) != 0},
                        {ID_NEXT, x + bw, finish ? (m_buttons & WIZB_FINISH) != 0 : (m_buttons & WIZB_NEXT) != 0},
                        {IDCANCEL, x + 2 * bw + g, TRUE}};
    for (const auto& p : places) {
        HWND button = ::GetDlgItem(m_hWnd, static_cast<int>(p.id));
        if (!button)
            continue;
        ::MoveWindow(button, p.left, y, bw, bh, TRUE);
        if (p.id == ID_NEXT)
            ::SetWindowText(button, StringOf(finish ? IDS_FINISH : IDS_NEXT));
        ::EnableWindow(button, p.enabled);
    }
    // The focus is given out only when it is nowhere or on the sheet itself, so a page that
    // changes the buttons while the user types does not lose it.
    HWND focus = ::GetFocus();
    if (!focus || focus == m_hWnd) {
        HWND next = ::GetNextDlgTabItem(m_hWnd, ::GetWindow(m_hWnd, GW_CHILD), FALSE);
        if (next && (StyleOf(next) & WS_TABSTOP))
            FocusWithSelection(next);
    }
}

// Draws the etched line between page and buttons, a dark row with a light one right below. With a
// client height of 284, buttons 32 high and margins of 13 it lies at y = 225, 14 pixels above the
// buttons.
void COrvWizardPropertySheet::OnPaint()
{
    Default();
    COrvWizardPropertyPage* page = GetActivePage();
    RECT m{0, 0, 6, 6};
    ::MapDialogRect(page ? page->GetSafeHwnd() : HWND(), &m);
    RECT client;
    GetClientRect(&client);
    const int y = client.bottom - m_buttonHeight - m_marginY - m.bottom - client.top - 1;
    // Default() has already validated the window, so a CPaintDC would find nothing left to paint;
    // the line needs a client DC.
    CClientDC dc(this);
    dc.SetBkMode(TRANSPARENT);
    CPen shadow(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW)), light(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    CPen* old = dc.SelectObject(&shadow);
    dc.MoveTo(m.right, y);
    dc.LineTo(client.right - m.right, y);
    dc.SelectObject(&light);
    dc.MoveTo(m.right, y + 1);
    dc.LineTo(client.right - m.right, y + 1);
    dc.SelectObject(old);
}

HBRUSH COrvWizardPropertySheet::OnCtlColor(CDC* dc, CWnd* control, UINT type)
{
    return GreyColours(this, dc, control, type, Default());
}

void COrvWizardPropertySheet::OnActivate(UINT state, CWnd*, BOOL)
{
    if (!m_kickPending)
        m_kickPending = PostMessage(WM_KICKIDLE, 0, 0);
    // The focus is noted as the sheet goes inactive, and OnSetFocus hands it back to that control
    // when the sheet gets it again.
    if (state == WA_INACTIVE)
        m_savedFocus = ::GetFocus();
    Default();
}

void COrvWizardPropertySheet::OnSetFocus(CWnd*)
{
    if (m_savedFocus && ::IsWindow(m_savedFocus))
        ::SetFocus(m_savedFocus);
}

// IsDialogMessage asks for this on Enter. Next and Finish share one id, so the answer serves both.
LRESULT COrvWizardPropertySheet::OnGetDefId(WPARAM, LPARAM) { return MAKELONG(ID_NEXT, DC_HASDEFID); }

LRESULT COrvWizardPropertySheet::OnCommandHelp(WPARAM wParam, LPARAM lParam)
{
    COrvWizardPropertyPage* page = GetActivePage();
    return page && page->m_hWnd ? page->SendMessage(WM_COMMANDHELP, wParam, lParam) : 0;
}

// Neither hides the old page nor asks it for leave; OnBack and OnNextOrFinish do that first. On
// failure m_current is unchanged, so they can show the old page again. A negative index leaves the
// sheet without an active page.
BOOL COrvWizardPropertySheet::SetActivePage(int index)
{
    // The new page takes over the old one's rectangle. For the first page there is none, so it
    // keeps its template size until RecalcLayout runs.
    RECT place{0, 0, 0, 0};
    if (COrvWizardPropertyPage* old = GetActivePage(); old && old->m_hWnd) {
        old->GetWindowRect(&place);
        ScreenToClient(&place);
    }
    if (index >= 0) {
        COrvWizardPropertyPage* page = GetPage(index);
        // On a page change m_current still names the old page while OnSetActive runs, so a page
        // that calls SetWizardButtons there has the sheet laid out around the old one.
        if (!page || !page->OnSetActive())
            return FALSE;
    }
    m_current = index;
    if (index < 0)
        return TRUE;
    COrvWizardPropertyPage* page = GetPage(index);
    if (!::IsRectEmpty(&place))
        page->SetWindowPos(nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
    page->ShowWindow(SW_SHOWNA);
    page->EnableWindow(TRUE);
    return TRUE;
}

// A disabled button ignores its command however it comes (a click, Enter, a shortcut), so a
// page that disables Next or Finish until it is ready cannot be passed.
void COrvWizardPropertySheet::OnBack()
{
    COrvWizardPropertyPage* page = GetActivePage();
    HWND button = ::GetDlgItem(m_hWnd, ID_BACK);
    if (!page || m_current <= 0 || (button && !::IsWindowEnabled(button)))
        return;
    // Zero lets the wizard move and anything else keeps the page. OnWizardFinish is the other way
    // round: there FALSE refuses.
    if (page->OnWizardBack() != 0)
        return;
    page->ShowWindow(SW_HIDE);
    if (!SetActivePage(m_current - 1))
        page->ShowWindow(SW_SHOWNA);  // the page before cannot come: the old one stays
}

void COrvWizardPropertySheet::OnNextOrFinish()
{
    COrvWizardPropertyPage* page = GetActivePage();
    HWND button = ::GetDlgItem(m_hWnd, ID_NEXT);
    if (!page || (button && !::IsWindowEnabled(button)))
        return;
    // The flags decide between Finish and Next, not the page's position, so a page before the last
    // can end the wizard.
    if (m_buttons & (WIZB_FINISH | WIZB_DISABLEDFINISH)) {
        if (!page->OnWizardFinish())
            return;
        page->ShowWindow(SW_HIDE);
        EndWizard(kFinished);
        return;
    }
    // On the last page without a finish flag the button does nothing, and OnWizardNext is not
    // asked.
    if (m_current >= GetPageCount() - 1 || page->OnWizardNext() != 0)
        return;
    page->ShowWindow(SW_HIDE);
    if (!SetActivePage(m_current + 1))
        page->ShowWindow(SW_SHOWNA);
}

void COrvWizardPropertySheet::OnCancelButton()
{
    // The page hears of the cancel while its window still exists, but it has no say: the wizard
    // ends either way.
    if (COrvWizardPropertyPage* page = GetActivePage())
        page->OnCancel();
    EndWizard(kCancelled);
}

void COrvWizardPropertySheet::FocusWithSelection(HWND window)
{
    if (!window)
        return;
    // Selects the whole text, as tabbing into an edit does in a dialog; the range is packed into
    // lParam, start in the low word and end in the high word.
    if (DialogCode(window) & DLGC_HASSETSEL)
        ::SendMessage(window, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
    ::SetFocus(window);
}

// Moves the default frame along with the focus. buttonOf names the button that should carry it:
// the window itself if it is a push button, else Next, and none for a window outside the sheet.
// From an edit to Cancel, Next loses the frame and Cancel gets it; from one edit to another both
// answers are Next and nothing changes.
void COrvWizardPropertySheet::UpdateDefaultButton(HWND from, HWND to)
{
    auto buttonOf = [this](HWND w) -> HWND {
        if (!IsInside(w))
            return HWND();
        return IsPushButton(w) ? w : ::GetDlgItem(m_hWnd, ID_NEXT);
    };
    HWND a = buttonOf(from), b = buttonOf(to);
    if (a && a != b && (DialogCode(a) & DLGC_DEFPUSHBUTTON))
        ::SendMessage(a, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    if (b && !(DialogCode(b) & DLGC_DEFPUSHBUTTON))
        ::SendMessage(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    // Null while the focus is on anything but a push button, even though Next then carries the
    // frame.
    m_focusedPushButton = IsInside(to) && IsPushButton(to) ? to : HWND();
}

BOOL COrvWizardPropertySheet::PreTranslateMessage(MSG* msg)
{
    // An idle kick follows every message: one is posted unless one is on its way already
    // (a look into the queue for it would turn the input still waiting into messages at once,
    // and the keys' state with it).
    if (msg->message == WM_KICKIDLE)
        m_kickPending = FALSE;
    else if (!m_kickPending)
        m_kickPending = PostMessage(WM_KICKIDLE, 0, 0);
    // Messages for the page go to the page's dialog handling before the sheet's, which would move
    // among the sheet's own children. IsDialogMessage dispatches what it takes, so TRUE here keeps
    // DoModal from dispatching it again.
    BOOL taken = HandleMnemonic(msg) || HandleTab(msg);
    COrvWizardPropertyPage* page = GetActivePage();
    if (!taken && page && page->m_hWnd && IsInsidePage(msg->hwnd))
        taken = ::IsDialogMessage(page->m_hWnd, msg);
    if (!taken)
        taken = ::IsDialogMessage(m_hWnd, msg);
    // Comparing the focus on each kick also catches moves made by the mouse or by code, which the
    // keyboard paths do not see.
    if (msg->message == WM_KICKIDLE) {
        HWND focus = ::GetFocus();
        if (focus != m_lastSeenFocus) {
            UpdateDefaultButton(m_lastSeenFocus, focus);
            m_lastSeenFocus = focus;
        }
    }
    return taken;
}

BOOL COrvWizardPropertySheet::PreTranslateFromPage(MSG* msg) { return PreTranslateMessage(msg); }

// Covers what the dialog handling cannot do across two dialogs: Ctrl+Tab presses Next,
// Ctrl+Shift+Tab presses Back, and a Tab from the sheet's buttons that would land on the page goes
// to a control in it. Other Tabs are left to the dialog handling.
BOOL COrvWizardPropertySheet::HandleTab(MSG* msg)
{
    if (msg->message != WM_KEYDOWN || msg->wParam != VK_TAB)
        return FALSE;
    if (DialogCode(::GetFocus(), msg) & (DLGC_WANTTAB | DLGC_WANTALLKEYS))
        return FALSE;
    const bool shift = ::GetKeyState(VK_SHIFT) < 0, control = ::GetKeyState(VK_CONTROL) < 0;
    if (control) {
        HWND button = ::GetDlgItem(m_hWnd, shift ? ID_BACK : ID_NEXT);
        if (button && ::IsWindowEnabled(button)) {
            if (shift)
                OnBack();
            else
                OnNextOrFinish();
        }
        // Taken even when the button is disabled, so that Ctrl+Tab does not go on as a plain Tab.
        return TRUE;
    }
    if (IsInsidePage(msg->hwnd))
        return FALSE;
    COrvWizardPropertyPage* page = GetActivePage();
    if (!page || !page->m_hWnd || ::GetNextDlgTabItem(m_hWnd, msg->hwnd, shift) != page->m_hWnd)
        return FALSE;
    // Into the page: at its first tab stop (its last, going back); a page without one is
    // passed over.
    HWND inner = ::GetNextDlgTabItem(page->m_hWnd, HWND(), shift);
    if (!inner || inner == page->m_hWnd || !(StyleOf(inner) & WS_TABSTOP))
        inner = ::GetNextDlgTabItem(m_hWnd, page->m_hWnd, shift);
    FocusWithSelection(inner);
    return TRUE;
}

// The letter is looked for in both dialogs before either one's own handling sees it. A plain
// character counts only if the focused control does not want characters, so an "n" typed into an
// edit stays text while Alt+N still reaches the search.
BOOL COrvWizardPropertySheet::HandleMnemonic(MSG* msg)
{
    if (msg->message != WM_CHAR && msg->message != WM_SYSCHAR)
        return FALSE;
    COrvWizardPropertyPage* page = GetActivePage();
    if (!page || !page->m_hWnd || !msg->hwnd || msg->hwnd == m_hWnd || msg->hwnd == page->m_hWnd)
        return FALSE;
    const LRESULT code = DialogCode(msg->hwnd, msg);
    if ((code & DLGC_WANTALLKEYS) || (msg->message == WM_CHAR && (code & DLGC_WANTCHARS)))
        return FALSE;
    char c[2] = {static_cast<char>(msg->wParam), 0};
    ::AnsiLowerBuff(c, 1);
    HWND control = FindMnemonicControl(msg->hwnd, c[0]);
    if (!control)
        return FALSE;
    // When a hook takes the message nothing is activated, yet the message still counts as used up.
    if (!::CallMsgFilter(msg, MSGF_DIALOGBOX))
        ActivateMnemonic(control, c[0]);
    return TRUE;
}

// The page is searched first wherever the focus is, so its letters win over those of the sheet's
// buttons.
HWND COrvWizardPropertySheet::FindMnemonicControl(HWND from, char c)
{
    COrvWizardPropertyPage* page = GetActivePage();
    if (!page || !page->m_hWnd)
        return HWND();
    HWND found;
    if (IsInsidePage(from)) {
        found = SearchDialog(page->m_hWnd, from, c);
        if (!found)
            found = SearchDialog(m_hWnd, page->m_hWnd, c);
    } else {
        found = SearchDialog(page->m_hWnd, ::GetWindow(page->m_hWnd, GW_CHILD), c);
        if (!found)
            found = SearchDialog(m_hWnd, from, c);
    }
    return found;
}

// Searches onward from the given window and round again, so repeated presses step through controls
// that share a letter. The child it started from is tested last, and is the answer when no other
// child matches.
HWND COrvWizardPropertySheet::SearchDialog(HWND dialog, HWND from, char c)
{
    // The child of the dialog that holds the window.
    HWND top;
    for (HWND w = from; w && w != dialog && (StyleOf(w) & WS_CHILD); w = ::GetParent(w))
        if (::GetParent(w) == dialog) {
            top = w;
            break;
        }
    auto matches = [c](HWND w) {
        if (!::IsWindowVisible(w))
            return false;
        const LRESULT code = DialogCode(w);
        // A control that wants characters is no candidate: the text of an edit is its content, not
        // a label.
        if (code & DLGC_WANTCHARS)
            return false;
        // With SS_NOPREFIX the ampersand is shown as it stands and marks no mnemonic.
        if ((code & DLGC_STATIC) && (StyleOf(w) & SS_NOPREFIX))
            return false;
        char text[256] = "";
        ::GetWindowText(w, text, sizeof text);
        return MnemonicOf(text) == c;
    };
    if (top) {
        // The group of that child first, up to the group's end.
        const HWND end = ::GetNextDlgGroupItem(dialog, ::GetWindow(top, GW_HWNDNEXT), TRUE);
        // Each window is visited at most once, which ends the walk even if the group's ring does
        // not come back to the start or the end.
        std::set<uint16_t> seen;
        for (HWND w = ::GetNextDlgGroupItem(dialog, top, FALSE); w && w != from && w != end && seen.insert(w.value).second;
             w = ::GetNextDlgGroupItem(dialog, w, FALSE))
            if (matches(w))
                return w;
    }
    // Then every child in z-order, round from that child.
    HWND first = ::GetWindow(dialog, GW_CHILD);
    HWND start = top ? top : first;
    if (!start)
        return HWND();
    for (HWND w = ::GetWindow(start, GW_HWNDNEXT) ? ::GetWindow(start, GW_HWNDNEXT) : first;; ) {
        if (matches(w))
            return w;
        if (w == start)
            return HWND();
        HWND next = ::GetWindow(w, GW_HWNDNEXT);
        w = next ? next : first;
    }
}

// Static labels pass the mnemonic on to the next tab stop of the dialog that holds them. Push
// buttons are clicked, other buttons are focused and perhaps clicked, and the rest only get the
// focus.
void COrvWizardPropertySheet::ActivateMnemonic(HWND control, char c)
{
    const HWND first = control;
    // A disabled target is passed over for the next control with the letter, until the search is
    // back at the first. The count bounds a round that does not meet the first again.
    for (int guard = 0; guard < 256; ++guard) {
        if ((DialogCode(control) & DLGC_STATIC) && ::IsWindowEnabled(control)) {
            COrvWizardPropertyPage* page = GetActivePage();
            HWND holder = IsInsidePage(control) && page ? page->m_hWnd : m_hWnd;
            control = ::GetNextDlgTabItem(holder, control, FALSE);
        }
        if (control && ::IsWindowEnabled(control) && !(DialogCode(control) & DLGC_STATIC))
            break;
        HWND next = control ? FindMnemonicControl(control, c) : HWND();
        if (!next || next == first)
            return;
        control = next;
    }
    if (!control || !::IsWindowEnabled(control))
        return;
    const LRESULT code = DialogCode(control);
    if (!(code & DLGC_BUTTON)) {
        FocusWithSelection(control);
        return;
    }
    // A push button is shown pressed and released and its command sent to its parent, without
    // moving the focus to it.
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
        ::SendMessage(control, BM_SETSTATE, 1, 0);
        ::SendMessage(control, BM_SETSTATE, 0, 0);
        ::SendMessage(::GetParent(control), WM_COMMAND, static_cast<WPARAM>(::GetDlgCtrlID(control)),
                      MAKELPARAM(control.value, BN_CLICKED));
        return;
    }
    ::SetFocus(control);
    // The search reaches its starting control last, so getting the same one back means that no
    // other has the letter.
    if (FindMnemonicControl(control, c) != control)
        return;  // another control has the letter too: the focus moved, nothing is clicked
    ::SendMessage(control, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    ::SendMessage(control, WM_LBUTTONUP, 0, 0);
}

// ---- the page ----

IMPLEMENT_DYNAMIC(COrvWizardPropertyPage, CDialog)

BEGIN_MESSAGE_MAP(COrvWizardPropertyPage, CDialog)
ON_WM_CTLCOLOR()
ON_WM_CLOSE()
END_MESSAGE_MAP()

COrvWizardPropertyPage::COrvWizardPropertyPage(UINT templateId, UINT captionId)
    : CDialog(templateId), m_captionId(captionId)
{
    // Without a caption id the text comes from the template the first time it is loaded.
    if (captionId) {
        m_caption = StringOf(captionId);
        m_captionKnown = TRUE;
    }
}

COrvWizardPropertyPage::COrvWizardPropertyPage(LPCSTR templateName, UINT captionId)
    : CDialog(templateName), m_captionId(captionId)
{
    if (captionId) {
        m_caption = StringOf(captionId);
        m_captionKnown = TRUE;
    }
}

COrvWizardPropertyPage::~COrvWizardPropertyPage() = default;

// Asked before the page was created, this loads the template just for its caption, which
// LoadTemplate stores on the way. If loading fails, the next call tries again.
const CString& COrvWizardPropertyPage::GetCaption() const
{
    if (!m_captionKnown) {
        orv::res::DialogTemplate t;
        LoadTemplate(t);
    }
    return m_caption;
}

bool COrvWizardPropertyPage::LoadTemplate(orv::res::DialogTemplate& t) const
{
    if (!CDialog::LoadTemplate(t))
        return false;
    if (!m_captionKnown) {
        m_caption = t.caption.c_str();
        m_captionKnown = TRUE;
    }
    // WS_CAPTION includes the border bits, so the page loses its frame with its title. HandleTab
    // needs WS_TABSTOP to meet the page among the sheet's tab stops.
    t.style = (t.style & ~static_cast<DWORD>(WS_CAPTION)) | WS_CLIPSIBLINGS | WS_GROUP | WS_TABSTOP;
    return true;
}

// The window is created on the first visit and kept, so a page returned to still has its fields as
// they were left. An override has to call this before it touches the controls.
BOOL COrvWizardPropertyPage::OnSetActive()
{
    if (m_hWnd)
        return TRUE;
    return CDialog::Create(m_lpszTemplateName, m_pParentWnd);
}

BOOL COrvWizardPropertyPage::OnKillActive() { return UpdateData(TRUE); }

HBRUSH COrvWizardPropertyPage::OnCtlColor(CDC* dc, CWnd* control, UINT type)
{
    return GreyColours(this, dc, control, type, Default());
}

// Posted, not sent, so this handler has returned before the sheet destroys the page along with
// itself.
void COrvWizardPropertyPage::OnClose()
{
    if (HWND parent = ::GetParent(m_hWnd))
        ::PostMessage(parent, WM_CLOSE, 0, 0);
}

// Takes the keys that have to leave the page and gives the rest to the sheet. A focus change on
// the way moves the default button at once instead of on the next idle kick.
BOOL COrvWizardPropertyPage::PreTranslateMessage(MSG* msg)
{
    COrvWizardPropertySheet* sheet = m_pSheet;
    if (!sheet)
        return CDialog::PreTranslateMessage(msg);
    HWND focus = ::GetFocus();
    BOOL taken = FALSE;
    if (msg->message == WM_KEYDOWN) {
        const LRESULT code = DialogCode(focus, msg);
        if (msg->wParam == VK_RETURN && IsClass(focus, "edit") && (StyleOf(focus) & ES_WANTRETURN)) {
            // Enter starts a new line in an edit that takes it.
            ::SendMessage(focus, WM_CHAR, 10, 0);
            taken = TRUE;
        } else if (!(code & DLGC_WANTALLKEYS)) {
            if (msg->wParam == VK_TAB && !(code & DLGC_WANTTAB) && ::GetKeyState(VK_CONTROL) >= 0 && focus &&
                ::IsChild(m_hWnd, focus)) {
                const bool back = ::GetKeyState(VK_SHIFT) < 0;
                // The edit inside a combo box has no siblings on the page, so the search starts
                // from the combo box.
                HWND from = IsClass(::GetParent(focus), "combobox") ? ::GetParent(focus) : focus;
                HWND stop;
                // Looks in one direction without wrapping. If a tab stop is found, the key goes on
                // to the ordinary dialog handling; if not, that handling would wrap round inside
                // the page, so the focus is moved out to the sheet.
                for (HWND w = ::GetWindow(from, back ? GW_HWNDPREV : GW_HWNDNEXT); w;
                     w = ::GetWindow(w, back ? GW_HWNDPREV : GW_HWNDNEXT))
                    if ((StyleOf(w) & WS_TABSTOP) && !(StyleOf(w) & WS_DISABLED) && ::IsWindowVisible(w)) {
                        stop = w;
                        break;
                    }
                if (!stop) {
                    // Past the page's last tab stop: on to the sheet's buttons.
                    COrvWizardPropertySheet::FocusWithSelection(::GetNextDlgTabItem(sheet->m_hWnd, m_hWnd, back));
                    taken = TRUE;
                }
            } else if ((msg->wParam == VK_RETURN && !sheet->GetFocusedPushButton()) || msg->wParam == VK_ESCAPE) {
                // Posted to the sheet's own window, Enter then presses Next through OnGetDefId and
                // Escape cancels. Enter on a focused push button stays here, so that it presses
                // that button.
                sheet->PostMessage(WM_KEYDOWN, msg->wParam, msg->lParam);
                taken = TRUE;
            }
        }
    }
    if (!taken)
        taken = sheet->PreTranslateFromPage(msg);
    if (HWND now = ::GetFocus(); now != focus)
        sheet->UpdateDefaultButton(focus, now);
    return taken;
}

// ---- the preview ----

BEGIN_MESSAGE_MAP(CWizardPreview, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CWizardPreview::ReplaceDlgItem(CWnd* page, UINT id)
{
    // The template's item is a placeholder for place, style and id. If the preview cannot be
    // created, the item stays.
    HWND item = page ? ::GetDlgItem(page->m_hWnd, static_cast<int>(id)) : HWND();
    if (!item)
        return;
    RECT r;
    ::GetWindowRect(item, &r);
    page->ScreenToClient(&r);
    if (!Create(nullptr, "", StyleOf(item), r, page, id))
        return;
    // The preview goes behind the item in z-order before the item is destroyed, and so inherits
    // its place.
    SetWindowPos(CWnd::FromHandle(item), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::DestroyWindow(item);
}

void CWizardPreview::OnPaint()
{
    CPaintDC dc(this);
    DrawPreview(&dc);
}

// Finds the picture through the window tree, the sheet being the parent of the page. Without such
// a sheet or a bitmap nothing is drawn. The image is composed in memory and copied in one go, so
// stretching and framing are not seen.
void CWizardPreview::DrawPreview(CDC* dc)
{
    CWnd* page = GetParent();
    auto* sheet = page ? dynamic_cast<COrvPreviewWizardSheet*>(CWnd::FromHandlePermanent(::GetParent(page->m_hWnd)))
                       : nullptr;
    CBitmap* picture = sheet ? sheet->GetPreviewBitmap() : nullptr;
    BITMAP info{};
    if (!picture || picture->GetObject(sizeof info, &info) <= 0)
        return;
    RECT client;
    GetClientRect(&client);
    const int w = client.right, h = client.bottom;
    CDC memory, source;
    CBitmap canvas;
    if (!memory.CreateCompatibleDC(dc) || !source.CreateCompatibleDC(dc) || !canvas.CreateCompatibleBitmap(dc, w, h))
        return;
    CBitmap* oldCanvas = memory.SelectObject(&canvas);
    CBitmap* oldPicture = source.SelectObject(picture);
    // Both memory DCs get the same palette, so the picture's colours are not matched to the
    // default one on a palette display.
    CPalette* palette = GetAppPalette();
    CPalette* oldMemoryPalette = palette ? memory.SelectPalette(palette, FALSE) : nullptr;
    CPalette* oldSourcePalette = palette ? source.SelectPalette(palette, FALSE) : nullptr;
    if (palette) {
        memory.RealizePalette();
        source.RealizePalette();
    }
    memory.StretchBlt(0, 0, w, h, &source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    if (oldMemoryPalette) {
        memory.SelectPalette(oldMemoryPalette, FALSE);
        memory.RealizePalette();
    }
    if (oldSourcePalette)
        source.SelectPalette(oldSourcePalette, FALSE);
    // Two rings of one pixel; right and bottom edges are exclusive. At 100 by 80 the outer top
    // line covers x 0 to 98, and the light right edge takes x = 99 from y 0 to 78.
    if (w >= 2 && h >= 2) {
        // The sunken frame.
        const struct {
            RECT r;
            int colour;
        } bevel[] = {{{0, 0, w - 1, 1}, COLOR_BTNSHADOW},     {{0, 1, 1, h - 1}, COLOR_BTNSHADOW},
                     {{1, 1, w - 2, 2}, COLOR_BTNTEXT},       {{1, 2, 2, h - 2}, COLOR_BTNTEXT},
                     {{0, h - 1, w, h}, COLOR_BTNHIGHLIGHT},  {{w - 1, 0, w, h - 1}, COLOR_BTNHIGHLIGHT},
                     {{1, h - 2, w - 1, h - 1}, COLOR_BTNFACE}, {{w - 2, 1, w - 1, h - 2}, COLOR_BTNFACE}};
        for (const auto& b : bevel)
            ::FillRect(memory.m_hDC, &b.r, ::GetSysColorBrush(b.colour));
    }
    dc->BitBlt(0, 0, w, h, &memory, 0, 0, SRCCOPY);
    // The bitmaps are taken out before the DCs go: canvas could not be deleted while selected, and
    // the sheet's picture can be in only one DC at a time.
    source.SelectObject(oldPicture);
    memory.SelectObject(oldCanvas);
}

COrvPreviewWizardSheet::~COrvPreviewWizardSheet() = default;

BEGIN_MESSAGE_MAP(COrvPreviewWizardSheet, COrvWizardPropertySheet)
ON_WM_CREATE()
END_MESSAGE_MAP()

int COrvPreviewWizardSheet::OnCreate(CREATESTRUCT* cs)
{
    if (COrvWizardPropertySheet::OnCreate(cs) == -1)
        return -1;
    // Runs when the first page, the buttons and the layout are there but before DoModal shows the
    // sheet, so the first page's OnInitDialog has run already.
    OnInitSheet();
    return 0;
}

BEGIN_MESSAGE_MAP(COrvPreviewWizardPage, COrvWizardPropertyPage)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

COrvPreviewWizardPage::~COrvPreviewWizardPage()
{
    if (m_preview.m_hWnd)
        m_preview.DestroyWindow();
}

BOOL COrvPreviewWizardPage::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_preview.ReplaceDlgItem(this, IDC_PREVIEW);
    return 1;
}

// The preview paints its whole area itself, so the page's erase leaves it out and it does not
// flicker. The clip region is restored because the DC is the caller's.
BOOL COrvPreviewWizardPage::OnEraseBkgnd(CDC* dc)
{
    const int saved = dc->SaveDC();
    if (HWND preview = ::GetDlgItem(m_hWnd, IDC_PREVIEW)) {
        RECT r;
        ::GetWindowRect(preview, &r);
        ScreenToClient(&r);
        dc->ExcludeClipRect(&r);
    }
    const BOOL result = static_cast<BOOL>(Default());
    dc->RestoreDC(saved);
    return result;
}
