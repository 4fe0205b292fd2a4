/*
 * Builds, lays out, paints and updates a tool bar that can run across or down the side. Create
 * makes the window, loads the strip, derives the sizes and adds the title; SetLayout then turns a
 * list of codes into framework items, with the bar's own controls standing on separator items.
 * GetItemRect, HitTest and LayoutItems share one geometry: items start inside the borders and each
 * begins on the last pixel of the one before, so a change to one must be made in the others. The
 * title font is one static object shared by the bars.
 */
#include "controls/bars/maintoolbar.h"

#include "app/core/resourcestring.h"
#include "platform/gdi/text.h"
#include "platform/kernel/debugtrace.h"
#include "platform/resources/resource.h"
#include "storage/stringcache.h"
#include "view/palette/apppalette.h"
#include "winkit/windowutil.h"

#include <algorithm>
#include <cstring>
#include <vector>

// ---- the title ----

BEGIN_MESSAGE_MAP(CBarTitle, CWnd)
ON_WM_PAINT()
ON_MESSAGE(WM_SETTEXT, OnSetText)
END_MESSAGE_MAP()

LRESULT CBarTitle::OnSetText(WPARAM, LPARAM)
{
    // The default handling stores the new text first; the repaint then reads it back with
    // GetWindowText.
    LRESULT result = Default();
    Invalidate(TRUE);
    return result;
}

void CBarTitle::OnPaint()
{
    CPaintDC dc(this);
    RECT r;
    GetClientRect(&r);
    ::FillRect(dc.m_hDC, &r, ::GetSysColorBrush(COLOR_BTNFACE));
    // The title's own font comes first, then the one the parent answers to WM_GETFONT. With
    // neither, only the background is painted.
    HFONT font = m_pFont ? HFONT(*m_pFont) : HFONT();
    if (!font)
        if (HWND parent = ::GetParent(m_hWnd))
            font = HFONT(static_cast<uint16_t>(::SendMessage(parent, WM_GETFONT, 0, 0)));
    if (!font)
        return;
    UINT format = 0;
    // The low four bits hold one static type as a value, not as separate flags, so they are
    // compared whole. Other types leave just the filled background.
    switch (GetStyle() & 0x0F) {
    case SS_LEFT:
        format = DT_WORDBREAK;
        break;
    case SS_CENTER:
        format = DT_WORDBREAK | DT_CENTER;
        break;
    case SS_RIGHT:
        format = DT_WORDBREAK | DT_RIGHT;
        break;
    case SS_SIMPLE:
        format = DT_SINGLELINE | DT_NOCLIP;
        break;
    case SS_LEFTNOWORDWRAP:
        format = DT_SINGLELINE;
        break;
    default:
        return;
    }
    CString text;
    GetWindowText(text);
    // The earlier font goes back into the DC at the end, so the shared font is not left selected
    // in it.
    HGDIOBJ old = ::SelectObject(dc.m_hDC, font);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkMode(TRANSPARENT);
    ::DrawText(dc.m_hDC, text, text.GetLength(), &r, format);
    ::SelectObject(dc.m_hDC, old);
}

// ---- picture buttons in bars ----

BEGIN_MESSAGE_MAP(CBarImageButton, CImageButton)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CBarImageButton::OnPaint()
{
    CPaintDC dc(this);
    if (!m_pBitmap || !m_pBitmap->m_hObject)
        return;
    // A bitmap of 72 by 46 has frames of 24 by 23; a disabled button then copies from x 48, y 23.
    const int frameWidth = m_bitmapWidth / 3, frameHeight = m_bitmapHeight / 2;
    // Disabled wins over pressed.
    const int column = !IsWindowEnabled() ? 2 : m_bPressed ? 1 : 0;
    CDC memory;
    if (!memory.CreateCompatibleDC(&dc))
        return;
    // The palette is selected before the copy and taken out again afterwards, so the memory DC
    // does not go away still holding it.
    CPalette* palette = GetAppPalette();
    CPalette* oldPalette = palette ? memory.SelectPalette(palette, FALSE) : nullptr;
    if (palette)
        memory.RealizePalette();
    CBitmap* old = memory.SelectObject(m_pBitmap);
    dc.BitBlt(0, 0, frameWidth, frameHeight, &memory, column * frameWidth, frameHeight, SRCCOPY);
    // A bitmap can be selected into one DC at a time, so it must be released here for the next
    // paint to select it.
    memory.SelectObject(old);
    if (oldPalette)
        memory.SelectPalette(oldPalette, FALSE);
}

