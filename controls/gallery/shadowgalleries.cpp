/*
 * Runs the shadow popups from constant tables, one table row to a grid cell, so a cell's number is
 * its index in the table. Setup sizes the single column from the labels, SetShadow finds the cell
 * that matches a given shadow, DrawCell draws a sample beside its label, and Choose copies the
 * picked row into the four members that GetShadow hands back. Each step that needs the table asks
 * the virtual Entries for it, so the text gallery differs in its table alone.
 */
#include "controls/gallery/shadowgalleries.h"

#include "app/core/resourcestring.h"
#include "winkit/windowutil.h"

#include <algorithm>

namespace {

// Offsets as 16.16 fractions of the object's size: 2184 / 65536 is about 0.033 and 1280 / 65536
// about 0.02, so a text shadow lies relatively closer than an object's.
constexpr Fixed kObject = 2184, kText = 1280;

// The order of the rows is the order of the cells. The sign of the last value gives the side:
// negative is below, so the two lower shadows carry -kObject.
constexpr GalleryShadow kShadows[] = {
    {IDS_SHADOW_LOWER_RIGHT, 1, 1, kObject, -kObject},
    {IDS_SHADOW_LOWER_LEFT, 1, 1, -kObject, -kObject},
    {IDS_SHADOW_UPPER_RIGHT, 1, 1, kObject, kObject},
    {IDS_SHADOW_UPPER_LEFT, 1, 1, -kObject, kObject},
};

constexpr GalleryShadow kTextShadows[] = {
    {IDS_SHADOW_LOWER_RIGHT, 1, 1, kText, -kText},  {IDS_SHADOW_LOWER_LEFT, 1, 1, -kText, -kText},
    {IDS_SHADOW_UPPER_RIGHT, 1, 1, kText, kText},   {IDS_SHADOW_UPPER_LEFT, 1, 1, -kText, kText},
    {IDS_BLOCK_LOWER_RIGHT, 2, 1, kText, -kText},   {IDS_BLOCK_LOWER_LEFT, 2, 1, -kText, -kText},
    {IDS_BLOCK_UPPER_RIGHT, 2, 1, kText, kText},    {IDS_BLOCK_UPPER_LEFT, 2, 1, -kText, kText},
};

}  // namespace

// The count goes out with the pointer because the table's length sets the number of rows in Setup
// and the bound for every cell index.
const GalleryShadow* CShadowGalleryPopup::Entries(int* count) const
{
    *count = static_cast<int>(std::size(kShadows));
    return kShadows;
}

const GalleryShadow* CTextShadowGalleryPopup::Entries(int* count) const
{
    *count = static_cast<int>(std::size(kTextShadows));
    return kTextShadows;
}

// Depends on Entries for the number of rows, so a table row added in either gallery gets its cell
// without a change here.
void CShadowGalleryPopup::Setup(CWnd*)
{
    int count = 0;
    const GalleryShadow* entries = Entries(&count);
    const TEXTMETRIC tm = PopupMetrics(GetPopupFont());
    int widest = 0;
    // The labels are measured in the font DrawCell later draws them in, else the width would not
    // fit them. The context gets its old font back before it is released, as GDI requires.
    HDC screen = ::GetDC(HWND());
    HGDIOBJ old = ::SelectObject(screen, GetPopupFont()->GetSafeHandle());
    for (int i = 0; i < count; ++i) {
        CString label;
        LoadResourceString(entries[i].m_label, label);
        SIZE size{};
        ::GetTextExtentPoint(screen, label, label.GetLength(), &size);
        widest = std::max<int>(widest, size.cx);
    }
    ::SelectObject(screen, old);
    ::ReleaseDC(HWND(), screen);
    m_columns = 1;
    m_rows = static_cast<int16_t>(count);
    // The ten average characters beside the widest label hold the sample (four characters wide)
    // and the half-character gap that DrawCell puts before the text; the rest is margin. With a
    // 7-pixel average and a 90-pixel label the cell is 160 wide.
    m_cellWidth = static_cast<int16_t>(10 * tm.tmAveCharWidth + widest);
    m_cellHeight = static_cast<int16_t>(tm.tmHeight + 8);
    m_hasNoneCell = TRUE;
    m_hasMoreCell = FALSE;
}

void CShadowGalleryPopup::GetShadow(int16_t* style, int16_t* variant, Fixed* x, Fixed* y) const
{
    *style = m_style, *variant = m_variant, *x = m_x, *y = m_y;
}

