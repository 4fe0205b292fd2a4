/*
 * Lets the user pick which tiles of a poster print by painting them in a small picture of the
 * page. The tile lines are worked out in page units, then scaled to tenths of a pixel, and that
 * one geometry serves drawing, hit testing and cell rectangles alike. The picture window forwards
 * painting and mouse events to the dialog, which edits a working copy of the mask, one byte for
 * each tile. The copy reaches m_mask on OK, so cancelling leaves the earlier choice.
 */
#include "view/printing/postertiledialog.h"

#include "app/document/orvdoc.h"
#include "platform/gdi/wingdi.h"
#include "platform/user/winuser.h"
#include "storage/fixed.h"

#include <algorithm>

namespace {

// An eighth and a quarter of an inch in 16.16 fixed point, where 0x10000 is one inch.
constexpr LONG kEighth = 0x2000, kQuarter = 0x4000;

// Turns a length on paper, in 16.16 inches, into page units of 1800 to the inch at full size. At
// 200 percent 8 inches of paper carry 4 inches of the page, so the result is 7200. The floor of 1
// keeps a tiny percentage from dividing by zero.
LONG Scaled(LONG inches, double percent)
{
    const LONG factor = static_cast<LONG>(percent * 0.01 * 65536.0);
    return FixedMul(FixedDiv(inches, std::max<LONG>(1, factor)), 1800);
}

}  // namespace

PreviewTileLines ComputePreviewTileLines(const PosterPaper& paper, LONG pageWidth, LONG pageHeight, double percent,
                                         BOOL landscape)
{
    // Landscape swaps the printed sizes to match the paper's own axes, and the lines are swapped
    // back at the end.
    LONG printedW = static_cast<LONG>(percent * 0.01 * pageWidth), printedH = static_cast<LONG>(percent * 0.01 * pageHeight);
    if (landscape)
        std::swap(printedW, printedH);
    // Printed sizes in 16.16 inches, to hold against the paper's.
    printedW = FixedDiv(printedW, 1800);
    printedH = FixedDiv(printedH, 1800);
    LONG firstColumn, columnStep, firstRow, rowStep;
    const LONG across = paper.width - paper.margins[0] - paper.margins[2];
    // With 8 inches across and a wider print, the lines fall at 7.875 inches and then every 7.75,
    // halfway through a quarter-inch overlap of neighbouring tiles. A print that fits gets its
    // line at the full width.
    if (printedW > across)
        firstColumn = across - kEighth, columnStep = across - kQuarter;
    else
        firstColumn = columnStep = across;
    // Continuous paper takes off margins[1] once, for the first row, and then steps by the full
    // paper height with no overlap.
    if (paper.continuous) {
        firstRow = paper.height - paper.margins[1];
        rowStep = paper.height;
    } else {
        const LONG down = paper.height - paper.margins[1] - paper.margins[3];
        if (printedH > down)
            firstRow = down - kEighth, rowStep = down - kQuarter;
        else
            firstRow = rowStep = down;
    }
    PreviewTileLines lines{Scaled(columnStep, percent), Scaled(rowStep, percent), Scaled(firstColumn, percent),
                           Scaled(firstRow, percent)};
    if (landscape) {
        std::swap(lines.columnStep, lines.rowStep);
        std::swap(lines.firstColumn, lines.firstRow);
    }
    return lines;
}

