/*
 * Bottom-row gadgets that size themselves, place their arrows and label, and pass what the user
 * does on to the active view. A layout pass sends WM_SIZEPARENT to the gadgets; each starts at the
 * right edge of its predecessor's layout rectangle, so the predecessor must have been laid out
 * first. CalcSize settles the size from the font, the main window's state and the view's answer,
 * and the resulting move makes a button gadget reposition its three controls. Presses arrive as
 * WM_COMMAND, go through the gadget's own map and end in the view, together with the gadget's id.
 */
#include "controls/status/statusgadgets.h"

#include "controls/bars/mdiframeex.h"
#include "view/gadgets/gadgetsource.h"
#include "winkit/windowutil.h"

#include <algorithm>

// ---- the base ----

BEGIN_MESSAGE_MAP(CStatusGadget, CControlBar)
ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTest)
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_SETFONT, OnSetFont)
ON_MESSAGE(WM_GETFONT, OnGetFont)
END_MESSAGE_MAP()

CStatusGadget::~CStatusGadget()
{
    if (m_font)
        ::DeleteObject(m_font);
}

BOOL CStatusGadget::Create(CWnd* frame, LPCSTR title, UINT id)
{
    // Created empty; OnSizeParent gives it its real rectangle.
    return CWnd::Create(nullptr, title, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, RECT{0, 0, 0, 0}, frame, id);
}

CWnd* CStatusGadget::GetActiveView()
{
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->m_hWnd)
        return nullptr;
    if (auto* frame = dynamic_cast<CMDIFrameWndEx*>(main); frame && frame->IsInPrintPreview())
        return nullptr;
    auto* frame = dynamic_cast<CFrameWnd*>(main);
    if (!frame)
        return nullptr;
    CFrameWnd* active = frame->GetActiveFrame();
    return active ? active->GetActiveView() : nullptr;
}

// Null both when there is no active view and when that view does not implement CGadgetSource, so
// each caller tests the result.
CGadgetSource* CStatusGadget::Source() { return dynamic_cast<CGadgetSource*>(GetActiveView()); }

UINT CStatusGadget::GetGadgetId() { return static_cast<UINT>(GetDlgCtrlID()); }

BOOL CStatusGadget::HasGadget()
{
    CGadgetSource* view = Source();
    return view ? view->HasGadget(GetGadgetId()) : FALSE;
}

BOOL CStatusGadget::IsButtonEnabled(UINT button)
{
    CGadgetSource* view = Source();
    return view ? view->IsGadgetButtonEnabled(GetGadgetId(), button) : FALSE;
}

void CStatusGadget::OnButton(UINT button)
{
    if (CGadgetSource* view = Source())
        view->OnGadgetButton(GetGadgetId(), button);
}

void CStatusGadget::GetText(CString& text)
{
    // Emptied first, so a label without a serving view goes blank instead of keeping its last
    // text.
    text.Empty();
    if (CGadgetSource* view = Source())
        view->GetGadgetText(GetGadgetId(), text);
}

// With an average character width of 6, a text height of 16, an internal leading of 3 and a border
// of 1, the size is 120 by 2 + 16 - 3 + 8 = 23, or 26 when maximised. Only the width drops to 0
// for an unserved gadget: the height stays, because the status pane takes its row height from the
// zoom gadget's rectangle.
CSize CStatusGadget::CalcSize(BOOL, BOOL)
{
    HDC dc = ::GetDC(HWND());
    HFONT font = HFONT(static_cast<uint16_t>(SendMessage(WM_GETFONT)));
    HGDIOBJ old = font ? ::SelectObject(dc, font) : HGDIOBJ();
    TEXTMETRIC tm;
    ::GetTextMetrics(dc, &tm);
    if (font)
        ::SelectObject(dc, old);
    ::ReleaseDC(HWND(), dc);
    int cx = 20 * tm.tmAveCharWidth;
    int cy = 2 * ::GetSystemMetrics(SM_CYBORDER) + tm.tmHeight - tm.tmInternalLeading + 8;
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd) {
        if (main->IsZoomed())
            cy += 3;
        HWND status = ::GetDlgItem(main->m_hWnd, AFX_IDW_STATUS_BAR);
        if (!status || !::IsWindowVisible(status))
            cx = 0;
    }
    // The available room is only meaningful while OnSizeParent runs; calls from elsewhere get the
    // unclamped size.
    if (m_inLayout) {
        cx = std::min<int>(cx, m_availableWidth);
        cy = std::min<int>(cy, m_availableHeight);
    }
    if (cx > 0 && !HasGadget())
        cx = 0;
    return CSize(cx, cy);
}

