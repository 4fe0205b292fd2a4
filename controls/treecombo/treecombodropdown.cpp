// The tree combo box's drop-down: the list windows, their layout, the mouse, the keys, the
// timers and all drawing.
#include "controls/treecombo/treecombobox.h"

#include "platform/base/cp1252.h"
#include "controls/common/drawing.h"
#include "winkit/windowutil.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// Borders and text margins of the lists, in pixels.
constexpr int kBorderX = 1, kBorderY = 1, kMarginX = 3, kMarginY = 2;

RECT ScreenArea() { return RECT{0, 0, GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN)}; }


// The bevel of the field and of the button: outer top and left, outer bottom and right,
// inner top and left, inner bottom and right.
void Bevel(CDC* dc, const RECT& r, COLORREF outerTL, COLORREF outerBR, COLORREF innerTL, COLORREF innerBR)
{
    const int l = r.left, t = r.top, rr = r.right, b = r.bottom;
    DrawLine(dc, outerTL, l, t, rr - 1, t);
    DrawLine(dc, outerTL, l, t + 1, l, b - 1);
    DrawLine(dc, outerBR, l, b - 1, rr, b - 1);
    DrawLine(dc, outerBR, rr - 1, t, rr - 1, b - 1);
    DrawLine(dc, innerTL, l + 1, t + 1, rr - 2, t + 1);
    DrawLine(dc, innerTL, l + 1, t + 2, l + 1, b - 2);
    DrawLine(dc, innerBR, l + 1, b - 2, rr - 1, b - 2);
    DrawLine(dc, innerBR, rr - 2, t + 1, rr - 2, b - 2);
}

}  // namespace

// ---- list windows ----

IMPLEMENT_DYNAMIC(CTreeComboList, CWnd)