TilePreviewGeometry MakeTilePreview(const RECT& box, const PreviewTileLines& lines, LONG pageWidth, LONG pageHeight,
                                    int columns, int rows)
{
    TilePreviewGeometry g;
    g.inside = RECT{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    const LONG w = std::max<LONG>(1, g.inside.right - g.inside.left), h = std::max<LONG>(1, g.inside.bottom - g.inside.top);
    pageWidth = std::max<LONG>(1, pageWidth);
    pageHeight = std::max<LONG>(1, pageHeight);
    // Tenths of a pixel keep down the rounding error that adds up over many tiles. With 153 pixels
    // for a page of 15300 units, a first column of 7200 becomes 720, that is pixel 72.
    g.firstColumn = MulDiv32(lines.firstColumn, w * 10, pageWidth);
    // HitTest divides by the steps, so they may not be 0.
    g.columnStep = std::max<LONG>(1, MulDiv32(lines.columnStep, w * 10, pageWidth));
    g.firstRow = MulDiv32(lines.firstRow, h * 10, pageHeight);
    g.rowStep = std::max<LONG>(1, MulDiv32(lines.rowStep, h * 10, pageHeight));
    g.columns = std::max(1, columns);
    g.rows = std::max(1, rows);
    return g;
}

BOOL TilePreviewGeometry::HitTest(POINT point, int& column, int& row) const
{
    const LONG x = point.x - inside.left, y = point.y - inside.top;
    if (x < 0 || y < 0 || point.x >= inside.right || point.y >= inside.bottom)
        return FALSE;
    // With firstColumn 720 and columnStep 700, x 71 is column 0, x 72 to 141 column 1 and x 142
    // column 2.
    column = 10 * x < firstColumn ? 0 : static_cast<int>((10 * x - firstColumn) / columnStep + 1);
    row = 10 * y < firstRow ? 0 : static_cast<int>((10 * y - firstRow) / rowStep + 1);
    column = std::min(column, columns - 1);
    row = std::min(row, rows - 1);
    return TRUE;
}

RECT TilePreviewGeometry::CellRect(int column, int row) const
{
    auto span = [](LONG first, LONG step, int index, LONG low, LONG high, LONG& a, LONG& b) {
        // A cell starts one pixel after a line and ends before the next, so filling it leaves the
        // grey lines standing. With first 720 and step 700, index 0 covers pixels 0 to 71 and
        // index 1 covers 73 to 141.
        const LONG start = index == 0 ? 0 : (first + (index - 1) * step) / 10 + 1;
        const LONG end = (first + index * step) / 10;
        a = std::min(high, low + start);
        b = std::min(high, low + end);
    };
    RECT r{};
    span(firstColumn, columnStep, column, inside.left, inside.right, r.left, r.right);
    span(firstRow, rowStep, row, inside.top, inside.bottom, r.top, r.bottom);
    if (column == columns - 1)
        r.right = inside.right;
    if (row == rows - 1)
        r.bottom = inside.bottom;
    return r;
}

void DrawTilePreview(HDC dc, const TilePreviewGeometry& g)
{
    const RECT box{g.inside.left - 1, g.inside.top - 1, g.inside.right + 1, g.inside.bottom + 1};
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
    ::Rectangle(dc, box.left, box.top, box.right, box.bottom);
    ::SelectObject(dc, ::GetStockObject(GRAY_BRUSH));
    const LONG w = g.inside.right - g.inside.left, h = g.inside.bottom - g.inside.top;
    for (int i = 0; i < g.columns - 1; ++i) {
        const LONG x = (g.firstColumn + i * g.columnStep) / 10;
        if (x >= w)
            break;
        ::PatBlt(dc, g.inside.left + x, g.inside.top, 1, h, PATCOPY);
    }
    for (int i = 0; i < g.rows - 1; ++i) {
        const LONG y = (g.firstRow + i * g.rowStep) / 10;
        if (y >= h)
            break;
        ::PatBlt(dc, g.inside.left, g.inside.top + y, w, 1, PATCOPY);
    }
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
}

// ---- the picture ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CTilePreview, CWnd)
ON_WM_NCHITTEST()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

void CTilePreview::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    m_owner->Paint(dc);
    ::EndPaint(m_hWnd, &ps);
}

void CTilePreview::OnLButtonDown(UINT, CPoint point)
{
    ::SetCapture(m_hWnd);
    m_dragging = TRUE;
    m_owner->OnPress(POINT{point.x, point.y});
}

void CTilePreview::OnLButtonUp(UINT, CPoint)
{
    if (m_dragging) {
        m_dragging = FALSE;
        ::ReleaseCapture();
    }
}

void CTilePreview::OnMouseMove(UINT flags, CPoint point)
{
    if (!m_dragging)
        return;
    if (flags & MK_LBUTTON) {
        m_owner->OnDrag(POINT{point.x, point.y});
    } else {
        // A move without the button means its release was missed, so the drag ends here.
        m_dragging = FALSE;
        ::ReleaseCapture();
    }
}

// ---- the dialog -------------------------------------------------------------------------------

CPosterTileDialog::CPosterTileDialog(COrvDoc* document, double percent, CWnd* parent)
    : CBaseDialog(IDD, parent), m_document(document), m_percent(percent)
{
}

BEGIN_MESSAGE_MAP(CPosterTileDialog, CBaseDialog)
ON_BN_CLICKED(CPosterTileDialog::kSelectAll, OnSelectAll)
ON_BN_CLICKED(CPosterTileDialog::kClearAll, OnClearAll)
END_MESSAGE_MAP()

LONG CPosterTileDialog::TileIndex(int column, int row) const
{
    return PosterTileIndex(m_geometry, column, row, m_document->GetPrinterIndex() == 1);
}

