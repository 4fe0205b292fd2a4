/*
 * Shows a column of line samples from a constant table and keeps the chosen line as style, variant
 * and width. The table comes from the virtual Entries, so sizing, matching, drawing and choosing
 * are written once and serve both galleries; a cell's number is its index in that table. SetLine
 * turns a line into a highlighted row, Choose turns the row back into a line, and More takes a
 * width in whole points from a dialog instead.
 */
#include "controls/gallery/linegalleries.h"

#include "app/core/resourcestring.h"
#include "controls/pickers/linewidthpicker.h"
#include "platform/base/format.h"
#include "platform/base/muldiv.h"

#include <algorithm>

namespace {

constexpr Fixed kPoint = FIXED_ONE;

constexpr GalleryLine kLines[] = {
    {IDS_LINE_HAIRLINE, 1, 0, 0},          {IDS_LINE_POINTS, -1, 0, 1 * kPoint}, {IDS_LINE_POINTS, -1, 0, 2 * kPoint},
    {IDS_LINE_POINTS, -1, 0, 4 * kPoint}, {IDS_LINE_POINTS, -1, 0, 8 * kPoint},
};

constexpr GalleryLine kOutlines[] = {
    {IDS_LINE_HAIRLINE, 1, 0, 0},         {IDS_LINE_THIN, -1, 1, 0x1EB},        {IDS_LINE_MEDIUM, -1, 1, 0x312},
    {IDS_LINE_THICK, -1, 1, 0x47A},       {IDS_LINE_SHADED, 5, 1, 0},           {IDS_LINE_DOUBLE, 6, 1, 0},
    {IDS_LINE_DIAGONAL, 4, 1, 0},         {IDS_LINE_POINTS, -1, 0, 1 * kPoint}, {IDS_LINE_POINTS, -1, 0, 2 * kPoint},
    {IDS_LINE_POINTS, -1, 0, 4 * kPoint}, {IDS_LINE_POINTS, -1, 0, 8 * kPoint},
};

// The string resource is used as the format, so it may hold at most the one integer field that is
// supplied here.
CString Label(UINT id, int points)
{
    CString format;
    LoadResourceString(id, format);
    char text[256];
    wsprintf(text, format, points);
    return text;
}

void Bar(CDC* dc, int left, int right, int top, int height, COLORREF colour)
{
    CBrush brush(colour);
    RECT r{left, top, right, top + height};
    dc->FillRect(&r, &brush);
}

}  // namespace

const GalleryLine* CLineGalleryPopup::Entries(int* count) const
{
    *count = static_cast<int>(std::size(kLines));
    return kLines;
}

const GalleryLine* CTextOutlineGalleryPopup::Entries(int* count) const
{
    *count = static_cast<int>(std::size(kOutlines));
    return kOutlines;
}

// A relative width has no size of its own, so it is shown as if for text of 400 points: 0x1EB
// gives 491 * 400 / 65536, about 3 points. An absolute width just drops its fraction, so 2 << 16
// gives 2.
int CLineGalleryPopup::SamplePoints(const GalleryLine& entry)
{
    return entry.m_variant == 1 ? FixedMul(entry.m_width, 400) : entry.m_width >> 16;
}

void CLineGalleryPopup::Setup(CWnd*)
{
    int count = 0;
    const GalleryLine* entries = Entries(&count);
    const TEXTMETRIC tm = PopupMetrics(GetPopupFont());
    // The widest label, each formatted with a four-digit number.
    int widest = 0;
    HDC screen = ::GetDC(HWND());
    HGDIOBJ old = ::SelectObject(screen, GetPopupFont()->GetSafeHandle());
    for (int i = 0; i < count; ++i) {
        const CString label = Label(entries[i].m_label, 1234);
        SIZE size{};
        ::GetTextExtentPoint(screen, label, label.GetLength(), &size);
        widest = std::max<int>(widest, size.cx);
    }
    ::SelectObject(screen, old);
    ::ReleaseDC(HWND(), screen);
    m_columns = 1;
    m_rows = static_cast<int16_t>(count);
    // The ten extra characters hold the sample, four characters wide, the half-character gap
    // before the label, and the margins.
    m_cellWidth = static_cast<int16_t>(10 * tm.tmAveCharWidth + widest);
    m_cellHeight = static_cast<int16_t>(tm.tmHeight + 8);
    m_hasNoneCell = m_hasMoreCell = TRUE;
    m_moreChosen = FALSE;
}

void CLineGalleryPopup::GetLine(int16_t* style, int16_t* variant, Fixed* width) const
{
    *style = m_style;
    *variant = m_variant;
    *width = m_width;
}

void CLineGalleryPopup::SetLine(int16_t style, int16_t variant, Fixed width)
{
    if (style == 0) {
        m_style = m_variant = 0;
        m_width = 0;
        m_current = kNoneCell;
        return;
    }
    m_style = style, m_variant = variant, m_width = width;
    // The comparison is exact, so a custom width such as 3 points lights no row, yet the line is
    // kept and Enter on it changes nothing.
    m_current = kNoCell;
    int count = 0;
    const GalleryLine* entries = Entries(&count);
    for (int i = 0; i < count; ++i)
        if (entries[i].m_style == style && entries[i].m_variant == variant && entries[i].m_width == width) {
            m_current = i;
            break;
        }
}

