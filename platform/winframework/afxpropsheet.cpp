/*
 * Builds and runs one modal dialog that shows one child dialog at a time. DoModal measures the
 * pages' templates, LoadTemplate lays the buttons out below the largest page, and OnInitDialog
 * shows the starting page. Tab clicks and Ctrl keys reach SetActivePage through SelectTab's two
 * messages, wizard buttons through Wizard. SetActivePage asks the old page, has the new one make
 * its window on first use, and only then moves m_nCurPage, the index the other methods rely on (-1
 * while no page is shown). Pages are held by plain pointer and not deleted here.
 */
#include "platform/winframework/afxpropsheet.h"

#include "platform/gdi/text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The sheet's layout, in dialog units.
constexpr int kMargin = 4, kTabHeight = 14, kButtonWidth = 50, kButtonHeight = 14, kButtonGap = 4;

// Positions are in dialog units, narrowed to the template's 16-bit fields. An invisible button
// still gets its window, so SetWizardButtons can show it later.
orv::res::DialogItem Button(WORD id, const char* text, int x, int y, bool isDefault, bool visible = true)
{
    orv::res::DialogItem item;
    item.x = static_cast<int16_t>(x);
    item.y = static_cast<int16_t>(y);
    item.cx = kButtonWidth;
    item.cy = kButtonHeight;
    item.id = id;
    item.style = WS_CHILD | WS_TABSTOP | (visible ? WS_VISIBLE : 0) | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    item.className = "Button";
    item.text.present = true;
    item.text.name = text;
    return item;
}

}  // namespace

BOOL CPropertySheet::PreTranslateModalMessage(MSG* msg)
{
    // The dialog manager would take Ctrl+Tab for Tab: the tabs have it first.
    if (msg->message == WM_KEYDOWN && !m_bWizard && (::GetKeyState(VK_CONTROL) & 0x8000)) {
        int step = 0;
        if (msg->wParam == VK_TAB)
            step = (::GetKeyState(VK_SHIFT) & 0x8000) ? -1 : 1;
        else if (msg->wParam == VK_NEXT)
            step = 1;
        else if (msg->wParam == VK_PRIOR)
            step = -1;
        // With a single page there is nowhere to go, so the key falls through to the dialog
        // manager.
        if (step && GetPageCount() > 1) {
            int n = GetPageCount();
            // Adding n before the second remainder keeps a step back from going negative: page 0
            // of 3 with step -1 gives (-1 + 3) % 3 = 2, the last page. The key counts as handled
            // even when the shown page refuses to go.
            SelectTab(((m_nCurPage + step) % n + n) % n);
            return TRUE;
        }
    }
    return CDialog::PreTranslateModalMessage(msg);
}

// ---- CPropertyPage ----

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId)
    : CDialog(templateId), m_nTemplateId(templateId)
{
    // Without a caption id, or when the string cannot be loaded, the caption stays empty and
    // DoModal takes the template's.
    if (captionId) {
        char text[128] = "";
        if (::LoadString(AfxGetResourceHandle(), captionId, text, sizeof text) > 0)
            m_strCaption = text;
    }
}

// With WS_VISIBLE removed the page's window starts hidden, and SetActivePage shows it after hiding
// the old page.
bool CPropertyPage::LoadTemplate(orv::res::DialogTemplate& t) const
{
    if (!CDialog::LoadTemplate(t))
        return false;
    // A page is a child of the sheet without a frame of its own; its caption is its tab.
    // As a control of the sheet, so the sheet's keys reach the page's controls.
    t.style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE)) |
              WS_CHILD | DS_CONTROL;
    return true;
}

BOOL CPropertyPage::OnInitDialog() { return CDialog::OnInitDialog(); }