BOOL CPosterTileDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    m_geometry = ComputePosterTiles(m_document, m_percent * 0.01);
    m_working.assign(static_cast<size_t>(m_geometry.Count()), 0);
    m_selected = 0;
    // An earlier mask is taken over only when its size fits the present tiles; after a change of
    // tile count the dialog starts with none selected.
    if (static_cast<LONG>(m_mask.size()) == m_geometry.Count()) {
        m_working = m_mask;
        m_selected = static_cast<int>(std::count_if(m_working.begin(), m_working.end(), [](BYTE b) { return b != 0; }));
    }
    RECT page{};
    m_document->GetPageBounds(&page);
    // The picture keeps the page's proportions inside the place the template gives it.
    HWND item = ::GetDlgItem(m_hWnd, kPreview);
    m_picture.SubclassDlgItem(kPreview, this);
    RECT r{};
    ::GetWindowRect(item, &r);
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&r.left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&r.right));
    // Two pixels go to the one-pixel border on each side. A page of 15300 by 19800 in a space of
    // 100 by 100 first gives a height of about 129, too tall, so the height becomes 100 and the
    // width about 77.
    const LONG boxW = r.right - r.left - 2, boxH = r.bottom - r.top - 2;
    LONG w = boxW, h = MulDiv32(boxW, page.bottom, std::max<LONG>(1, page.right));
    if (h > boxH)
        h = boxH, w = MulDiv32(boxH, page.right, std::max<LONG>(1, page.bottom));
    const LONG left = r.left + (r.right - r.left - w) / 2 - 1, top = r.top + (r.bottom - r.top - h) / 2 - 1;
    ::MoveWindow(item, left, top, w + 2, h + 2, TRUE);
    const PreviewTileLines lines = ComputePreviewTileLines(DocumentPaper(m_document), page.right, page.bottom,
                                                           m_percent, m_document->GetPrinterIndex() == 1);
    m_preview = MakeTilePreview(RECT{0, 0, w + 2, h + 2}, lines, page.right, page.bottom, m_geometry.columns,
                                m_geometry.rows);
    return TRUE;
}

void CPosterTileDialog::Paint(HDC dc)
{
    DrawTilePreview(dc, m_preview);
    for (int c = 0; c < m_geometry.columns; ++c)
        for (int r = 0; r < m_geometry.rows; ++r)
            if (m_working[static_cast<size_t>(TileIndex(c, r))]) {
                const RECT cell = m_preview.CellRect(c, r);
                ::PatBlt(dc, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top, BLACKNESS);
            }
}

void CPosterTileDialog::SetTile(int column, int row, BYTE value)
{
    BYTE& tile = m_working[static_cast<size_t>(TileIndex(column, row))];
    // m_selected counts tiles, so a tile painted again with the same value must not change it.
    if ((tile != 0) == (value != 0))
        return;
    tile = value;
    m_selected += value ? 1 : -1;
    const RECT cell = m_preview.CellRect(column, row);
    if (m_picture.m_hWnd)
        ::InvalidateRect(m_picture.m_hWnd, &cell, FALSE);
}

void CPosterTileDialog::OnPress(POINT point)
{
    int c = 0, r = 0;
    if (!m_preview.HitTest(point, c, r))
        return;
    // A drag paints what the first sheet it started on was not.
    m_dragValue = m_working[static_cast<size_t>(TileIndex(c, r))] ? 0 : 1;
    SetTile(c, r, m_dragValue);
    m_lastColumn = c, m_lastRow = r;
}

void CPosterTileDialog::OnDrag(POINT point)
{
    int c = 0, r = 0;
    // A point outside the picture is ignored and the last tile kept, so the path resumes from
    // there on return.
    if (!m_preview.HitTest(point, c, r))
        return;
    // Every sheet between the last one and this: a quick drag skips none it passes over.
    int x = m_lastColumn < 0 ? c : m_lastColumn, y = m_lastRow < 0 ? r : m_lastRow;
    // Moves one tile nearer on each axis per round, so it ends at the target: from (0, 0) to (3,
    // 1) it sets (0, 0), (1, 1), (2, 1) and (3, 1).
    for (;;) {
        SetTile(x, y, m_dragValue);
        if (x == c && y == r)
            break;
        x += x < c ? 1 : x > c ? -1 : 0;
        y += y < r ? 1 : y > r ? -1 : 0;
    }
    m_lastColumn = c, m_lastRow = r;
}

void CPosterTileDialog::SetAll(BYTE value)
{
    std::fill(m_working.begin(), m_working.end(), value);
    m_selected = value ? static_cast<int>(m_working.size()) : 0;
    if (m_picture.m_hWnd)
        ::InvalidateRect(m_picture.m_hWnd, nullptr, FALSE);
}

// A cleared mask has no entry for any tile, so OnInitDialog would start again with none selected,
// even after all were.
void CPosterTileDialog::OnOK()
{
    // Every sheet or none: the whole poster prints.
    if (m_selected != 0 && m_selected != static_cast<int>(m_working.size()))
        m_mask = m_working;
    else
        m_mask.clear();
    CBaseDialog::OnOK();
}