LRESULT CStatusGadget::OnSizeParent(WPARAM, LPARAM lParam)
{
    auto* layout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
    // Works on a copy: the gadgets leave the shared rectangle as it is, and the status pane takes
    // the row out of it afterwards.
    RECT r = layout->rect;
    // A gadget begins where the one before it ended.
    if (m_previousId)
        if (auto* previous = dynamic_cast<CStatusGadget*>(FromHandlePermanent(::GetDlgItem(::GetParent(m_hWnd),
                                                                                             m_previousId)))) {
            r.left = previous->GetLayoutRect().right;
            r.bottom = previous->GetLayoutRect().bottom;
        }
    m_inLayout = 1;
    // Clamped at 0 before the cast, since a negative width would wrap to a large WORD.
    m_availableWidth = static_cast<WORD>(std::max(0, static_cast<int>(r.right - r.left)));
    m_availableHeight = static_cast<WORD>(std::max(0, static_cast<int>(r.bottom - r.top)));
    const CSize size = CalcSize(FALSE, TRUE);
    // Stored before MoveWindow, because the WM_SIZE sent during the move leads to RecalcButtons,
    // which reads m_layoutRect. In a row 800 wide ending at 600, with 120 by 23 gadgets, the
    // separator is 0 to 0, page 0 to 120 and zoom 120 to 240, each from 577 to 600.
    m_layoutRect = RECT{r.left, r.bottom - size.cy, r.left + size.cx, r.bottom};
    MoveWindow(&m_layoutRect, TRUE);
    m_inLayout = 0;
    return 0;
}

void CStatusGadget::OnUpdateCmdUI(CFrameWnd*, BOOL bDisableIfNoHndler)
{
    for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        // Children without a positive id cannot be matched to an update handler and are passed
        // over.
        const int id = ::GetDlgCtrlID(c);
        if (id <= 0)
            continue;
        CCmdUI state;
        state.m_nID = static_cast<UINT>(id);
        state.m_pOther = FromHandle(c);
        state.DoUpdate(this, bDisableIfNoHndler);
    }
}

LRESULT CStatusGadget::OnHelpHitTest(WPARAM, LPARAM) { return static_cast<LRESULT>(HID_BASE_CONTROL + GetDlgCtrlID()); }

BOOL CStatusGadget::OnEraseBkgnd(CDC* dc)
{
    RECT r;
    GetClientRect(&r);
    ::FillRect(dc->m_hDC, &r, ::GetSysColorBrush(COLOR_BTNFACE));
    // TRUE tells Windows that the background is done, so the class brush is not used as well.
    return TRUE;
}

// The gadget keeps its own copy of the font, which it may delete, while the given one stays with
// the caller. The copy is made before the old font is deleted, so handing back the gadget's
// current font also works.
LRESULT CStatusGadget::OnSetFont(WPARAM font, LPARAM redraw)
{
    HFONT made;
    LOGFONT lf;
    if (HFONT given = HFONT(static_cast<uint16_t>(font)); given && ::GetObject(given, sizeof lf, &lf) > 0)
        made = ::CreateFontIndirect(&lf);
    if (m_font)
        ::DeleteObject(m_font);
    m_font = made;
    if (redraw)
        Invalidate(TRUE);
    return 0;
}

// ---- the label ----

BEGIN_MESSAGE_MAP(CGadgetLabel, CFramedLabel)
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDBLCLK()
END_MESSAGE_MAP()

void CGadgetLabel::Press()
{
    // A child window has no owner, so for a label inside a gadget this falls through to the
    // parent.
    HWND to = ::GetWindow(m_hWnd, GW_OWNER);
    if (!to)
        to = ::GetParent(m_hWnd);
    // The notification code and lParam are 0, as for a menu command. The label's id 0x60 lies
    // between the arrows' 0x5F and 0x61, so the gadget's command range takes it to OnPress like an
    // arrow.
    if (to)
        ::SendMessage(to, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID()), 0);
}

// Windows replaces the second press of a quick pair with a double click; sent on as a plain press,
// it still counts.
void CGadgetLabel::OnLButtonDblClk(UINT flags, CPoint point) { SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y)); }

void CGadgetLabel::OnRButtonDblClk(UINT flags, CPoint point) { SendMessage(WM_RBUTTONDOWN, flags, MAKELPARAM(point.x, point.y)); }

// ---- the arrows and the label ----

BEGIN_MESSAGE_MAP(CButtonGadget, CStatusGadget)
ON_WM_SIZE()
ON_UPDATE_COMMAND_UI(ID_GADGET_LEFT, OnUpdateArrow)
ON_UPDATE_COMMAND_UI(ID_GADGET_RIGHT, OnUpdateArrow)
ON_UPDATE_COMMAND_UI(ID_GADGET_LABEL, OnUpdateLabel)
ON_COMMAND_RANGE(ID_GADGET_LEFT, ID_GADGET_RIGHT, OnPress)
END_MESSAGE_MAP()