BOOL CPropertyPage::OnSetActive()
{
    // The window is made once; on later visits it is found here, so its controls keep their
    // contents between switches.
    if (m_hWnd)
        return TRUE;
    // m_pSheet comes from AddPage. The sheet must have its window by now, as it is the parent and
    // PageRect needs it to convert units.
    if (!m_pSheet || !Create(MAKEINTRESOURCE(static_cast<WORD>(m_nTemplateId)), m_pSheet))
        return FALSE;
    // First in the sheet's order: Tab runs through the page's controls, then the buttons.
    RECT r = m_pSheet->PageRect();
    ::SetWindowPos(m_hWnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
    return TRUE;
}

// Runs when the page is left and also before OK, Apply Now and Finish take effect, so an override
// must cope with being called while the page stays shown.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

void CPropertyPage::SetModified(BOOL changed)
{
    m_bChanged = changed;
    if (m_pSheet && m_pSheet->m_hWnd)
        m_pSheet->PageChanged();
}

// ---- CPropertySheet ----

IMPLEMENT_DYNAMIC(CPropertySheet, CDialog)

BEGIN_MESSAGE_MAP(CPropertySheet, CDialog)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_MESSAGE(WM_TABQUERY, OnTabQuery)
ON_MESSAGE(WM_TABCHANGED, OnTabChanged)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet(LPCSTR caption, CWnd* parent, UINT selectPage)
    : m_strCaption(caption ? caption : ""), m_nStartPage(selectPage)
{
    m_pParentWnd = parent;
}

// Only the pointer is kept: the caller owns the page, which must outlive its stay in the sheet.
void CPropertySheet::AddPage(CPropertyPage* page)
{
    page->m_pSheet = this;
    m_pages.push_back(page);
    if (m_hWnd)
        Invalidate();
}

void CPropertySheet::RemovePage(int index)
{
    if (index < 0 || index >= GetPageCount())
        return;
    CPropertyPage* page = m_pages[static_cast<size_t>(index)];
    // A neighbour is shown before the page's window goes, so the sheet does not stand empty: the
    // next page for index 0, otherwise the one before.
    if (index == m_nCurPage && GetPageCount() > 1)
        SetActivePage(index == 0 ? 1 : index - 1);
    if (page->m_hWnd)
        page->DestroyWindow();
    page->m_pSheet = nullptr;
    m_pages.erase(m_pages.begin() + index);
    // Erasing shifts later pages down by one. Removing page 0 while page 2 is shown makes the
    // shown index 1; removing the last remaining page while shown gives -1, no page.
    if (m_nCurPage > index || m_nCurPage >= GetPageCount())
        --m_nCurPage;
    if (m_hWnd)
        Invalidate();
}

int CPropertySheet::DoModal()
{
    if (m_pages.empty())
        return -1;
    // The page area fits the largest page; the tabs take the pages' captions.
    m_pageSize = SIZE{0, 0};
    // The templates are read here just for their size and caption; the windows come later, from
    // OnSetActive. One template that cannot be loaded ends the call with -1 before a dialog
    // appears.
    for (CPropertyPage* p : m_pages) {
        orv::res::DialogTemplate t;
        if (!::LoadDialogTemplate(AfxGetResourceHandle(), MAKEINTRESOURCE(static_cast<WORD>(p->m_nTemplateId)), t))
            return -1;
        m_pageSize.cx = std::max<int>(m_pageSize.cx, t.cx);
        m_pageSize.cy = std::max<int>(m_pageSize.cy, t.cy);
        if (p->m_strCaption.IsEmpty())
            p->m_strCaption = t.caption.c_str();
    }
    // The page area is at least as wide as the row of buttons below it.
    m_pageSize.cx = std::max<int>(m_pageSize.cx, 4 * kButtonWidth + 3 * kButtonGap - 2);
    // No page counts as shown yet. Otherwise SetActivePage in OnInitDialog could take the starting
    // page for the current one and return without making its window.
    m_nCurPage = -1;
    int result = CDialog::DoModal();
    m_nCurPage = -1;
    return result;
}

// The sheet has no template resource: it is put together here from m_pageSize, which DoModal must
// have set first.
bool CPropertySheet::LoadTemplate(orv::res::DialogTemplate& t) const
{
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.caption = static_cast<LPCSTR>(m_strCaption);
    t.pointSize = 8;
    t.faceName = "MS Sans Serif";
    int pageTop = kMargin + (m_bWizard ? 0 : kTabHeight);
    // As wide as the widest page, and at least as wide as the row of four buttons.
    int width = std::max(static_cast<int>(m_pageSize.cx) + 2 * kMargin + 2,
                         4 * kButtonWidth + 3 * kButtonGap + 2 * kMargin);
    // With tabs and a page 100 units high, pageTop is 18, the buttons start at 18 + 100 + 2 + 8 =
    // 128 and the sheet is 128 + 14 + 4 = 146 high.
    int buttonsTop = pageTop + static_cast<int>(m_pageSize.cy) + 2 + 2 * kMargin;
    t.cx = static_cast<int16_t>(width);
    t.cy = static_cast<int16_t>(buttonsTop + kButtonHeight + kMargin);
    // The row is aligned to the right margin. At the smallest width, 220, it starts at 220 - 4 -
    // 200 - 12 = 4, the left margin.
    int x = width - kMargin - 4 * kButtonWidth - 3 * kButtonGap;
    // Each call gives the current slot and moves on by 54 units: from 4 the slots are 4, 58, 112
    // and 166.
    auto next = [&] {
        int at = x;
        x += kButtonWidth + kButtonGap;
        return at;
    };
    if (m_bWizard) {
        t.items.push_back(Button(ID_WIZBACK, "< &Back", next(), buttonsTop, false));
        // Next and Finish share this slot, and SetWizardButtons shows one of them at a time. The
        // following slot is left empty, which sets Cancel apart.
        int at = next();
        t.items.push_back(Button(ID_WIZNEXT, "&Next >", at, buttonsTop, true));
        t.items.push_back(Button(ID_WIZFINISH, "&Finish", at, buttonsTop, false, false));
        next();
        t.items.push_back(Button(IDCANCEL, "Cancel", next(), buttonsTop, false));
    } else {
        t.items.push_back(Button(IDOK, "OK", next(), buttonsTop, true));
        t.items.push_back(Button(IDCANCEL, "Cancel", next(), buttonsTop, false));
        t.items.push_back(Button(static_cast<WORD>(ID_APPLY_NOW), "&Apply Now", next(), buttonsTop, false));
        t.items.push_back(Button(static_cast<WORD>(ID_HELP), "&Help", next(), buttonsTop, false));
    }
    return true;
}

RECT CPropertySheet::PageRect() const
{
    // One unit inside the tab row and margin, leaving room for the frame OnPaint draws around the
    // page. Dialog units become pixels by the sheet's font, so the window must exist.
    RECT r{kMargin + 1, kMargin + (m_bWizard ? 0 : kTabHeight) + 1, kMargin + 1 + static_cast<int>(m_pageSize.cx),
           kMargin + (m_bWizard ? 0 : kTabHeight) + 1 + static_cast<int>(m_pageSize.cy)};
    ::MapDialogRect(m_hWnd, &r);
    return r;
}

RECT CPropertySheet::GetTabRect(int index) const
{
    // Tab positions are not stored: each call measures the captions up to index again, so caption
    // and page changes need no bookkeeping. The sheet's own font must be selected, as OnPaint
    // draws with it.
    HDC dc = ::GetDC(m_hWnd);
    HFONT font(static_cast<uint16_t>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0)));
    HGDIOBJ old = font ? ::SelectObject(dc, font) : HGDIOBJ();
    RECT unit{kMargin, kMargin, kMargin, kMargin + kTabHeight};
    ::MapDialogRect(m_hWnd, &unit);
    int x = unit.left;
    RECT out{0, 0, 0, 0};
    for (int i = 0; i <= index && i < GetPageCount(); ++i) {
        const CString& text = m_pages[static_cast<size_t>(i)]->m_strCaption;
        SIZE s{0, 0};
        ::GetTextExtentPoint(dc, text, text.GetLength(), &s);
        int w = s.cx + 16;
        out = RECT{x, unit.top, x + w, unit.bottom + 1};
        // Neighbours share a one-pixel border. With the row starting at 8 and texts 40 and 30
        // wide, the tabs span 8 to 64 and 63 to 109.
        x += w - 1;
    }
    if (font)
        ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    return out;
}