void CLineGalleryPopup::DrawBackground(CDC* dc)
{
    // One box round the grid and the none row above it.
    RECT box{m_gridRect.left, m_noneRect.top, m_gridRect.right, m_gridRect.bottom};
    // The box is filled, so it has to be painted before the cells; the none row draws no box of
    // its own for this reason.
    DrawSunkenBox(dc, box, TRUE, TRUE);
}

void CLineGalleryPopup::DrawCell(CDC* dc, int cell, const RECT& cellRect, BOOL selected)
{
    RECT r = cellRect;
    InflateRect(&r, -1, -1);
    if (cell == kNoneCell || cell == kMoreCell) {
        RECT frame = r;
        frame.left -= 1, frame.top -= 1;
        if (cell == kMoreCell)
            DrawButtonBox(dc, r);
        InflateRect(&r, -2, -2);
        DrawRowText(dc, cell == kNoneCell ? IDS_GALLERY_NONE : IDS_GALLERY_MORE, r);
        DrawSelectionFrame(dc, frame, selected, COLOR_WINDOW);
        return;
    }
    int count = 0;
    const GalleryLine* entries = Entries(&count);
    if (cell < 0 || cell >= count)
        return;
    const GalleryLine& entry = entries[cell];
    RECT frame = r;
    // The frame sits one pixel inside the area used for the sample and label, and is drawn last so
    // that it stays on top of them.
    InflateRect(&frame, -3, -3);
    InflateRect(&r, -2, -2);
    const TEXTMETRIC tm = PopupMetrics(GetPopupFont());
    const int left = r.left + 1, right = left + 4 * tm.tmAveCharWidth;
    const int height = r.bottom - r.top, middle = (r.top + r.bottom) / 2;
    const int points = SamplePoints(entry);
    const COLORREF black = RGB(0, 0, 0), grey = RGB(192, 192, 192);
    switch (entry.m_style) {
    case -1:
    case 1: {
        int thickness = MulDiv(points, dc->GetDeviceCaps(LOGPIXELSY), 72);
        // A hairline has 0 points and is raised to one pixel so that it shows. Thick lines stop at
        // the text height: 8 points at 96 dots per inch are about 11 pixels, which fits a 13-pixel
        // font, but at a higher resolution the bar is cut.
        thickness = std::min({std::max(thickness, 1), static_cast<int>(tm.tmHeight), height});
        Bar(dc, left, right, middle - thickness / 2, thickness, black);
        break;
    }
    case 4: {
        // A stroke across a square sample.
        const int side = std::min(right - left, height);
        CPen pen(PS_SOLID, 2, black);
        CPen* old = dc->SelectObject(&pen);
        dc->MoveTo(left, middle + side / 2);
        dc->LineTo(left + side, middle - side / 2);
        dc->SelectObject(old);
        break;
    }
    case 5:
        // Two black rows from middle - 3 touch five grey rows that begin at middle - 1.
        Bar(dc, left, right, middle - 3, 2, black);
        Bar(dc, left, right, middle - 1, 5, grey);
        break;
    case 6:
        // The three bars touch and make a band eight pixels high, centred on the middle: 2 black,
        // 4 grey, 2 black.
        Bar(dc, left, right, middle - 4, 2, black);
        Bar(dc, left, right, middle - 2, 4, grey);
        Bar(dc, left, right, middle + 2, 2, black);
        break;
    default: break;
    }
    const CString label = Label(entry.m_label, points);
    CFont* old = dc->SelectObject(GetPopupFont());
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(::GetSysColor(COLOR_WINDOWTEXT));
    RECT text{right + tm.tmAveCharWidth / 2, r.top, r.right, r.bottom};
    dc->DrawText(label, label.GetLength(), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (old)
        dc->SelectObject(old);
    DrawSelectionFrame(dc, frame, selected, COLOR_WINDOW);
}

// The line is stored before Notify, because the owner reads it back when the command arrives.
// Closing without Notify leaves the earlier line in place.
void CLineGalleryPopup::Choose()
{
    int count = 0;
    const GalleryLine* entries = Entries(&count);
    switch (m_current) {
    case kNoCell: Close(); return;
    case kNoneCell: m_style = m_variant = 0, m_width = 0; break;
    case kMoreCell:
        More();
        if (!m_moreChosen) {
            Close();
            return;
        }
        break;
    default:
        if (m_current >= count) {
            Close();
            return;
        }
        m_style = entries[m_current].m_style;
        m_variant = entries[m_current].m_variant;
        m_width = entries[m_current].m_width;
        break;
    }
    Notify();
}

void CLineGalleryPopup::More()
{
    m_moreChosen = FALSE;
    Close();
    // Only an absolute width can be shown in the dialog, and only in whole points, so 1.5 points
    // starts as 1. Hairlines, relative widths and special looks start as 0.
    const int16_t start = m_style == -1 && m_variant == 0 ? static_cast<int16_t>(m_width >> 16) : 0;
    CCustomLineWidthDialog dialog(start, kMaxWidth, TRUE, nullptr);
    if (dialog.DoModal() != IDOK)
        return;
    // The dialog's number carries three meanings: below zero is no line, zero is a hairline, and
    // anything else is points, so 3 is stored as 0x30000.
    if (dialog.m_width < 0)
        m_style = m_variant = 0, m_width = 0;
    else if (dialog.m_width == 0)
        m_style = 1, m_variant = 0, m_width = 0;
    else
        m_style = -1, m_variant = 0, m_width = static_cast<Fixed>(dialog.m_width) << 16;
    m_moreChosen = TRUE;
    NotifyOwner();
}