// ---- the bar ----

IMPLEMENT_DYNAMIC(CMainToolBar, CToolBarEx)

BEGIN_MESSAGE_MAP(CMainToolBar, CToolBarEx)
ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTest)
END_MESSAGE_MAP()

namespace {
// Made on first use and kept until FreeTitleFont; titles hold the bare pointer.
CFont* s_titleFont = nullptr;

void SetBorders(CControlBar& bar)
{
    bar.m_cxLeftBorder = bar.m_cyTopBorder = bar.m_cyBottomBorder = bar.m_cxRightBorder = 4;
}
}  // namespace

CMainToolBar::CMainToolBar(UINT barId, UINT alternativeId, UINT bitmapId)
    : m_barId(barId), m_alternativeId(alternativeId), m_bitmapId(bitmapId)
{
    SetBorders(*this);
}

CMainToolBar::~CMainToolBar() = default;

BOOL CMainToolBar::GetTitle(CString&) const { return FALSE; }

BOOL CMainToolBar::TitleFromString(UINT id, CString& text)
{
    CStringCache& cache = GetResourceStringCache();
    CStringCacheEntry* entry = cache.Find(id);
    if (!entry)
        entry = cache.Load(id);
    // A missing string still counts as a title, so the bar gets its title window and can be given
    // a text later.
    text = entry ? entry->GetString() : CString();
    return TRUE;
}

CFont* CMainToolBar::GetTitleFont()
{
    if (!s_titleFont) {
        LOGFONT lf;
        // A negative height asks for the character height without the internal leading; a positive
        // one would mean the whole cell.
        lf.lfHeight = -9;
        lf.lfWeight = FW_NORMAL;
        lf.lfPitchAndFamily = FF_SWISS | VARIABLE_PITCH;
        std::strcpy(lf.lfFaceName, "Arial");
        auto* font = new CFont;
        // On failure the static pointer stays null, so the next call tries again.
        if (!font->CreateFontIndirect(&lf)) {
            delete font;
            return nullptr;
        }
        s_titleFont = font;
    }
    return s_titleFont;
}

void CMainToolBar::FreeTitleFont()
{
    // Titles keep using the pointer they were given, so call this once they no longer paint. A
    // second call does nothing, and GetTitleFont makes a new font afterwards.
    delete s_titleFont;
    s_titleFont = nullptr;
}

BOOL CMainToolBar::Create(CWnd* parent, DWORD style)
{
    SetBorders(*this);
    if (!CToolBarEx::Create(parent, style, m_barId))
        return FALSE;
    SetBorders(*this);  // the framework's creation has borders of its own
    if (!LoadBitmap(m_bitmapId))
        return FALSE;
    // With the default image of 24 by 23 the buttons are 31 by 30. The title rectangle below and
    // the layout depend on these sizes, so they are set first.
    SetSizes(SIZE{m_imageWidth + 7, m_imageHeight + 7}, SIZE{m_imageWidth, m_imageHeight});
    CString title;
    if (GetTitle(title)) {
        CFont* font = GetTitleFont();
        int height = 0;
        if (font) {
            // The title window is made as high as one line of its font, which has to be measured
            // in a DC with that font selected. Without a font the height stays 0.
            HDC dc = ::GetDC(HWND());
            HGDIOBJ old = ::SelectObject(dc, HFONT(*font));
            TEXTMETRIC tm;
            ::GetTextMetrics(dc, &tm);
            ::SelectObject(dc, old);
            ::ReleaseDC(HWND(), dc);
            height = tm.tmHeight;
        }
        // With borders of 4 and buttons 31 wide, the title runs from x 4 to 37.
        const RECT r{m_cxLeftBorder, m_cyTopBorder, m_cxLeftBorder + m_sizeButton.cx + 2, m_cyTopBorder + height};
        // A title that cannot be made does not fail the bar.
        if (m_title.Create(nullptr, title, WS_CHILD | WS_VISIBLE | SS_LEFT, r, this, kTitleId))
            m_title.m_pFont = font;
    }
    return TRUE;
}

