/*
 * Runs a popup that shows a grid of cells with optional none and more rows, and tells its owner by
 * a command when something is chosen. Create asks the derived class for the grid through Setup,
 * lays out the three areas and makes the window. Mouse and arrow keys only move m_current through
 * SetCurrent; a button release or Enter goes on to Choose, which ends in Notify or just Close.
 * Losing the focus closes the popup without a command.
 */
#include "controls/gallery/popupwnd.h"

#include "app/core/resourcestring.h"
#include "controls/pickers/popupfont.h"
#include "view/palette/apppalette.h"
#include "winkit/windowutil.h"

#include <algorithm>

// ---- the popup window ----

BEGIN_MESSAGE_MAP(CPopupWnd, CWnd)
ON_WM_KILLFOCUS()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CPopupWnd::Close()
{
    // Destroying the window takes its focus away, which asks to close it again.
    if (!m_hWnd || m_closing)
        return;
    // The flag is cleared after DestroyWindow returns, so the object must outlive its window; a
    // derived class must not delete itself when the window goes.
    m_closing = TRUE;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    DestroyWindow();
    m_closing = FALSE;
}

// The global qualifier matters: without it the method would call itself.
CFont* CPopupWnd::GetPopupFont() { return ::GetPopupFont(); }

void CPopupWnd::OnKillFocus(CWnd*) { Close(); }

BOOL CPopupWnd::OnEraseBkgnd(CDC* dc)
{
    RECT client{};
    GetClientRect(&client);
    CBrush face(::GetSysColor(COLOR_BTNFACE));
    dc->FillRect(&client, &face);
    return TRUE;
}

// ---- the grid ----

BEGIN_MESSAGE_MAP(CGalleryPopup, CPopupWnd)
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

TEXTMETRIC CGalleryPopup::PopupMetrics(CFont* font)
{
    TEXTMETRIC tm{};
    HDC screen = ::GetDC(HWND());
    // Without a font the DC keeps its default one, and the metrics returned are those.
    HGDIOBJ old = ::SelectObject(screen, font ? HGDIOBJ(font->GetSafeHandle()) : HGDIOBJ());
    ::GetTextMetrics(screen, &tm);
    if (font)
        ::SelectObject(screen, old);
    ::ReleaseDC(HWND(), screen);
    return tm;
}

BOOL CGalleryPopup::Create(CWnd* parent, UINT commandId)
{
    m_parent = CWnd::SafeHwnd(parent);
    // Setup must run first, as all the sizes below are worked out from the columns, rows, cell
    // sizes and row flags it sets.
    Setup(parent);
    const int text = PopupMetrics(GetPopupFont()).tmHeight + 8;
    const int none = m_hasNoneCell ? GetNoneRowHeight(text) : 0;
    const int more = m_hasMoreCell ? GetMoreRowHeight(text) : 0;
    const int width = m_columns * m_cellWidth + 8;
    // Four pixels of margin surround the stacked areas. Five rows of 18 pixels with none and more
    // rows of 21 give 90 + 21 + 25 + 4 = 140: the none row spans 4 to 25, the grid 25 to 115 and
    // the more row 115 to 136.
    const int height = m_rows * m_cellHeight + more + (none + 4) + 4;
    m_gridRect = RECT{4, none + 4, width - 4, height - more - 4};
    m_noneRect = RECT{4, 4, width - 4, none + 4};
    m_moreRect = RECT{4, m_gridRect.bottom, width - 4, m_gridRect.bottom + more};
    m_commandId = commandId;
    LPCSTR cls = AfxRegisterWndClass(CS_DBLCLKS | CS_SAVEBITS, ::LoadCursor(HINSTANCE(), IDC_ARROW));
    // The window is made hidden at the screen's corner; the caller has to place and show it.
    return CreateEx(0, cls, "", WS_POPUP | WS_BORDER, 0, 0, width, height, m_parent, HMENU());
}

// Cells count row by row, so with five columns cell 7 is column 2, row 1. A number that is neither
// a grid cell nor one of the two rows gives an empty rectangle.
RECT CGalleryPopup::CellRect(int cell) const
{
    if (cell == kNoneCell)
        return m_noneRect;
    if (cell == kMoreCell)
        return m_moreRect;
    if (cell < 0 || cell >= m_columns * m_rows)
        return RECT{};
    const int column = cell % m_columns, row = cell / m_columns;
    const LONG left = m_gridRect.left + column * m_cellWidth, top = m_gridRect.top + row * m_cellHeight;
    return RECT{left, top, left + m_cellWidth, top + m_cellHeight};
}