BOOL CPropertySheet::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_bWizard)
        ::EnableWindow(::GetDlgItem(m_hWnd, static_cast<int>(ID_APPLY_NOW)), FALSE);
    // A start index past the last page falls back to the first: 5 in a sheet of three pages gives
    // 0.
    int start = static_cast<int>(m_nStartPage) < GetPageCount() ? static_cast<int>(m_nStartPage) : 0;
    // If the first page cannot be made, DoModal answers -1.
    if (!SetActivePage(start)) {
        EndDialog(-1);
        return FALSE;
    }
    // The buttons exist only now, so flags set before the sheet opened, or the default Next, are
    // applied here.
    if (m_bWizard)
        SetWizardButtons(m_dwWizButtons);
    // The first control of the page takes the focus.
    if (CPropertyPage* page = GetActivePage())
        if (HWND first = ::GetNextDlgTabItem(page->m_hWnd, HWND(), FALSE))
            ::SetFocus(first);
    // FALSE tells the dialog manager that the focus is already set, so it does not move it.
    return FALSE;
}

BOOL CPropertySheet::SetActivePage(int index)
{
    if (index < 0 || index >= GetPageCount())
        return FALSE;
    if (index == m_nCurPage)
        return TRUE;
    CPropertyPage* old = GetActivePage();
    // Set by OnTabQuery when the page has already agreed to go, so OnKillActive does not run twice
    // for one tab click. It is used up here, and the next switch asks again.
    BOOL left = m_bPageLeft;
    m_bPageLeft = FALSE;
    if (old && old->m_hWnd && !left && !old->OnKillActive())
        return FALSE;
    CPropertyPage* page = m_pages[static_cast<size_t>(index)];
    // The old page is still visible at this point, so a new page that refuses or cannot be made
    // leaves it in place, though its OnKillActive may have run.
    if (!page->OnSetActive())
        return FALSE;
    if (old && old->m_hWnd)
        old->ShowWindow(SW_HIDE);
    m_nCurPage = index;
    page->ShowWindow(SW_SHOW);
    // The tabs change; the buttons below must not be painted over.
    ::RedrawWindow(m_hWnd, nullptr, HRGN(), RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    // The new page's controls get their idle update before the user reaches them.
    PostMessage(WM_KICKIDLE, 0, 0);
    return TRUE;
}

void CPropertySheet::SetWizardButtons(DWORD flags)
{
    // Kept even without a window, since OnInitDialog applies them and OnOK reads them to decide
    // what Enter does.
    m_dwWizButtons = flags;
    if (!m_hWnd)
        return;
    HWND back = ::GetDlgItem(m_hWnd, ID_WIZBACK), nextButton = ::GetDlgItem(m_hWnd, ID_WIZNEXT),
         finish = ::GetDlgItem(m_hWnd, ID_WIZFINISH);
    ::EnableWindow(back, (flags & PSWIZB_BACK) != 0);
    // Finish takes Next's place when asked for (or shown disabled).
    bool showFinish = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    ::ShowWindow(nextButton, showFinish ? SW_HIDE : SW_SHOW);
    ::ShowWindow(finish, showFinish ? SW_SHOW : SW_HIDE);
    ::EnableWindow(nextButton, (flags & PSWIZB_NEXT) != 0);
    ::EnableWindow(finish, (flags & PSWIZB_FINISH) != 0);
    // The default button has to follow the visible one. For example PSWIZB_BACK | PSWIZB_FINISH
    // (5) enables Back, hides Next and makes Finish the default.
    SetDefID(showFinish ? ID_WIZFINISH : ID_WIZNEXT);
}

void CPropertySheet::PageChanged()
{
    // One changed page is enough to enable the button, whether or not it is the page shown.
    bool any = std::any_of(m_pages.begin(), m_pages.end(), [](CPropertyPage* p) { return p->m_bChanged; });
    ::EnableWindow(::GetDlgItem(m_hWnd, static_cast<int>(ID_APPLY_NOW)), any);
}

void CPropertySheet::Wizard(int direction)
{
    CPropertyPage* page = GetActivePage();
    if (!page)
        return;
    LRESULT to = direction > 0 ? page->OnWizardNext() : page->OnWizardBack();
    if (to == -1)
        return;  // the page stays
    // The neighbour is the fallback, also when no page has the template id answered. A target
    // before the first or after the last page is refused by SetActivePage, which also still asks
    // the page's OnKillActive.
    int target = m_nCurPage + direction;
    if (to != 0)
        for (int i = 0; i < GetPageCount(); ++i)
            if (m_pages[static_cast<size_t>(i)]->m_nTemplateId == static_cast<UINT>(to))
                target = i;
    SetActivePage(target);
}

BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam)
{
    HWND control(LOWORD(static_cast<DWORD>(lParam)));
    // Only commands from the sheet's own child controls are taken here; those without a control
    // handle go to the base class.
    if (control && ::GetParent(control) == m_hWnd) {
        switch (static_cast<UINT>(wParam)) {
        case ID_WIZBACK: Wizard(-1); return TRUE;
        case ID_WIZNEXT: Wizard(+1); return TRUE;
        case ID_WIZFINISH:
            // OnWizardFinish comes before OnKillActive, so it runs before the default UpdateData
            // has taken the controls' values. Either one can keep the wizard open.
            if (CPropertyPage* page = GetActivePage(); page && page->OnWizardFinish() && page->OnKillActive())
                EndDialog(ID_WIZFINISH);
            return TRUE;
        case ID_APPLY_NOW:
            if (CPropertyPage* page = GetActivePage(); page && page->OnKillActive()) {
                // Just the shown page is asked above, since the others were asked when they were
                // left. Pages never shown have no window and are skipped.
                for (CPropertyPage* p : m_pages)
                    if (p->m_hWnd) {
                        p->OnOK();
                        p->m_bChanged = FALSE;
                    }
                PageChanged();
            }
            return TRUE;
        default: break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CPropertySheet::OnOK()
{
    // Enter on a wizard is its default button.
    if (m_bWizard) {
        // Sent with the button's handle so that it passes OnCommand's test for a child control, as
        // a click would. With neither Finish nor Next enabled, Enter does nothing.
        if (m_dwWizButtons & PSWIZB_FINISH)
            SendMessage(WM_COMMAND, ID_WIZFINISH, MAKELPARAM(::GetDlgItem(m_hWnd, ID_WIZFINISH).value, 0));
        else if (m_dwWizButtons & PSWIZB_NEXT)
            Wizard(+1);
        return;
    }
    CPropertyPage* page = GetActivePage();
    if (page && !page->OnKillActive())
        return;
    for (CPropertyPage* p : m_pages)
        if (p->m_hWnd)
            p->OnOK();
    EndDialog(IDOK);
}

void CPropertySheet::OnCancel()
{
    // No page is asked here, so a page cannot hold the sheet open on Cancel.
    for (CPropertyPage* p : m_pages)
        if (p->m_hWnd)
            p->OnCancel();
    EndDialog(IDCANCEL);
}

void CPropertySheet::OnLButtonDown(UINT, CPoint point)
{
    if (m_bWizard)
        return;
    // Where two tabs share a border pixel, the left one wins, being tested first.
    for (int i = 0; i < GetPageCount(); ++i) {
        RECT r = GetTabRect(i);
        if (::PtInRect(&r, point)) {
            SelectTab(i);
            return;
        }
    }
}

void CPropertySheet::SelectTab(int index)
{
    if (index == m_nCurPage || index < 0 || index >= GetPageCount())
        return;
    // The query must come first: it runs the page's check and sets m_bPageLeft, which
    // SetActivePage reads during the second message.
    if (SendMessage(WM_TABQUERY, static_cast<WPARAM>(index), 0) != 0)
        return;  // the shown page stays
    SendMessage(WM_TABCHANGED, static_cast<WPARAM>(index), 0);
}

LRESULT CPropertySheet::OnTabQuery(WPARAM, LPARAM)
{
    CPropertyPage* page = GetActivePage();
    if (page && page->m_hWnd && !page->OnKillActive())
        return 1;
    m_bPageLeft = page != nullptr;
    return 0;
}

LRESULT CPropertySheet::OnTabChanged(WPARAM index, LPARAM)
{
    // On failure the focus stays where it was.
    if (!SetActivePage(static_cast<int>(index)))
        return 0;
    // The page's first control takes the focus, as the user chose it.
    if (CPropertyPage* page = GetActivePage())
        if (HWND first = ::GetNextDlgTabItem(m_hWnd, HWND(), FALSE); first && ::IsChild(page->m_hWnd, first))
            ::SendMessage(m_hWnd, WM_NEXTDLGCTL, first.value, 1);
    return 0;
}

void CPropertySheet::OnPaint()
{
    CPaintDC dc(this);
    HDC hdc = dc.m_hDC;
    RECT page = PageRect();
    // Grown by one pixel so the frame lies just outside the page's window, which would otherwise
    // cover it.
    InflateRect(&page, 1, 1);
    HBRUSH frame = ::GetSysColorBrush(COLOR_WINDOWFRAME);
    ::FrameRect(hdc, &page, frame);
    if (m_bWizard)
        return;
    HFONT font(static_cast<uint16_t>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0)));
    HGDIOBJ old = font ? ::SelectObject(hdc, font) : HGDIOBJ();
    ::SetBkMode(hdc, TRANSPARENT);
    for (int i = 0; i < GetPageCount(); ++i) {
        RECT r = GetTabRect(i);
        bool active = i == m_nCurPage;
        if (!active)
            r.top += 2;  // the shown page's tab stands out
        RECT outline{r.left, r.top, r.right, r.bottom};
        ::FrameRect(hdc, &outline, frame);
        if (active) {
            // Open towards its page.
            RECT gap{r.left + 1, r.bottom - 1, r.right - 1, r.bottom};
            ::FillRect(hdc, &gap, ::GetSysColorBrush(COLOR_BTNFACE));
        }
        const CString& text = m_pages[static_cast<size_t>(i)]->m_strCaption;
        RECT t{r.left + 2, r.top + 1, r.right - 2, r.bottom - 1};
        ::DrawText(hdc, text, text.GetLength(), &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (font)
        ::SelectObject(hdc, old);
}

LRESULT CPropertySheet::OnCommandHelp(WPARAM wParam, LPARAM lParam)
{
    // A nonzero answer means the page dealt with the help request; otherwise the sheet handles it.
    if (CPropertyPage* page = GetActivePage(); page && page->m_hWnd && page->SendMessage(WM_COMMANDHELP, 0, lParam))
        return TRUE;
    return CDialog::OnCommandHelp(wParam, lParam);
}
