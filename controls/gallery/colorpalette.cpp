/*
 * Keeps one chosen colour in m_color as a packed ink value, with -1 for no colour, and offers it
 * as a grid of swatches, a none row and the colour dialog. The base popup does the layout, mouse
 * and keys, and calls Setup for the grid's size, DrawCell to paint and Choose when a cell is
 * taken. The highlighted cell, m_current, becomes a value only in Choose, so moving the highlight
 * and then pressing Escape leaves m_color as it was.
 */
#include "controls/gallery/colorpalette.h"

#include "app/core/systemcolors.h"
#include "storage/color.h"
#include "winkit/windowutil.h"

namespace {

constexpr DWORD Ink(DWORD k, DWORD c, DWORD m, DWORD y) { return k << 24 | c << 16 | m << 8 | y; }

// Row by row: white, black, grey; then the colours from cyan-magenta (blue) round to yellow and
// the browns, each at full strength and half.
constexpr DWORD kTable[CColorPaletteWnd::kColors] = {
    Ink(0, 0, 0, 0),       Ink(255, 0, 0, 0),     Ink(127, 0, 0, 0),     Ink(0, 255, 255, 0),  Ink(0, 128, 128, 0),
    Ink(0, 255, 0, 0),     Ink(0, 128, 0, 0),     Ink(0, 255, 0, 64),    Ink(0, 128, 0, 25),   Ink(0, 255, 0, 255),
    Ink(0, 128, 0, 128),   Ink(0, 128, 0, 255),   Ink(0, 64, 0, 128),    Ink(0, 0, 0, 255),    Ink(0, 0, 0, 128),
    Ink(0, 0, 128, 255),   Ink(0, 0, 64, 128),    Ink(0, 0, 255, 255),   Ink(0, 0, 128, 128),  Ink(0, 0, 255, 64),
    Ink(0, 0, 128, 32),    Ink(0, 0, 255, 0),     Ink(0, 0, 128, 0),     Ink(0, 64, 128, 0),   Ink(0, 32, 64, 0),
};

}  // namespace

// A cell outside the grid gives 0, which is also the value of the white cell 0.
DWORD CColorPaletteWnd::TableColor(int cell) { return cell >= 0 && cell < kColors ? kTable[cell] : 0; }

void CColorPaletteWnd::Setup(CWnd*)
{
    // Columns times rows must stay equal to kColors, since the base numbers the cells row by row
    // and TableColor looks them up by that number.
    m_columns = m_rows = 5;
    m_cellWidth = m_cellHeight = 18;
    m_hasNoneCell = m_hasMoreCell = TRUE;
    m_moreChosen = FALSE;
}

void CColorPaletteWnd::SetColor(LONG color)
{
    if (color == -2) {
        SetNoColor();
        return;
    }
    m_color = color;
    // A colour that is not in the table stays in m_color with no cell lit; Enter then closes the
    // popup without changing it.
    m_current = kNoCell;
    for (int i = 0; i < kColors; ++i)
        if (static_cast<DWORD>(color) == kTable[i]) {
            m_current = i;
            break;
        }
}

void CColorPaletteWnd::SetNoColor()
{
    m_color = -1;
    m_current = kNoneCell;
}

void CColorPaletteWnd::DrawCell(CDC* dc, int cell, const RECT& cellRect, BOOL selected)
{
    RECT r = cellRect;
    InflateRect(&r, -1, -1);
    RECT frame = r;
    if (cell == kNoneCell || cell == kMoreCell) {
        if (cell == kNoneCell)
            DrawSunkenBox(dc, r, TRUE, TRUE);
        else
            DrawButtonBox(dc, r);
        InflateRect(&r, -2, -2);
        DrawRowText(dc, cell == kNoneCell ? IDS_GALLERY_NONE : IDS_GALLERY_MORE, r);
        frame.left -= 1, frame.top -= 1;
        DrawSelectionFrame(dc, frame, selected, COLOR_BTNFACE);
        return;
    }
    DrawSunkenBox(dc, r, FALSE, FALSE);
    RECT swatch = r;
    InflateRect(&swatch, -2, -2);
    m_brush.SetDither((dc->GetDeviceCaps(RASTERCAPS) & RC_PALETTE) ? 1 : 0);
    if (m_brush.GetBrush(ColorToRgb(TableColor(cell))))
        ::FillRect(dc->GetSafeHdc(), &swatch, m_brush.GetHandle());
    // The frame lies on the outermost pixels of the swatch: in an 18-pixel cell both are 12 pixels
    // square. Drawn in the window colour, it wipes the highlight from a cell that is no longer
    // current.
    InflateRect(&frame, -2, -2);
    DrawSelectionFrame(dc, frame, selected, COLOR_WINDOW);
}

void CColorPaletteWnd::Choose()
{
    switch (m_current) {
    case kNoCell: Close(); return;
    case kNoneCell: m_color = -1; break;
    case kMoreCell:
        More();
        // A cancelled colour dialog chooses nothing.
        if (!m_moreChosen) {
            Close();
            return;
        }
        break;
    default: m_color = static_cast<LONG>(TableColor(m_current)); break;
    }
    Notify();
}

void CColorPaletteWnd::More()
{
    m_moreChosen = FALSE;
    Close();
    // With no colour set the dialog starts from full black; -1 itself would read as all four inks
    // at 255.
    const DWORD start = m_color == -1 ? 0xFF000000 : static_cast<DWORD>(m_color);
    CCustomColorDialog dialog(ColorToRgb(start), CC_FULLOPEN, nullptr);
    if (dialog.DoModal() != IDOK)
        return;
    m_color = static_cast<LONG>(RgbToColor(dialog.GetColor()));
    m_moreChosen = TRUE;
    NotifyOwner();
}