// A shadow that equals no table row is still kept in the members, but no cell becomes current.
// GetShadow then returns it unchanged, and Choose closes without touching it.
void CShadowGalleryPopup::SetShadow(int16_t style, int16_t variant, Fixed x, Fixed y)
{
    if (style == 0) {
        m_style = m_variant = 0;
        m_x = m_y = 0;
        m_current = kNoneCell;
        return;
    }
    m_style = style, m_variant = variant, m_x = x, m_y = y;
    m_current = kNoCell;
    int count = 0;
    const GalleryShadow* entries = Entries(&count);
    for (int i = 0; i < count; ++i)
        if (entries[i].m_style == style && entries[i].m_variant == variant && entries[i].m_x == x &&
            entries[i].m_y == y) {
            m_current = i;
            break;
        }
}

void CShadowGalleryPopup::DrawBackground(CDC* dc)
{
    // The box starts at the none row's top and ends at the grid's bottom, so one sunken field
    // encloses both.
    RECT box{m_gridRect.left, m_noneRect.top, m_gridRect.right, m_gridRect.bottom};
    DrawSunkenBox(dc, box, TRUE, TRUE);
}

// An unselected cell gets its frame in the window colour, the colour the field is filled with, so
// the frame disappears and also wipes out an earlier highlight.
void CShadowGalleryPopup::DrawCell(CDC* dc, int cell, const RECT& cellRect, BOOL selected)
{
    RECT r = cellRect;
    InflateRect(&r, -1, -1);
    if (cell == kNoneCell) {
        RECT frame = r;
        frame.left -= 1, frame.top -= 1;
        InflateRect(&r, -2, -2);
        DrawRowText(dc, IDS_GALLERY_NONE, r);
        DrawSelectionFrame(dc, frame, selected, COLOR_WINDOW);
        return;
    }
    int count = 0;
    const GalleryShadow* entries = Entries(&count);
    if (cell < 0 || cell >= count)
        return;
    const GalleryShadow& entry = entries[cell];
    RECT frame = r;
    InflateRect(&frame, -3, -3);
    InflateRect(&r, -2, -2);
    const TEXTMETRIC tm = PopupMetrics(GetPopupFont());
    // The square sample: the object's square and its shadow's, s pixels apart.
    const int boxWidth = 4 * tm.tmAveCharWidth;
    // The sample must fit the height as well as its four characters of width. With a cell 24 high,
    // the two insets leave 18; for a boxWidth of 28, side is 18, s is (18 + 3) / 7 = 3, and each
    // square is 15.
    const int side = std::min<int>(boxWidth, r.bottom - r.top);
    const int s = (side + 3) / 7;
    const int left = r.left + 1, top = r.top + (r.bottom - r.top - side) / 2;
    // An offset of zero or below in y points down on the screen. For a shadow to the left or
    // above, the object itself moves by s instead, so that object and shadow together stay inside
    // the side x side square.
    const int dx = entry.m_x >= 0 ? s : -s, dy = entry.m_y <= 0 ? s : -s;
    const int objectLeft = left + (dx < 0 ? s : 0), objectTop = top + (dy < 0 ? s : 0);
    const int size = side - s;
    const int steps = entry.m_style == 2 ? s : 1;
    for (int k = steps; k >= 1; --k) {
        const int ox = dx * k / s, oy = dy * k / s;
        const RECT shadow{objectLeft + ox, objectTop + oy, objectLeft + ox + size, objectTop + oy + size};
        FrameSolidRect(dc, &shadow, RGB(128, 128, 128), 1);
    }
    const RECT object{objectLeft, objectTop, objectLeft + size, objectTop + size};
    FrameSolidRect(dc, &object, RGB(0, 0, 0), 1);
    CString label;
    LoadResourceString(entry.m_label, label);
    CFont* old = dc->SelectObject(GetPopupFont());
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(::GetSysColor(COLOR_WINDOWTEXT));
    // The text starts after boxWidth and not after side, so the labels line up even when the
    // height makes the square narrower.
    RECT text{left + boxWidth + tm.tmAveCharWidth / 2, r.top, r.right, r.bottom};
    dc->DrawText(label, label.GetLength(), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (old)
        dc->SelectObject(old);
    DrawSelectionFrame(dc, frame, selected, COLOR_WINDOW);
}

// The members are set before Notify, since the owner may call GetShadow while it handles the
// command. With no valid cell they stay as they were and no command is sent.
void CShadowGalleryPopup::Choose()
{
    int count = 0;
    const GalleryShadow* entries = Entries(&count);
    if (m_current == kNoneCell) {
        m_style = m_variant = 0;
        m_x = m_y = 0;
    } else if (m_current >= 0 && m_current < count) {
        const GalleryShadow& e = entries[m_current];
        m_style = e.m_style, m_variant = e.m_variant, m_x = e.m_x, m_y = e.m_y;
    } else {
        Close();
        return;
    }
    Notify();
}