void CMainToolBar::SetSizes(SIZE button, SIZE image)
{
    m_sizeButton = button;
    m_sizeImage = image;
    // Sizes may be set before the window exists; then there is nothing to repaint.
    if (m_hWnd)
        Invalidate();
}

RECT CMainToolBar::Inset(RECT r) const
{
    // Each border line takes one pixel, then the blank border is added inside it.
    if (m_dwStyle & CBRS_BORDER_LEFT)
        r.left += 1;
    if (m_dwStyle & CBRS_BORDER_TOP)
        r.top += 1;
    if (m_dwStyle & CBRS_BORDER_RIGHT)
        r.right -= 1;
    if (m_dwStyle & CBRS_BORDER_BOTTOM)
        r.bottom -= 1;
    r.left += m_cxLeftBorder;
    r.top += m_cyTopBorder;
    r.right -= m_cxRightBorder;
    r.bottom -= m_cyBottomBorder;
    return r;
}

CSize CMainToolBar::CalcFixedLayout(BOOL, BOOL)
{
    // Insetting an empty rectangle yields the margins, the right and bottom ones negative. With a
    // bottom line only, top is 4 and bottom -5, so buttons 30 high give a bar of 39. The long
    // direction is given as 32767, more than any window needs.
    const RECT in = Inset(RECT{0, 0, 0, 0});
    if (IsVertical())
        return CSize(m_sizeButton.cx + in.left - in.right, 32767);
    return CSize(32767, m_sizeButton.cy + in.top - in.bottom);
}

void CMainToolBar::GetItemRect(int index, RECT* rect) const
{
    *rect = RECT{0, 0, 0, 0};
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return;
    // Down the side with buttons 30 high: the title item starts at 4, the 1-pixel separator at 33,
    // and the first real item at 33 as well, since a length of 1 less the overlap adds nothing. A
    // separator of 0 moves the next item back one pixel.
    const RECT in = Inset(RECT{0, 0, 0, 0});
    const bool vertical = IsVertical();
    // Every item, separators too, overlaps the next by one pixel.
    auto extent = [&](const Item& it) {
        return (it.style & TBBS_SEPARATOR) ? it.width : vertical ? m_sizeButton.cy : m_sizeButton.cx;
    };
    int at = vertical ? in.top : in.left;
    for (int i = 0; i < index; ++i)
        at += extent(m_items[static_cast<size_t>(i)]) - 1;
    const int size = extent(m_items[static_cast<size_t>(index)]);
    *rect = vertical ? RECT{in.left, at, in.left + m_sizeButton.cx, at + size}
                     : RECT{at, in.top, at + size, in.top + m_sizeButton.cy};
}

int CMainToolBar::HitTest(POINT point) const
{
    if (!IsVertical())
        return CToolBarEx::HitTest(point);
    const RECT in = Inset(RECT{0, 0, 0, 0});
    // Only the column of buttons counts; the borders beside it answer -1.
    if (point.x < in.left || point.x >= in.left + m_sizeButton.cx)
        return -1;
    int top = in.top;
    for (size_t i = 0; i < m_items.size(); ++i) {
        // Reached for a point above the first item, and for one inside a separator, once the next
        // item starts below it.
        if (top > point.y)
            return -1;
        const Item& it = m_items[i];
        // Must match the lengths in GetItemRect. A button at 33 that is 30 high ends at 62, where
        // the next one starts; a point at 62 goes to the first of the two.
        const int height = (it.style & TBBS_SEPARATOR) ? it.width : m_sizeButton.cy;
        // The item's last pixel is the next one's first: a separator there gives it on.
        if (point.y <= top + height - 1 && !(it.style & TBBS_SEPARATOR))
            return static_cast<int>(i);
        top += height - 1;
    }
    return -1;
}

void CMainToolBar::DoPaint(CDC* dc)
{
    // The framework paints a bar that runs across; only the vertical one is drawn here, placed by
    // GetItemRect.
    if (!IsVertical()) {
        CToolBarEx::DoPaint(dc);
        return;
    }
    CControlBar::DoPaint(dc);
    DrawState ds{};
    // Once this succeeds, EndDrawButton has to follow, so the loop below must not return early.
    if (!PrepareDrawButton(dc, ds))
        return;
    m_hdcImages = ds.images;
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
        const Item& it = m_items[static_cast<size_t>(i)];
        // Slots of the bar's own controls are separators too, and those windows paint themselves.
        if (it.style & TBBS_SEPARATOR)
            continue;
        RECT r;
        GetItemRect(i, &r);
        if (dc->RectVisible(&r))
            DrawButton(dc, r.left, r.top, it.image, it.style);
    }
    m_hdcImages = HDC();
    EndDrawButton(ds);
}

void CMainToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL bDisableIfNoHndler)
{
    UpdateButtons(target, bDisableIfNoHndler);
}

void CMainToolBar::UpdateButtons(CCmdTarget* target, BOOL bDisableIfNoHndler)
{
    UpdateButtonStates(target, bDisableIfNoHndler);
    // Controls on separator items get no update as buttons, so the child windows are walked and
    // each is asked for by its own id. The title is no command and is skipped.
    for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        const int id = ::GetDlgCtrlID(c);
        if (id <= 0 || id == static_cast<int>(kTitleId))
            continue;
        // A fresh object for each control keeps one handler's answer from carrying over to the
        // next. m_pOther makes Enable act on the control's window.
        CCmdUI state;
        state.m_nID = static_cast<UINT>(id);
        state.m_pOther = FromHandle(c);
        state.DoUpdate(target, bDisableIfNoHndler);
    }
}

int CMainToolBar::ImageOf(UINT id) const
{
    // 0 is also the image of the first entry, so the answer cannot tell an absent command from
    // that one.
    const UINT* list = GetButtonList();
    for (int i = 0; list && list[i] != kEndOfList; ++i)
        if (list[i] == id)
            return i;
    return 0;
}

int CMainToolBar::ButtonIndexOf(UINT id) const { return CommandToIndex(id); }

UINT CMainToolBar::GetButtonState(UINT id) const
{
    const int index = ButtonIndexOf(id);
    return index < 0 ? 0 : GetButtonStyle(index);
}

BOOL CMainToolBar::FindSlot(UINT, Slot*) { return FALSE; }

void CMainToolBar::GetOwnControls(CWnd**, int* count) { *count = 0; }

BOOL CMainToolBar::CreateImageButton(UINT id, UINT bitmapId, CBarImageButton& button)
{
    // Made without WS_VISIBLE and with no size; LayoutItems gives it both. The bar's own window
    // must already exist as its parent.
    if (!button.CWnd::Create(nullptr, "", WS_CHILD | WS_CLIPSIBLINGS, RECT{0, 0, 0, 0}, this, id))
        return FALSE;
    if (bitmapId == 0)
        return TRUE;
    auto* bitmap = new CBitmap;
    if (!LoadDIBResource(*bitmap, MAKEINTRESOURCE(static_cast<WORD>(bitmapId)), GetAppPalette(), RT_BITMAP)) {
        // The bitmap is still this function's until SetBitmap gets it. The button's window stays
        // after this failure, so a layout still places it.
        delete bitmap;
        return FALSE;
    }
    button.SetBitmap(bitmap, TRUE, TRUE);
    return TRUE;
}

void CMainToolBar::CreateImageButtons(const UINT (*pairs)[2], int count, CBarImageButton* buttons)
{
    for (int i = 0; i < count; ++i)
        CreateImageButton(pairs[i][0], pairs[i][1], buttons[i]);
}

BOOL CMainToolBar::SetLayout(const UINT* list)
{
    int count = 0;
    // The list must end with kEndOfList, since nothing else stops the count.
    while (list[count] != kEndOfList)
        ++count;
    return LayoutItems(list, count, TRUE);
}