// The reverse of CellRect: with 18-pixel cells and five columns, a point 40 right and 20 below the
// grid's corner is column 2, row 1, cell 7. Margins give kNoCell.
int CGalleryPopup::CellAt(POINT point) const
{
    if (m_hasNoneCell && PtInRect(&m_noneRect, point))
        return kNoneCell;
    if (m_hasMoreCell && PtInRect(&m_moreRect, point))
        return kMoreCell;
    if (!PtInRect(&m_gridRect, point))
        return kNoCell;
    const int column = std::clamp<int>((point.x - m_gridRect.left) / m_cellWidth, 0, m_columns - 1);
    const int row = std::clamp<int>((point.y - m_gridRect.top) / m_cellHeight, 0, m_rows - 1);
    return row * m_columns + column;
}

void CGalleryPopup::SetCurrent(int cell)
{
    if (cell == m_current)
        return;
    const int old = m_current;
    // The cell is recorded even when there is no window, so the first paint shows it.
    m_current = cell;
    if (!m_hWnd)
        return;
    CClientDC dc(this);
    CPalette* palette = GetAppPalette();
    CPalette* previous = palette ? dc.SelectPalette(palette, FALSE) : nullptr;
    if (palette)
        dc.RealizePalette();
    // Only the two cells concerned are redrawn, without the background, so DrawCell must remove
    // the old highlight itself when told the cell is not selected.
    if (old != kNoCell)
        DrawCell(&dc, old, CellRect(old), FALSE);
    if (cell != kNoCell)
        DrawCell(&dc, cell, CellRect(cell), TRUE);
    if (previous)
        dc.SelectPalette(previous, FALSE);
}

HWND CGalleryPopup::Owner() const { return m_owner ? m_owner : m_parent; }

void CGalleryPopup::NotifyOwner()
{
    const HWND owner = Owner();
    // The owner's window may have gone since the popup was created, and a command id of 0 means
    // that nobody is to be told.
    if (owner && ::IsWindow(owner) && m_commandId != 0)
        SendCommandMessage(CWnd::FromHandle(owner), m_commandId, this, 0);
}

void CGalleryPopup::Notify()
{
    // The owner is told before the window closes, and its handler may close the popup itself, so
    // the handle is tested again afterwards.
    NotifyOwner();
    if (m_hWnd)
        Close();
}

void CGalleryPopup::Choose()
{
    // Nothing chosen: a mixed value must not come back as a value (nor as none).
    if (m_current == kNoCell) {
        Close();
        return;
    }
    Notify();
}

void CGalleryPopup::DrawRowText(CDC* dc, UINT stringId, const RECT& rect)
{
    CString text;
    LoadResourceString(stringId, text);
    CFont* old = dc->SelectObject(GetPopupFont());
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(::GetSysColor(COLOR_BTNTEXT));
    RECT r = rect;
    dc->DrawText(text, text.GetLength(), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (old)
        dc->SelectObject(old);
}

void CGalleryPopup::DrawSelectionFrame(CDC* dc, const RECT& rect, BOOL selected, int unselectedColour)
{
    CPen pen(PS_SOLID, 1, ::GetSysColor(selected ? COLOR_HIGHLIGHT : unselectedColour));
    // Restoring the DC takes the pen out of it before the pen is destroyed at the end of the
    // method. The null brush leaves the cell's contents visible inside the frame.
    const int saved = dc->SaveDC();
    dc->SelectObject(&pen);
    dc->SelectStockObject(NULL_BRUSH);
    dc->Rectangle(rect.left, rect.top, rect.right, rect.bottom);
    dc->RestoreDC(saved);
}

void CGalleryPopup::DrawSunkenBox(CDC* dc, const RECT& rect, BOOL inner, BOOL fill)
{
    Draw3DBox(dc, &rect, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW),
              ::GetSysColor(COLOR_BTNFACE), ::GetSysColor(COLOR_BTNTEXT), ::GetSysColor(COLOR_WINDOW), 1, inner, fill,
              FALSE);
}