BEGIN_MESSAGE_MAP(CTreeComboList, CWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

CTreeComboList::CTreeComboList(CTreeComboBox* combo, CTreeComboLevel* level) : m_pCombo(combo), m_pLevel(level)
{
    m_pLevel->m_pListWnd = this;
}

CTreeComboList::~CTreeComboList()
{
    if (m_pLevel && m_pLevel->m_pListWnd == this)
        m_pLevel->m_pListWnd = nullptr;
}

BOOL CTreeComboList::CreateList(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(0, kTreeComboListClass, "Corvelliant", style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, CWnd::SafeHwnd(parent), HMENU(static_cast<uint16_t>(id)));
}

void CTreeComboList::OnPaint()
{
    PAINTSTRUCT ps;
    CDC* dc = CDC::FromHandle(::BeginPaint(m_hWnd, &ps));
    m_pCombo->DrawList(this, dc, ps.rcPaint);
    ::EndPaint(m_hWnd, &ps);
}

// ---- layout ----

void CTreeComboBox::LayoutChain(CTreeComboLevel* level)
{
    CClientDC dc(this);
    CFont* old = m_bFontSet ? dc.SelectObject(&m_font) : nullptr;
    // The order runs from parent to child, because a sub-list is anchored at the parent's selected
    // row, and ItemRect takes that from the parent's finished layout. A chain started below the
    // root relies on the layout made when the parent was opened.
    for (CTreeComboLevel* l = level; l; l = l->SelectedSubLevel()) {
        RECT anchor;
        if (!l->m_pParent) {
            GetWindowRect(&anchor);
        } else {
            anchor = ItemRect(l->m_pParent, l->m_pParent->m_nSel);
        }
        LayoutLevel(&dc, l, anchor);
    }
    if (old)
        dc.SelectObject(old);
}

// Chooses the side, rows, columns, column widths and rectangle of one list, in screen pixels. The
// result stays in the level, where ItemRect, ItemAtPoint and DrawList read it.
void CTreeComboBox::LayoutLevel(CDC* dc, CTreeComboLevel* level, const RECT& anchor)
{
    const RECT screen = ScreenArea();
    const bool root = level->m_pParent == nullptr;
    const int n = std::max<int32_t>(level->Count(), 1);
    const int h = std::max(m_itemHeight, 1);
    // Rows are the whole items that fit, from 0 to n, and columns are n divided by rows, rounded
    // up. With 200 pixels, 16-pixel items and n 30 this gives 12 rows and 3 columns.
    auto fit = [&](int space, int* rows, int* cols) {
        *rows = std::clamp(space / h, 0, n);
        *cols = *rows == 0 ? 0 : (n - 1) / *rows + 1;
    };
    int rowsBelow, colsBelow, rowsAbove, colsAbove;
    // The root list hangs from the control's bottom edge or stands on its top edge. A sub-list
    // begins at the top of its parent row or, going up, ends at the bottom of it, hence the
    // swapped edges.
    fit(screen.bottom - 2 * kBorderY - (root ? anchor.bottom : anchor.top), &rowsBelow, &colsBelow);
    fit((root ? anchor.top : anchor.bottom) - screen.top - 2 * kBorderY, &rowsAbove, &colsAbove);
    // Below is preferred. Above wins when only it has room or when it saves two columns or more: 4
    // below against 2 above goes up, 3 against 2 stays below.
    const bool above = (colsBelow == 0 && colsAbove > 0) || (colsAbove > 0 && colsBelow - colsAbove >= 2);
    // At least one row and one column even when neither side has room, as later steps divide by
    // the rows and index the columns.
    level->m_nRows = std::max(above ? rowsAbove : rowsBelow, 1);
    level->m_nCols = std::max(above ? colsAbove : colsBelow, 1);

    RECT client;
    GetClientRect(&client);
    const int arrowWidth = std::max(m_arrow.valid ? m_arrow.size.cx : 0, m_selectedArrow.valid ? m_selectedArrow.size.cx : 0);
    level->m_colWidths.assign(static_cast<size_t>(level->m_nCols), client.right / 3);
    for (int32_t i = 0; i < level->Count(); ++i) {
        const CTreeComboItem* item = level->At(i);
        int width = dc->GetTextExtent(item->m_text, item->m_text.GetLength()).cx + 2 * kMarginX;
        if (item->HasItems())
            width += arrowWidth;
        // When the rows were raised from 0 to 1, item numbers run past the single column; the
        // minimum keeps them in it.
        int& column = level->m_colWidths[static_cast<size_t>(std::min(i / level->m_nRows, level->m_nCols - 1))];
        column = std::max(column, width);
    }
    if (root) {
        const int total = std::accumulate(level->m_colWidths.begin(), level->m_colWidths.end(), 0);
        // The root list is widened to about the control's width. With a client width of 151 and
        // columns of 50 and 60, 39 pixels are spare: each column gets 19 and the first one more.
        const int spare = client.right - 2 * kBorderX - total;
        if (spare > 0) {
            for (int& w : level->m_colWidths)
                w += spare / level->m_nCols;
            level->m_colWidths[0] += spare % level->m_nCols;
        }
    }
    const int W = std::accumulate(level->m_colWidths.begin(), level->m_colWidths.end(), 0) +
                  (level->m_nCols + 1) * kBorderX;
    const int H = 2 * kBorderY + level->m_nRows * h;
    // The list goes right if it fits there, or else to the side with more room.
    const int roomRight = screen.right - W - anchor.right, roomLeft = anchor.left - W - screen.left;
    const bool toRight = roomRight > 0 || roomLeft < roomRight;
    RECT& r = level->m_rect;
    if (root) {
        r.left = toRight ? anchor.left : anchor.right - W;
        r.top = above ? anchor.top - H : anchor.bottom;
    } else {
        // Sub-lists overlap the parent row by two pixels, and the border is taken off at the top
        // so that the first row lines up with the parent's row; going up, the last row does.
        r.left = toRight ? anchor.right - 2 * kBorderX : anchor.left + 2 * kBorderX - W;
        r.top = above ? anchor.bottom + kBorderY - H : anchor.top - kBorderY;
    }
    r.right = r.left + W;
    r.bottom = r.top + H;
}

// Items fill the columns from top to bottom. With 10 rows, index 14 lies in column 1, row 4. The
// rectangle is in screen coordinates, like m_rect, so callers drawing in the window must convert
// it.
RECT CTreeComboBox::ItemRect(const CTreeComboLevel* level, int32_t index) const
{
    const int rows = std::max(level->m_nRows, 1);
    const int column = std::clamp(index / rows, 0, std::max(level->m_nCols - 1, 0));
    const int row = index - column * rows;
    int left = level->m_rect.left + kBorderX;
    for (int c = 0; c < column && c < static_cast<int>(level->m_colWidths.size()); ++c)
        left += level->m_colWidths[static_cast<size_t>(c)] + kBorderX;
    const int width = column < static_cast<int>(level->m_colWidths.size()) ? level->m_colWidths[static_cast<size_t>(column)] : 0;
    const int top = level->m_rect.top + kBorderY + row * m_itemHeight;
    return RECT{left, top, left + width, top + m_itemHeight};
}

int32_t CTreeComboBox::ItemAtPoint(const CTreeComboLevel* level, POINT p) const
{
    if (level->Count() == 0 || !PtInRect(&level->m_rect, p) || m_itemHeight <= 0)
        return -1;
    int right = level->m_rect.left + kBorderX;
    int column = -1;
    for (int c = 0; c < static_cast<int>(level->m_colWidths.size()); ++c) {
        right += level->m_colWidths[static_cast<size_t>(c)] + kBorderX;
        if (right > p.x) {
            column = c;
            break;
        }
    }
    if (column < 0)
        return -1;
    const int row = std::max(p.y - level->m_rect.top - kBorderY, 0) / m_itemHeight;
    // The empty space under the last column's items gives the last item: with 14 items in 10 rows,
    // row 7 of column 1 would be 17 and becomes 13.
    return std::min<int32_t>(row + level->m_nRows * column, level->Count() - 1);
}

// ---- opening and closing ----

void CTreeComboBox::OpenLevel(CTreeComboLevel* level)
{
    if (level->m_pListWnd)
        return;
    auto* list = new CTreeComboList(this, level);
    // A child of the desktop is not clipped to the dialog, so the list can reach outside it. It is
    // created hidden and shown once it is on top and has its font.
    if (!list->CreateList(WS_CHILD | WS_CLIPSIBLINGS, level->m_rect, CWnd::FromHandle(::GetDesktopWindow()),
                          static_cast<UINT>(-1))) {
        delete list;
        return;
    }
    m_lists.push_back(list);
    list->BringWindowToTop();
    if (m_bFontSet)
        list->SendMessage(WM_SETFONT, static_cast<WPARAM>(HFONT(m_font).value), TRUE);
    list->ShowWindow(SW_SHOW);
}

void CTreeComboBox::OpenChain(CTreeComboLevel* level)
{
    for (CTreeComboLevel* l = level; l; l = l->SelectedSubLevel())
        OpenLevel(l);
}

// Callers remove the list from m_lists themselves. m_pHoverList has to be cleared here, since
// OnMouseMove follows it to the list it last saw.
void CTreeComboBox::DestroyList(CTreeComboList* list)
{
    if (m_pHoverList == list)
        m_pHoverList = nullptr;
    if (list->m_hWnd)
        list->DestroyWindow();
    delete list;
}

void CTreeComboBox::CloseLevel(CTreeComboLevel* level)
{
    // The deepest first: the open chain below the selected item.
    if (CTreeComboItem* item = level->Selected(); item && item->m_pSubLevel)
        CloseLevel(item->m_pSubLevel.get());
    if (CTreeComboList* list = level->m_pListWnd) {
        m_lists.erase(std::remove(m_lists.begin(), m_lists.end(), list), m_lists.end());
        DestroyList(list);
    }
}

// Closes each list whose level is no longer on the selected path and drops that level's selection,
// so it opens without a highlight next time.
void CTreeComboBox::CloseStaleLists()
{
    StopTimer(kTreeComboCloseTimer);
    const std::vector<CTreeComboList*> lists = m_lists;
    for (CTreeComboList* list : lists) {
        CTreeComboLevel* level = list->m_pLevel;
        if (IsOnPath(level))
            continue;
        m_lists.erase(std::remove(m_lists.begin(), m_lists.end(), list), m_lists.end());
        DestroyList(list);
        level->m_nSel = -1;
    }
}

void CTreeComboBox::ShowDropDown(BOOL show)
{
    if (!m_hWnd || (show ? TRUE : FALSE) == m_bDropped)
        return;
    if (show) {
        m_bDropped = TRUE;
        LayoutChain(&m_root);
        // The capture brings mouse messages over the list windows and outside to this control; the
        // lists handle none themselves.
        SetCapture();
        OpenChain(&m_root);
    } else {
        CloseLevel(&m_root);
        // Lists of levels off the path (left by a stale close still pending) go too.
        for (CTreeComboList* list : std::vector<CTreeComboList*>(m_lists))
            DestroyList(list);
        m_lists.clear();
        m_bDropped = FALSE;
    }
}

// Cancelling and committing both end here, and the saved path is selected again. After Commit that
// is the new path; otherwise the choice made in the lists is undone.
void CTreeComboBox::CloseUp()
{
    StopTimer(kTreeComboOpenTimer);
    StopTimer(kTreeComboCloseTimer);
    CloseStaleLists();
    if (m_hWnd && ::GetCapture() == m_hWnd)
        ReleaseCapture();
    m_bButtonTracking = false;
    SetButtonPressed(false);
    // The lists must be closed before SelectInLevel below, which would otherwise open sub-lists
    // and clear the selection in the sub-level.
    ShowDropDown(FALSE);
    m_pPendingLevel = nullptr;
    m_bLastPointValid = false;
    // The path shown before is selected again; levels below keep what they had.
    if (m_pSavedLevel)
        SelectInLevel(m_pSavedLevel, m_nSavedSel, true);
    if (m_hWnd)
        Invalidate(TRUE);
}

void CTreeComboBox::Commit()
{
    // RebuildText has to come first, as it saves the new path; CloseUp would otherwise bring back
    // the old one.
    RebuildText(TRUE);
    CloseUp();
}

void CTreeComboBox::StartTimer(UINT id)
{
    SetTimer(id, kTreeComboDelay);
    (id == kTreeComboOpenTimer ? m_openTimer : m_closeTimer) = true;
}

void CTreeComboBox::StopTimer(UINT id)
{
    bool& running = id == kTreeComboOpenTimer ? m_openTimer : m_closeTimer;
    if (running && m_hWnd)
        KillTimer(id);
    running = false;
}

// Only marks the row for painting. DrawList reads m_nSel later, so this may be called before the
// index changes.
void CTreeComboBox::RepaintItem(CTreeComboLevel* level, int32_t index)
{
    if (!level->m_pListWnd || index < 0)
        return;
    RECT r = ItemRect(level, index);
    level->m_pListWnd->ScreenToClient(&r);
    level->m_pListWnd->InvalidateRect(&r, FALSE);
}

// Moves the selection and, while dropped down, makes the open lists follow. Keys do it at once;
// the mouse goes through two timers, so a pointer passing over rows on its way to a sub-list does
// not open and close lists at each row.
void CTreeComboBox::SelectInLevel(CTreeComboLevel* level, int32_t index, bool atOnce)
{
    SelectParentChain(level);
    CTreeComboItem* current = level->Selected();
    // The path now ends at this level, so the highlight one level down goes, even when the index
    // is the same. While closed it stays, so restoring the saved path keeps deeper selections.
    if (m_bDropped && current && current->m_pSubLevel && current->m_pSubLevel->m_nSel >= 0) {
        CTreeComboLevel* sub = current->m_pSubLevel.get();
        RepaintItem(sub, sub->m_nSel);
        sub->m_nSel = -1;
    }
    if (level->m_nSel == index)
        return;
    RepaintItem(level, level->m_nSel);
    level->m_nSel = index;
    RepaintItem(level, index);
    if (!m_bDropped)
        return;
    // The close timer keeps running when it is already started, while the open timer below starts
    // anew at each change. Crossing several rows thus closes the old list about 300 ms after the
    // first one and opens a new list 300 ms after the last.
    if (atOnce)
        CloseStaleLists();
    else if (!m_closeTimer)
        StartTimer(kTreeComboCloseTimer);
    CTreeComboLevel* sub = level->SelectedSubLevel();
    m_pPendingLevel = sub;
    if (!sub) {
        StopTimer(kTreeComboOpenTimer);
    } else if (atOnce) {
        StopTimer(kTreeComboOpenTimer);
        LayoutChain(sub);
        OpenChain(sub);
        m_pPendingLevel = nullptr;
    } else {
        StopTimer(kTreeComboOpenTimer);
        StartTimer(kTreeComboOpenTimer);
    }
}

CTreeComboList* CTreeComboBox::ListAtPoint(POINT screen) const
{
    // The topmost open list under the point (sub-lists lie over their parents).
    for (auto it = m_lists.rbegin(); it != m_lists.rend(); ++it)
        if (PtInRect(&(*it)->m_pLevel->m_rect, screen) && (*it)->IsWindowVisible())
            return *it;
    return nullptr;
}

// ---- messages ----

BEGIN_MESSAGE_MAP(CTreeComboBox, CWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_MESSAGE(WM_SETFONT, OnSetFont)
ON_MESSAGE(WM_GETFONT, OnGetFont)
ON_MESSAGE(WM_GETTEXT, OnGetText)
ON_MESSAGE(WM_GETTEXTLENGTH, OnGetTextLength)
ON_MESSAGE(WM_SETTEXT, OnSetText)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_TIMER()
ON_WM_KEYDOWN()
ON_WM_CHAR()
ON_WM_SYSKEYDOWN()
ON_MESSAGE(WM_GETDLGCODE, OnGetDlgCode)
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_CANCELMODE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

LRESULT CTreeComboBox::OnSetFont(WPARAM font, LPARAM redraw)
{
    // A private copy is made from the given font, so m_font is the control's own to delete. If no
    // font comes or the copy fails, m_bFontSet stays false and no text is drawn.
    m_font.DeleteObject();
    m_bFontSet = false;
    LOGFONT lf;
    HFONT given(static_cast<uint16_t>(font));
    if (given && ::GetObject(given, sizeof lf, &lf) && m_font.CreateFontIndirect(&lf)) {
        CClientDC dc(this);
        CFont* old = dc.SelectObject(&m_font);
        TEXTMETRIC tm;
        dc.GetTextMetrics(&tm);
        dc.SelectObject(old);
        m_itemHeight = kMarginY * 2 + tm.tmHeight - tm.tmInternalLeading;
        m_bFontSet = true;
    }
    if (redraw)
        Invalidate(TRUE);
    return 0;
}

LRESULT CTreeComboBox::OnGetFont(WPARAM, LPARAM)
{
    return m_bFontSet ? static_cast<LRESULT>(HFONT(m_font).value) : 0;
}

LRESULT CTreeComboBox::OnGetText(WPARAM size, LPARAM buffer)
{
    char* out = reinterpret_cast<char*>(buffer);
    // The size counts the terminator and is taken as a signed 16-bit value, so 40000 becomes
    // negative and nothing is copied. With a size of 5 and the text "Fruit", "Frui" is copied and
    // 4 returned.
    const int limit = static_cast<int16_t>(size);
    if (!out || limit < 1)
        return 0;
    const int n = std::min(limit - 1, m_text.GetLength());
    std::memcpy(out, static_cast<LPCSTR>(m_text), static_cast<size_t>(n));
    out[n] = '\0';
    return n;
}

LRESULT CTreeComboBox::OnGetTextLength(WPARAM, LPARAM) { return m_text.GetLength(); }

void CTreeComboBox::OnLButtonDown(UINT, CPoint point)
{
    Default();
    // A press on the closed control drops the lists while the mouse button is still down, so the
    // user can drag into a list and release there to choose.
    if (PtInRect(&m_client, point) && !m_bDropped) {
        SetFocus();
        if (PtInRect(&m_buttonRect, point)) {
            m_bButtonTracking = true;
            SetButtonPressed(true);
        }
        ShowDropDown(TRUE);
        return;
    }
    POINT screen = point;
    ClientToScreen(&screen);
    if (!ListAtPoint(screen))
        CloseUp();
}

void CTreeComboBox::OnLButtonUp(UINT, CPoint point)
{
    m_bButtonTracking = false;
    SetButtonPressed(false);
    // Releasing over the control itself keeps the lists open, which makes a plain click enough to
    // drop them.
    if (!PtInRect(&m_client, point) && m_bDropped) {
        POINT screen = point;
        ClientToScreen(&screen);
        if (ListAtPoint(screen))
            Commit();
        else
            CloseUp();
    }
    Default();
}

void CTreeComboBox::OnMouseMove(UINT, CPoint point)
{
    if (m_bButtonTracking)
        SetButtonPressed(PtInRect(&m_buttonRect, point) != 0);
    POINT screen = point;
    ClientToScreen(&screen);
    CTreeComboList* over = m_bDropped ? ListAtPoint(screen) : nullptr;
    // Windows can send a mouse move though the pointer stands still, for instance when a window
    // opens under it. Ignoring it keeps the item chosen with the keys.
    if (m_bLastPointValid && over && screen.x == m_lastPoint.x && screen.y == m_lastPoint.y) {
        m_lastPoint = screen;
        return;
    }
    CTreeComboList* old = m_pHoverList;
    m_pHoverList = nullptr;
    if (over && over->m_pLevel) {
        SetButtonPressed(false);
        m_bButtonTracking = false;
        m_pHoverList = over;
        const int32_t index = ItemAtPoint(over->m_pLevel, screen);
        if (index >= 0)
            SelectInLevel(over->m_pLevel, index, false);
    }
    // The old list still exists here: selecting with atOnce false starts timers but destroys no
    // list.
    if (old && old != m_pHoverList) {
        CTreeComboLevel* oldLevel = old->m_pLevel;
        if (m_pHoverList) {
            // The pointer has reached another list, so the close started on the way there is
            // called off.
            StopTimer(kTreeComboCloseTimer);
            // Moving back up to an ancestor clears the list left; moving down keeps it.
            for (CTreeComboLevel* l = &m_root; l; l = l->SelectedSubLevel()) {
                if (l == oldLevel)
                    break;
                if (l == m_pHoverList->m_pLevel) {
                    RepaintItem(oldLevel, oldLevel->m_nSel);
                    oldLevel->m_nSel = -1;
                    break;
                }
            }
        } else {
            RepaintItem(oldLevel, oldLevel->m_nSel);
            oldLevel->m_nSel = -1;
        }
    }
    m_lastPoint = screen;
    m_bLastPointValid = true;
}

void CTreeComboBox::OnTimer(UINT id)
{
    if (id == kTreeComboOpenTimer) {
        StopTimer(kTreeComboOpenTimer);
        // ShowDropDown(FALSE) does not stop the timers, so this can fire after the lists were
        // closed.
        if (CTreeComboLevel* pending = m_pPendingLevel; pending && m_bDropped) {
            m_pPendingLevel = nullptr;
            LayoutChain(pending);
            OpenChain(pending);
        }
    } else if (id == kTreeComboCloseTimer) {
        CloseStaleLists();
    }
}

void CTreeComboBox::OnKeyDown(UINT key, UINT, UINT)
{
    if (key == VK_ESCAPE) {
        CloseUp();
    } else if (key == VK_RETURN) {
        if (m_bDropped)
            Commit();
    } else if (key == VK_F4) {
        if (m_bDropped)
            Commit();
        else
            ShowDropDown(TRUE);
        return;
    }
    const bool moving = key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT || key == VK_HOME ||
                        key == VK_END || key == VK_PRIOR || key == VK_NEXT;
    if (moving && m_bDropped) {
        CTreeComboLevel* l = DeepestSelectedLevel();
        const int32_t s = l->m_nSel, rows = std::max(l->m_nRows, 1), n = l->Count();
        int32_t d = s;
        bool act = true;
        switch (key) {
        case VK_UP:
            // With nothing selected, Up goes to the last item. From the first item it gives -1,
            // which the clamp below turns back into 0, so there is no wrapping.
            d = s < 0 ? n - 1 : s - 1;
            break;
        case VK_DOWN:
            d = s + 1;
            break;
        case VK_HOME:
            d = 0;
            break;
        case VK_END:
            d = n - 1;
            break;
        case VK_PRIOR:
            // Goes to the top of the column or, from there, to the top of the previous one. With
            // 10 rows, 14 goes to 10 and 10 to 0.
            d = s % rows == 0 && s >= rows ? s - rows : s - s % rows;
            break;
        case VK_NEXT:
            // Goes to the foot of the column, then to the foot of the next. With 10 rows and 25
            // items, 14 goes to 19, and 19 to 29, clamped to 24.
            d = s % rows == rows - 1 && s + 1 < n ? s + rows : s - s % rows + rows - 1;
            break;
        case VK_LEFT:
            // In the first column, Left steps back to the parent; d then equals the parent's
            // selection, so nothing is selected anew and the sub-list stays open without a
            // highlight.
            if (s < rows) {
                if (l->m_pParent) {
                    RepaintItem(l, l->m_nSel);
                    l->m_nSel = -1;
                    l = l->m_pParent;
                    d = l->m_nSel;
                }
            } else {
                d = s - rows;
            }
            break;
        case VK_RIGHT:
            if (CTreeComboLevel* sub = l->SelectedSubLevel()) {
                l = sub;
                d = 0;
            } else {
                act = false;
                // With no sub-list, Right looks for a further column in this level and then in
                // those above. With 10 rows, item 4 moves to 14; if no level has one, the
                // selection stays.
                for (CTreeComboLevel* up = l; up; up = up->m_pParent) {
                    const int32_t upRows = std::max(up->m_nRows, 1);
                    if (up->m_nSel >= 0 && up->m_nSel / upRows < up->m_nCols - 1) {
                        l = up;
                        d = up->m_nSel + upRows;
                        act = true;
                        break;
                    }
                }
            }
            break;
        default:
            break;
        }
        // An empty level would give std::clamp an upper bound of -1 below its lower bound, which
        // it does not allow.
        if (act && l->Count() > 0) {
            d = std::clamp<int32_t>(d, 0, l->Count() - 1);
            if (d != l->m_nSel)
                SelectInLevel(l, d, true);
        }
    } else if (moving) {
        ShowDropDown(TRUE);
    }
    Default();
}

void CTreeComboBox::OnChar(UINT ch, UINT, UINT)
{
    if (ch < 32)
        return;
    CTreeComboLevel* l = DeepestSelectedLevel();
    const char text[2] = {static_cast<char>(ch), '\0'};
    // The search begins after the current item, so pressing one letter again steps through the
    // items that start with it.
    const int found = FindString(l->m_nSel, text, l);
    if (found < 0)
        return;
    ShowDropDown(TRUE);
    SelectInLevel(l, found, true);
}

void CTreeComboBox::OnSysKeyDown(UINT key, UINT, UINT)
{
    if (key == VK_UP || key == VK_DOWN) {
        if (m_bDropped)
            Commit();
        else
            ShowDropDown(TRUE);
        return;
    }
    Default();
}

LRESULT CTreeComboBox::OnGetDlgCode(WPARAM, LPARAM lParam)
{
    LRESULT code = Default();
    static const UINT kEscEnter[] = {VK_ESCAPE, VK_RETURN, 0};
    // While dropped down, Enter and Esc are claimed, so the dialog does not act on its default or
    // Cancel button. When closed they are left to the dialog.
    if (m_bDropped && IsKeyMessage(reinterpret_cast<const MSG*>(lParam), kEscEnter))
        return code | DLGC_WANTARROWS | DLGC_WANTALLKEYS;
    return code | DLGC_WANTARROWS | DLGC_WANTCHARS;
}

void CTreeComboBox::OnSetFocus(CWnd*)
{
    Invalidate(TRUE);
    Default();
}

void CTreeComboBox::OnKillFocus(CWnd*)
{
    Default();
    CloseUp();
}

void CTreeComboBox::OnCancelMode()
{
    Default();
    CloseUp();
}

void CTreeComboBox::OnDestroy()
{
    // Destroyed while dropped down (it holds the capture then): its lists go with it.
    StopTimer(kTreeComboOpenTimer);
    StopTimer(kTreeComboCloseTimer);
    // Forces ShowDropDown past its early return, so it clears up lists in every case.
    m_bDropped = TRUE;
    ShowDropDown(FALSE);
    if (::GetCapture() == m_hWnd)
        ReleaseCapture();
    Default();
}

// ---- drawing ----

void CTreeComboBox::SetButtonPressed(bool pressed)
{
    if (m_bButtonPressed == pressed)
        return;
    m_bButtonPressed = pressed;
    if (m_hWnd)
        InvalidateRect(&m_buttonRect, FALSE);
}

BOOL CTreeComboBox::OnEraseBkgnd(CDC* dc)
{
    // Only the frame is drawn here. OnPaint fills the button and the text area, which together
    // cover the rest, and returning TRUE keeps the background from being erased, which would
    // flicker.
    Bevel(dc, m_client, m_colors[kShadow], m_colors[kLight], m_colors[kBlack], m_colors[kWhite]);
    return TRUE;
}

void CTreeComboBox::DrawButton(CDC* dc)
{
    const int w = m_buttonRect.right - m_buttonRect.left, h = m_buttonRect.bottom - m_buttonRect.top;
    if (w <= 0 || h <= 0)
        return;
    CDC memory;
    memory.CreateCompatibleDC(dc);
    CBitmap picture;
    picture.CreateCompatibleBitmap(dc, w, h);
    CBitmap* old = memory.SelectObject(&picture);
    const RECT r{0, 0, w, h};
    FillSolidRect(&memory, &r, m_colors[kFace]);
    if (m_button.valid) {
        RECT dest{(w - m_button.size.cx) / 2, (h - m_button.size.cy) / 2, 0, 0};
        if (m_bButtonPressed)
            OffsetRect(&dest, 1, 1);
        dest.right = dest.left + m_button.size.cx;
        dest.bottom = dest.top + m_button.size.cy;
        DrawTransparentBitmap(&memory, dest, &m_button.bitmap, nullptr, m_pPalette, 0, 0);
    }
    if (!IsWindowEnabled())
        DrawEmbossedImage(&memory, r, m_colors[kFace], m_colors[kLight], m_colors[kLight], m_colors[kShadow]);
    if (m_bButtonPressed)
        FrameSolidRect(&memory, &r, m_colors[kShadow], 1);
    else
        Bevel(&memory, r, m_colors[kWhite], m_colors[kBlack], m_colors[kLight], m_colors[kShadow]);
    dc->BitBlt(m_buttonRect.left, m_buttonRect.top, w, h, &memory, 0, 0, SRCCOPY);
    // A bitmap must not be deleted while selected in a DC, and picture is destroyed before memory,
    // in reverse order of declaration.
    memory.SelectObject(old);
}

void CTreeComboBox::OnPaint()
{
    PAINTSTRUCT ps;
    CDC* dc = CDC::FromHandle(::BeginPaint(m_hWnd, &ps));
    CPalette* oldPalette = m_pPalette ? dc->SelectPalette(m_pPalette, FALSE) : nullptr;
    if (m_pPalette)
        dc->RealizePalette();
    DrawButton(dc);
    const bool focused = ::GetFocus() == m_hWnd;
    FillSolidRect(dc, &m_textArea, focused ? m_colors[kHighlight] : m_colors[kTextArea]);
    if (m_bFontSet && !m_text.IsEmpty()) {
        CFont* old = dc->SelectObject(&m_font);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(focused ? m_colors[kHighlightText] : m_colors[kText]);
        RECT text = m_textRect;
        dc->DrawText(m_text, m_text.GetLength(), &text, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
        dc->SelectObject(old);
    }
    if (oldPalette)
        dc->SelectPalette(oldPalette, FALSE);
    ::EndPaint(m_hWnd, &ps);
}

void CTreeComboBox::DrawList(CTreeComboList* list, CDC* dc, const RECT& update)
{
    CTreeComboLevel* level = list->m_pLevel;
    RECT client;
    list->GetClientRect(&client);
    const int w = client.right, h = client.bottom;
    if (w <= 0 || h <= 0 || !level)
        return;
    CDC memory;
    memory.CreateCompatibleDC(dc);
    CBitmap picture;
    picture.CreateCompatibleBitmap(dc, w, h);
    CBitmap* old = memory.SelectObject(&picture);
    CPalette* oldPalette = m_pPalette ? memory.SelectPalette(m_pPalette, FALSE) : nullptr;
    if (m_pPalette)
        memory.RealizePalette();
    FillSolidRect(&memory, &client, level->m_pParent ? m_colors[kSubList] : m_colors[kTextArea]);
    FrameSolidRect(&memory, &client, m_colors[kFrame], 1);
    int x = kBorderX;
    for (size_t c = 0; c + 1 < level->m_colWidths.size(); ++c) {
        x += level->m_colWidths[c];
        DrawLine(&memory, m_colors[kFrame], x, 1, x, h - 1);
        x += kBorderX;
    }
    if (m_bFontSet) {
        CFont* oldFont = memory.SelectObject(&m_font);
        memory.SetBkMode(TRANSPARENT);
        for (int32_t i = 0; i < level->Count(); ++i) {
            RECT item = ItemRect(level, i);
            OffsetRect(&item, -level->m_rect.left, -level->m_rect.top);
            RECT overlap;
            // Rows outside the update area can be skipped although the whole bitmap is copied
            // below, because the DC from BeginPaint clips to that area.
            if (!IntersectRect(&overlap, &item, &update))
                continue;
            const bool selected = i == level->m_nSel;
            if (selected)
                FillSolidRect(&memory, &item, m_colors[kHighlight]);
            RECT text = item;
            const CTreeComboItem* entry = level->At(i);
            const Bitmap& arrow = selected ? m_selectedArrow : m_arrow;
            if (entry->HasItems() && arrow.valid) {
                RECT dest{item.right - arrow.size.cx, item.top + (item.bottom - item.top - arrow.size.cy) / 2, item.right, 0};
                dest.bottom = dest.top + arrow.size.cy;
                DrawTransparentBitmap(&memory, dest, const_cast<CBitmap*>(&arrow.bitmap), nullptr, m_pPalette, 0,
                                      arrow.size.cy - 1);
                text.right = dest.left;
            }
            InflateRect(&text, -2, -1);
            memory.SetTextColor(selected ? m_colors[kHighlightText] : m_colors[kText]);
            memory.DrawText(entry->m_text, entry->m_text.GetLength(), &text, DT_NOPREFIX | DT_SINGLELINE);
        }
        memory.SelectObject(oldFont);
    }
    dc->BitBlt(0, 0, w, h, &memory, 0, 0, SRCCOPY);
    if (oldPalette)
        memory.SelectPalette(oldPalette, FALSE);
    memory.SelectObject(old);
}