CButtonGadget::~CButtonGadget()
{
    for (CWnd* w : std::initializer_list<CWnd*>{&m_label, &m_right, &m_left})
        if (w->m_hWnd)
            w->DestroyWindow();
}

void CButtonGadget::OnUpdateLabel(CCmdUI* ui)
{
    ui->Enable(IsButtonEnabled(ID_GADGET_LABEL));
    // Asked from the view again at each update, so nothing here needs telling when the page or
    // zoom changes.
    CString text;
    GetText(text);
    ui->SetText(text);
}

void CButtonGadget::CreateButtons(UINT leftBitmap, UINT rightBitmap)
{
    constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    const struct {
        CImageButton* button;
        UINT id;
        UINT bitmap;
    } arrows[] = {{&m_left, ID_GADGET_LEFT, leftBitmap}, {&m_right, ID_GADGET_RIGHT, rightBitmap}};
    for (const auto& a : arrows) {
        // A button that already has a window is skipped, which makes a second call harmless to its
        // bitmap.
        if (a.button->m_hWnd || !a.button->CWnd::Create(nullptr, "", kStyle, RECT{0, 0, 0, 0}, this, a.id))
            continue;
        auto* bitmap = new CBitmap;
        // On success the bitmap object is handed to the button; only after a failed load is it
        // deleted here.
        if (bitmap->Attach(::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(static_cast<WORD>(a.bitmap)))))
            a.button->SetBitmap(bitmap, TRUE, FALSE);
        else
            delete bitmap;
    }
    if (!m_label.m_hWnd)
        m_label.CWnd::Create(nullptr, "|SN", kStyle, RECT{0, 0, 0, 0}, this, ID_GADGET_LABEL);
}

// For a height of 23 and a width of 120, b is 21: left arrow 0 to 21, label 20 to 95, right arrow
// 95 to 114. When maximised the height is 26 and 5 comes off instead of 2, so the buttons stay 21
// high. The label just fits at width 49 (20 to 24) and fails at 48.
BOOL CButtonGadget::CalcButtonRects(int height, int width, RECT* left, RECT* label, RECT* right)
{
    CWnd* main = AfxGetMainWnd();
    const int b = height - (main && main->m_hWnd && main->IsZoomed() ? 5 : 2);
    *left = RECT{0, 2, b, b + 2};
    *label = RECT{b - 1, 2, width - b - 4, b + 2};
    *right = RECT{width - b - 4, 2, width - 6, b + 2};
    return label->right - label->left >= 4;
}

void CButtonGadget::RecalcButtons()
{
    const int width = m_layoutRect.right - m_layoutRect.left, height = m_layoutRect.bottom - m_layoutRect.top;
    RECT rects[3];
    const BOOL fits = CalcButtonRects(height, width, &rects[0], &rects[1], &rects[2]);
    // Must keep the order of rects: left, label, right.
    CWnd* windows[3] = {&m_left, &m_label, &m_right};
    for (int i = 0; i < 3; ++i) {
        CWnd* w = windows[i];
        if (!w->m_hWnd)
            continue;
        if (!fits) {
            w->ShowWindow(SW_HIDE);
            continue;
        }
        w->MoveWindow(&rects[i], TRUE);
        w->SendMessage(WM_SETFONT, m_font.value, TRUE);
        w->ShowWindow(SW_SHOWNA);
    }
}

CSize CButtonGadget::CalcSize(BOOL stretch, BOOL horizontal)
{
    CSize size = CStatusGadget::CalcSize(stretch, horizontal);
    RECT left, label, right;
    // A clamped width too small for the label collapses the gadget to nothing, so the next one
    // moves up instead of leaving a gap with hidden buttons.
    if (m_inLayout && size.cx > 0 && !CalcButtonRects(size.cy, size.cx, &left, &label, &right))
        size.cx = 0;
    return size;
}

// ---- the page and zoom gadgets ----

BEGIN_MESSAGE_MAP(CPageGadget, CButtonGadget)
ON_WM_CREATE()
END_MESSAGE_MAP()

int CPageGadget::OnCreate(CREATESTRUCT*)
{
    // The default handling comes first, and its -1 is passed on so that creation of the window
    // fails.
    if (Default() == -1)
        return -1;
    CreateButtons(kLeftBitmap, kRightBitmap);
    return 0;
}

// Differs from the page gadget only in its bitmaps and in the gadget it follows.
BEGIN_MESSAGE_MAP(CZoomGadget, CButtonGadget)
ON_WM_CREATE()
END_MESSAGE_MAP()

int CZoomGadget::OnCreate(CREATESTRUCT*)
{
    if (Default() == -1)
        return -1;
    CreateButtons(kLeftBitmap, kRightBitmap);
    return 0;
}