void CGalleryPopup::DrawButtonBox(CDC* dc, const RECT& rect)
{
    Draw3DBox(dc, &rect, ::GetSysColor(COLOR_BTNTEXT), ::GetSysColor(COLOR_BTNHIGHLIGHT),
              ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNFACE), ::GetSysColor(COLOR_BTNFACE), 1, TRUE,
              TRUE, FALSE);
}

void CGalleryPopup::OnPaint()
{
    CPaintDC dc(this);
    CPalette* palette = GetAppPalette();
    CPalette* previous = palette ? dc.SelectPalette(palette, FALSE) : nullptr;
    if (palette)
        dc.RealizePalette();
    DrawBackground(&dc);
    for (int cell = 0; cell < m_columns * m_rows; ++cell)
        DrawCell(&dc, cell, CellRect(cell), FALSE);
    if (m_hasNoneCell)
        DrawCell(&dc, kNoneCell, m_noneRect, FALSE);
    if (m_hasMoreCell)
        DrawCell(&dc, kMoreCell, m_moreRect, FALSE);
    // The current cell is drawn a second time, after all the others, so that no neighbour paints
    // over its highlight.
    if (m_current != kNoCell)
        DrawCell(&dc, m_current, CellRect(m_current), TRUE);
    if (previous)
        dc.SelectPalette(previous, FALSE);
}

// The highlight follows the pointer with no button held, and goes out when the pointer is over no
// cell.
void CGalleryPopup::OnMouseMove(UINT, CPoint point) { SetCurrent(CellAt(point)); }

void CGalleryPopup::OnLButtonDown(UINT, CPoint point)
{
    // Capture brings the release here even when it happens outside the popup, where CellAt finds
    // no cell and the popup closes with nothing chosen.
    SetCapture();
    SetCurrent(CellAt(point));
}

void CGalleryPopup::OnLButtonUp(UINT, CPoint point)
{
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    if (!m_hWnd)
        return;
    SetCurrent(CellAt(point));
    if (m_current == kNoCell)
        Close();
    else
        Choose();
}

// Moves the highlight without wrapping round. Down from the last grid row reaches the more row and
// Up from the first reaches the none row, where they exist; Left and Right do nothing on those two
// rows. With five columns, Down from cell 7 gives 12.
void CGalleryPopup::MoveBy(UINT key)
{
    const bool inGrid = m_current >= 0 && m_current < m_columns * m_rows;
    // Outside the grid both are -1, so one step down or right lands on index 0, and the steps up
    // and left test for it to enter at the far end.
    int column = inGrid ? m_current % m_columns : -1;
    int row = inGrid ? m_current / m_columns : -1;
    switch (key) {
    case VK_DOWN:
        if (m_current == kMoreCell)
            return;
        if (m_current == kNoCell && m_hasNoneCell) {
            SetCurrent(kNoneCell);
            return;
        }
        if (row == m_rows - 1) {
            if (m_hasMoreCell)
                SetCurrent(kMoreCell);
            return;
        }
        row += 1;
        column = std::max(column, 0);
        break;
    case VK_UP:
        if (m_current == kNoneCell)
            return;
        if (m_current == kNoCell && m_hasMoreCell) {
            SetCurrent(kMoreCell);
            return;
        }
        if (row == 0) {
            if (m_hasNoneCell)
                SetCurrent(kNoneCell);
            return;
        }
        row = row < 0 ? m_rows - 1 : row - 1;
        // The column is not remembered outside the grid: Up from the more row of a 5 x 5 grid
        // always lands on cell 20.
        column = std::max(column, 0);
        break;
    case VK_LEFT:
        if (column == 0 || m_current == kNoneCell || m_current == kMoreCell)
            return;
        column = column < 0 ? m_columns - 1 : column - 1;
        row = std::max(row, 0);
        break;
    case VK_RIGHT:
        if (column == m_columns - 1 || m_current == kNoneCell || m_current == kMoreCell)
            return;
        column += 1;
        row = std::max(row, 0);
        break;
    default: return;
    }
    SetCurrent(row * m_columns + column);
}

void CGalleryPopup::OnKeyDown(UINT key, UINT, UINT)
{
    switch (key) {
    case VK_DOWN:
    case VK_UP:
    case VK_LEFT:
    case VK_RIGHT: MoveBy(key); break;
    case VK_RETURN: Choose(); break;
    case VK_ESCAPE: Close(); break;
    default: Default(); break;
    }
}