BOOL CMainToolBar::LayoutItems(const UINT* codes, int count, BOOL title)
{
    // The title takes items 0 and 1, so code k becomes item k + 2.
    const int first = title ? 2 : 0;
    std::vector<CWnd*> placed;
    constexpr UINT kShow = SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOZORDER;
    if (SetButtons(nullptr, count + first)) {
        if (title) {
            // Room for the title: one button height down the side, or one and a half widths
            // across, 46 for buttons of 31.
            SetButtonInfo(0, kTitleItem, TBBS_SEPARATOR, IsVertical() ? m_sizeButton.cy : m_sizeButton.cx * 3 / 2);
            SetButtonInfo(1, 0, TBBS_SEPARATOR, 1);
        }
        for (int k = 0; k < count; ++k) {
            const int i = first + k;
            const UINT code = codes[k];
            Slot slot;
            if (code == kSeparator) {
                SetButtonInfo(i, 0, TBBS_SEPARATOR, kDefaultSeparatorWidth);
            } else if (code == kHalfSeparator) {
                // Buttons 30 high give 17, of which 16 show after the overlap.
                SetButtonInfo(i, 0, TBBS_SEPARATOR, m_sizeButton.cy / 2 + 2);
            } else if (code == kNoSeparator) {
                SetButtonInfo(i, 0, TBBS_SEPARATOR, 0);
            } else if (FindSlot(code, &slot) && slot.control && slot.control->m_hWnd) {
                RECT r;
                if (slot.width == 0) {
                    // The item is set before its rectangle is asked for, because GetItemRect adds
                    // up the stored widths. The items must be filled in ascending order for the
                    // same reason.
                    SetButtonInfo(i, code, TBBS_SEPARATOR, m_sizeButton.cx);
                    GetItemRect(i, &r);
                    slot.control->SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, kShow);
                } else {
                    SetButtonInfo(i, code, TBBS_SEPARATOR, slot.width);
                    GetItemRect(i, &r);
                    // A combo box starts at y 3 and is 8 narrower than its separator: 92 in a slot
                    // of 100. The height of 150 includes the dropped list.
                    slot.control->SetWindowPos(nullptr, r.left, 3, r.right - r.left - 8, 150, kShow);
                }
                // Remembered so that the pass over the own controls does not hide it again.
                placed.push_back(slot.control);
            } else {
                SetButtonInfo(i, code, TBBS_BUTTON, ImageOf(code));
            }
        }
    }
    // The moves above are made without redrawing, so the whole bar is repainted here.
    Invalidate(TRUE);
    // An override of GetOwnControls may write at most eight pointers.
    CWnd* own[8];
    int ownCount = 0;
    GetOwnControls(own, &ownCount);
    for (int k = 0; k < ownCount; ++k)
        if (own[k]->m_hWnd && std::find(placed.begin(), placed.end(), own[k]) == placed.end())
            own[k]->SetWindowPos(nullptr, -2, -2, 1, 1, SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOZORDER);
    // Sent at once so the new items get their enabled and checked states now; TRUE disables those
    // without a handler.
    return static_cast<BOOL>(SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0));
}

LRESULT CMainToolBar::OnHelpHitTest(WPARAM wParam, LPARAM lParam)
{
    const POINT point = CPoint(static_cast<DWORD>(lParam));
    // The bar's controls sit on separators, which the framework's test does not see as buttons, so
    // a child window under the point answers with its own id. Over the title or the bare bar the
    // framework decides.
    HWND child = ::ChildWindowFromPoint(m_hWnd, point);
    if (child && child != m_hWnd) {
        const int id = ::GetDlgCtrlID(child);
        DebugTrace("child id is %d\r\n", id);
        if (id != 0 && id != static_cast<int>(kTitleId))
            return static_cast<LRESULT>(id);
    }
    return CToolBarEx::OnHelpHitTest(wParam, lParam);
}

void CMainToolBar::MakeBoxFont(CFont& font, WORD& unit)
{
    BOOL made = FALSE;
    if (::GetSystemMetrics(SM_DBCSENABLED)) {
        made = font.CreateStockObject(SYSTEM_FONT);
    } else {
        LOGFONT lf;
        lf.lfHeight = -10;
        lf.lfWeight = FW_BOLD;
        lf.lfPitchAndFamily = FF_SWISS | VARIABLE_PITCH;
        std::strcpy(lf.lfFaceName, "MS Sans Serif");
        made = font.CreateFontIndirect(&lf);
    }
    LOGFONT read;
    // The font is read back because the system font's height is not known beforehand. A height of
    // -10 gives 10 * 3 / 4 = 7, and the unit is at least 4; an unreadable font gives 8.
    if (made && font.GetObject(sizeof read, &read) > 0) {
        const int height = read.lfHeight < 0 ? -read.lfHeight : read.lfHeight;
        unit = static_cast<WORD>(std::max(4, height * 3 / 4));
    } else {
        unit = 8;
    }
}
