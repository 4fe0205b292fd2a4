/*
 * Lets the user correct where a printer puts its page, from distances measured on a printed cross.
 * LoadAlignment turns a printer object's margins and offsets into inches from the paper's edges
 * and Fill shows them; on OK, Read parses the fields and StoreAlignment checks the values and
 * converts them back. PaperOf gives these conversions one landscape-turned view of the printer
 * object. The dialog changes a printer object only in OnOK, and RunPrinterAlignment saves the
 * settings once the dialog has closed.
 */
#include "view/printing/alignmentdialog.h"

#include "app/core/printerinfo.h"
#include "app/core/resourcestring.h"
#include "app/document/orvdoc.h"
#include "platform/gdi/wingdi.h"
#include "platform/user/winuser.h"
#include "platform/winframework/afxwin.h"
#include "view/print/printcontext.h"
#include "view/printing/printjob.h"
#include "view/printing/printpages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

double Inches(LONG fixed) { return fixed / 65536.0; }
// Truncates towards zero, so a value that went through decimal text can come back one unit low;
// StoreAlignment allows for that.
LONG Fixed(double inches) { return static_cast<LONG>(inches * 65536.0); }

// The printer object's lengths in the terms the user measures in (landscape turned).
struct Paper {
    LONG margins[4], physical[4];
    LONG width, height, offsetX, offsetY;
};

Paper PaperOf(const CPrinterInfo& printer)
{
    Paper p{};
    std::copy(printer.m_margins, printer.m_margins + 4, p.margins);
    std::copy(printer.m_physicalMargins, printer.m_physicalMargins + 4, p.physical);
    p.width = printer.m_paperSize[0];
    p.height = printer.m_paperSize[1];
    p.offsetX = printer.m_offsets[0];
    p.offsetY = printer.m_offsets[1];
    // A landscape object holds its lengths unturned: a sheet kept as 8.5 by 11 inches becomes 11
    // by 8.5 here. RotateForLandscape gets 0 for this direction and 1 in StoreAlignment for the
    // way back.
    if (printer.m_index == 1) {
        printer.RotateForLandscape(p.margins, 0, FALSE);
        printer.RotateForLandscape(p.physical, 0, FALSE);
        std::swap(p.width, p.height);
        std::swap(p.offsetX, p.offsetY);
    }
    return p;
}

}  // namespace

// A centre line lies at the paper's middle, moved right by what the margin exceeds the border and
// left by the print offset. With a width of 8.5, a margin of 0.5, a border of 0.25 and no offset,
// across is 0.25 + 4.25 = 4.5.
AlignmentValues LoadAlignment(const CPrinterInfo& printer)
{
    const Paper p = PaperOf(printer);
    AlignmentValues v;
    v.left = Inches(p.margins[0]);
    v.top = Inches(p.margins[1]);
    v.right = Inches(p.margins[2]);
    v.bottom = Inches(p.margins[3]);
    v.across = Inches(p.margins[0] - p.physical[0]) + (Inches(p.width) * 0.5 - Inches(p.offsetX));
    v.down = Inches(p.margins[1] - p.physical[1]) + (Inches(p.height) * 0.5 - Inches(p.offsetY));
    return v;
}

// Only computes the figures. Put through StoreAlignment they give the borders back as margins, and
// offsets of 0.
AlignmentValues ResetAlignment(const CPrinterInfo& printer)
{
    const Paper p = PaperOf(printer);
    AlignmentValues v;
    v.left = Inches(p.physical[0]);
    v.top = Inches(p.physical[1]);
    v.right = Inches(p.physical[2]);
    v.bottom = Inches(p.physical[3]);
    v.across = Inches(p.width) * 0.5;
    v.down = Inches(p.height) * 0.5;
    return v;
}

// Solves LoadAlignment's sums for the offsets. On the same 8.5 inch sheet a typed 4.5 gives 0,
// while 4.6 gives (4.25 - 4.6) - 0.25 + 0.5 = -0.1 inch. The checks come before the first write,
// so a refusal leaves the printer object as it was.
BOOL StoreAlignment(CPrinterInfo& printer, const AlignmentValues& v)
{
    const Paper p = PaperOf(printer);
    const double W = Inches(p.width), H = Inches(p.height);
    // The centre lines must fall between the margins, not merely on the paper.
    if (H < v.top + v.bottom || W < v.left + v.right || v.across < v.left || v.across > W - v.right ||
        v.down < v.top || v.down > H - v.bottom)
        return FALSE;
    // A border of 6553 is shown as 0.09999084, which times 65536 falls just short of 6553 and
    // truncates to 6552. The tolerance of one unit below brings 6553 back.
    LONG margins[4] = {Fixed(v.left), Fixed(v.top), Fixed(v.right), Fixed(v.bottom)};
    LONG offsetX = Fixed((W * 0.5 - v.across) - Inches(p.physical[0]) + v.left);
    LONG offsetY = Fixed((H * 0.5 - v.down) - Inches(p.physical[1]) + v.top);
    // A value back where it came from keeps its exact bits (a reset removes its key).
    for (int i = 0; i < 4; ++i)
        if (std::abs(margins[i] - p.physical[i]) <= 1)
            margins[i] = p.physical[i];
    // The offsets are sums of such rounded figures and get the same tolerance, so that reset
    // values store exactly 0.
    if (std::abs(offsetX) <= 1)
        offsetX = 0;
    if (std::abs(offsetY) <= 1)
        offsetY = 0;
    // Back to the printer object's own terms, undoing both the turn and the swap made by PaperOf.
    if (printer.m_index == 1) {
        printer.RotateForLandscape(margins, 1, FALSE);
        std::swap(offsetX, offsetY);
    }
    std::copy(margins, margins + 4, printer.m_margins);
    printer.m_offsets[0] = offsetX;
    printer.m_offsets[1] = offsetY;
    return TRUE;
}

// ---- the dialog -------------------------------------------------------------------------------

CPrinterAlignDialog::CPrinterAlignDialog(CPrinterInfo* portrait, CPrinterInfo* landscape, CWnd* parent)
    : CBaseDialog(IDD, parent), m_portrait(portrait), m_landscape(landscape ? landscape : portrait)
{
}

// The range entry counts on the six field ids running from 451 to 456 without a gap; a field
// numbered outside it would not repaint the picture on taking the focus.
BEGIN_MESSAGE_MAP(CPrinterAlignDialog, CBaseDialog)
ON_BN_CLICKED(CPrinterAlignDialog::kPortrait, OnPortrait)
ON_BN_CLICKED(CPrinterAlignDialog::kLandscape, OnLandscape)
ON_BN_CLICKED(CPrinterAlignDialog::kReset, OnReset)
ON_BN_CLICKED(CPrinterAlignDialog::kTestPage, OnTestPage)
ON_CONTROL_RANGE(0x0100, CPrinterAlignDialog::kDown, CPrinterAlignDialog::kRight, OnFieldFocus)
ON_MESSAGE(WM_DRAWITEM, OnDrawItem)
END_MESSAGE_MAP()

void DrawAlignmentPreview(HDC dc, const RECT& rc, int focused)
{
    const LONG l = rc.left, t = rc.top, r = rc.right, b = rc.bottom;
    // The quarter points keep the letters and the two long arrows clear of the centre lines.
    const LONG cx = (l + r) / 2, cy = (t + b) / 2, qx = (r - l) / 4, qy = (b - t) / 4;
    // A sunken box in the window colour.
    HBRUSH fill = ::CreateSolidBrush(::GetSysColor(COLOR_WINDOW));
    ::FillRect(dc, &rc, fill);
    ::DeleteObject(fill);
    HPEN shadow = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    HPEN light = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    // Kept so that dc gets its own pen back before shadow and light are deleted; a pen must not be
    // deleted while it is selected.
    HGDIOBJ oldPen = ::SelectObject(dc, shadow);
    // Two nested frames. Each goes from the bottom left up and across in shadow, then changes pen
    // without moving, so the highlight carries on from the top right corner down and back.
    for (int i = 0; i < 2; ++i) {
        ::SelectObject(dc, shadow);
        ::MoveToEx(dc, l + i, b - 1 - i, nullptr);
        ::LineTo(dc, l + i, t + i);
        ::LineTo(dc, r - 1 - i, t + i);
        ::SelectObject(dc, light);
        ::LineTo(dc, r - 1 - i, b - 1 - i);
        ::LineTo(dc, l + i, b - 1 - i);
    }
    // The page and its centre lines, 15 pixels short of the page for the margins.
    ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    ::MoveToEx(dc, l + 10, t + 10, nullptr);
    ::LineTo(dc, r - 10, t + 10);
    ::LineTo(dc, r - 10, b - 10);
    ::LineTo(dc, l + 10, b - 10);
    ::LineTo(dc, l + 10, t + 10);
    ::MoveToEx(dc, cx, t + 25, nullptr);
    ::LineTo(dc, cx, b - 25);
    ::MoveToEx(dc, l + 25, cy, nullptr);
    ::LineTo(dc, r - 25, cy);
    // The letters.
    HFONT font = ::CreateFont(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(0, 0, 0));
    // A stands on a baseline and B hangs centred from the horizontal line, so the alignment
    // changes between them and is put back afterwards.
    const UINT oldAlign = ::SetTextAlign(dc, TA_LEFT | TA_BASELINE);
    ::TextOut(dc, cx + 3, t + qy + 15, "A", 1);
    ::SetTextAlign(dc, TA_CENTER | TA_TOP);
    ::TextOut(dc, l + qx + 10, cy, "B", 1);
    ::SetTextAlign(dc, oldAlign);
    ::SelectObject(dc, oldFont);
    ::DeleteObject(font);
    // The focused field's distance in red, an arrow head at each end.
    struct Span {
        int field;
        LONG x1, y1, x2, y2;
    };
    // Each span runs left to right or top to bottom, as the arrow heads assume. The page's outline
    // is 10 pixels in and its centre lines start 25 in, so the four margins measure 15 pixels.
    const Span spans[] = {{CPrinterAlignDialog::kAcross, l + 10, t + qy + 10, cx, t + qy + 10},
                          {CPrinterAlignDialog::kLeft, l + 10, cy, l + 25, cy},
                          {CPrinterAlignDialog::kRight, r - 25, cy, r - 10, cy},
                          {CPrinterAlignDialog::kDown, l + qx + 10, t + 10, l + qx + 10, cy},
                          {CPrinterAlignDialog::kTop, cx, t + 10, cx, t + 25},
                          {CPrinterAlignDialog::kBottom, cx, b - 25, cx, b - 10}};
    for (const Span& s : spans) {
        // A focused value of 0, or the id of a button, matches no span and leaves the picture
        // without red.
        if (s.field != focused)
            continue;
        // Made for the one matching span; the stock pen and the former brush are selected again
        // before these two are deleted.
        HPEN red = ::CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
        HBRUSH redBrush = ::CreateSolidBrush(RGB(255, 0, 0));
        ::SelectObject(dc, red);
        HGDIOBJ oldBrush = ::SelectObject(dc, redBrush);
        ::MoveToEx(dc, s.x1, s.y1, nullptr);
        ::LineTo(dc, s.x2, s.y2);
        if (s.y1 == s.y2) {
            // The tip sits on the end of the span and the base 3 pixels inside it, so the two
            // heads on a 15 pixel margin leave 9 pixels of line between them.
            POINT a[3] = {{s.x1, s.y1}, {s.x1 + 3, s.y1 - 3}, {s.x1 + 3, s.y1 + 3}};
            POINT z[3] = {{s.x2, s.y2}, {s.x2 - 3, s.y2 - 3}, {s.x2 - 3, s.y2 + 3}};
            ::Polygon(dc, a, 3);
            ::Polygon(dc, z, 3);
        } else {
            POINT a[3] = {{s.x1, s.y1}, {s.x1 - 3, s.y1 + 3}, {s.x1 + 3, s.y1 + 3}};
            POINT z[3] = {{s.x2, s.y2}, {s.x2 - 3, s.y2 - 3}, {s.x2 + 3, s.y2 - 3}};
            ::Polygon(dc, a, 3);
            ::Polygon(dc, z, 3);
        }
        ::SelectObject(dc, oldBrush);
        ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
        ::DeleteObject(redBrush);
        ::DeleteObject(red);
    }
    ::SelectObject(dc, oldPen);
    ::DeleteObject(shadow);
    ::DeleteObject(light);
}

LRESULT CPrinterAlignDialog::OnDrawItem(WPARAM id, LPARAM item)
{
    if (static_cast<int>(id) != kPreview)
        return Default();
    const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(item);
    const HWND focus = ::GetFocus();
    // Only a direct child of the dialog counts; focus in another window gives 0. The focus is
    // looked up at paint time, which is why OnFieldFocus need only invalidate the picture.
    const int focused = focus && ::GetParent(focus) == m_hWnd ? ::GetDlgCtrlID(focus) : 0;
    DrawAlignmentPreview(draw->hDC, draw->rcItem, focused);
    return TRUE;
}

// Portrait: the full height and four fifths of it across; landscape: the full width and
// four fifths of it down; centred in the template's place.
void CPrinterAlignDialog::PlacePreview()
{
    // Starts from the template's rectangle each time, not the control's present one, or switching
    // back and forth would keep shrinking it. In an area of 120 by 100, portrait is 80 across with
    // 20 free on each side, and landscape 96 down with 2 free above and below.
    const RECT& a = m_previewArea;
    const LONG w = a.right - a.left, h = a.bottom - a.top;
    RECT r = a;
    if (m_orientation == 2) {
        const LONG ph = w * 4 / 5;
        r.top = a.top + (h - ph) / 2, r.bottom = r.top + ph;
    } else {
        const LONG pw = h * 4 / 5;
        r.left = a.left + (w - pw) / 2, r.right = r.left + pw;
    }
    // The whole area is invalidated with its background, as the moved control can uncover parts of
    // its former picture.
    HWND item = ::GetDlgItem(m_hWnd, kPreview);
    ::MoveWindow(item, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    ::InvalidateRect(m_hWnd, &a, TRUE);
}

BOOL CPrinterAlignDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    ::CheckRadioButton(m_hWnd, kPortrait, kLandscape, m_orientation == 2 ? kLandscape : kPortrait);
    // The template's place has to be taken before PlacePreview moves the control. GetWindowRect
    // answers in screen coordinates, so both corners are converted to the dialog's.
    HWND item = ::GetDlgItem(m_hWnd, kPreview);
    ::GetWindowRect(item, &m_previewArea);
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&m_previewArea.left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&m_previewArea.right));
    PlacePreview();
    Fill(LoadAlignment(*Current()));
    return TRUE;
}

void CPrinterAlignDialog::Fill(const AlignmentValues& v)
{
    const std::pair<int, double> fields[] = {{kLeft, v.left},     {kTop, v.top},       {kRight, v.right},
                                             {kBottom, v.bottom}, {kAcross, v.across}, {kDown, v.down}};
    for (const auto& [id, value] : fields) {
        char text[40];
        std::snprintf(text, sizeof text, "%.8f", value);
        // At most eight decimals, trailing zeros dropped.
        std::string s = text;
        // 0.25000000 becomes 0.25, and 4.00000000 first loses its zeros and then its point. The
        // point stops this loop, so 10 keeps its own zero.
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
        ::SetDlgItemText(m_hWnd, id, s.c_str());
    }
}

// Stops at the first bad field and gives it the focus. The fields before it are already written by
// then, so the values count only when TRUE comes back.
BOOL CPrinterAlignDialog::Read(AlignmentValues& v)
{
    const std::pair<int, double*> fields[] = {{kLeft, &v.left},     {kTop, &v.top},       {kRight, &v.right},
                                              {kBottom, &v.bottom}, {kAcross, &v.across}, {kDown, &v.down}};
    for (const auto& [id, value] : fields) {
        char text[64] = {};
        ::GetDlgItemText(m_hWnd, id, text, sizeof text);
        char* end = nullptr;
        *value = std::strtod(text, &end);
        // Refuses an empty field, trailing characters as in 4in, infinities and NaN. A NaN makes
        // comparisons false, so the range test in StoreAlignment would not stop it.
        if (end == text || *end != 0 || !std::isfinite(*value)) {
            ::SetFocus(::GetDlgItem(m_hWnd, id));
            return FALSE;
        }
    }
    return TRUE;
}

// Refills the fields from the portrait object. Switching stores nothing, so figures typed before
// it are replaced.
void CPrinterAlignDialog::OnPortrait()
{
    m_orientation = 1;
    PlacePreview();
    Fill(LoadAlignment(*Current()));
}

void CPrinterAlignDialog::OnLandscape()
{
    m_orientation = 2;
    PlacePreview();
    Fill(LoadAlignment(*Current()));
}

// Changes the fields alone; the printer object keeps its margins until OK.
void CPrinterAlignDialog::OnReset() { Fill(ResetAlignment(*Current())); }

// Stores the orientation now shown. When a value cannot be read or does not fit, the base class is
// not called, so the dialog stays open with the figures as typed.
void CPrinterAlignDialog::OnOK()
{
    AlignmentValues v;
    if (!Read(v))
        return;
    if (!StoreAlignment(*Current(), v)) {
        CString text;
        AfxMessageBox(LoadResourceString(kDoesNotFit, text), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CBaseDialog::OnOK();
}

BOOL RunPrinterAlignment(CPrinterInfo* portrait, CPrinterInfo* landscape, CWnd* parent)
{
    if (!portrait)
        return FALSE;
    CPrinterAlignDialog dialog(portrait, landscape, parent);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    // OnOK has already changed the object in memory; this keeps the change. When one object serves
    // both orientations, the comparison below avoids saving it twice.
    portrait->SaveSettings();
    if (landscape && landscape != portrait)
        landscape->SaveSettings();
    return TRUE;
}

// Prints from the printer object as stored; figures still in the fields are not read.
void CPrinterAlignDialog::OnTestPage()
{
    if (const CPrinterInfo* printer = Current())
        PrintAlignmentTestPage(*printer);
}

BOOL PrintAlignmentTestPage(const CPrinterInfo& printer)
{
    // The landscape object's page prints on the paper turned, as a landscape project does.
    COrvDoc* doc = MakeScratchDocument(printer.m_index == 1 ? 1 : 0);
    if (!doc)
        return FALSE;
    RECT page{};
    doc->GetPageBounds(&page);
    // The lines through the middle of the paper, from where the page lands on the printable area.
    const POINT origin = PageOriginOnPrinter(doc);
    const Paper paper = PaperOf(printer);
    // Widened to 64 bits, since 1800 times a 16.16 length passes 32 bits from a little over 18
    // inches.
    const auto units = [](LONG inches) { return static_cast<LONG>((static_cast<int64_t>(inches) * 1800) >> 16); };
    // Taking off the border and the page's origin turns the paper's middle into page coordinates.
    // For 8.5 inches, a border of 0.25 and an origin of 0.25 that leaves 3.75 inches, so x is
    // 6750.
    const LONG x = units(paper.width / 2 - paper.physical[0] - origin.x),
               y = units(paper.height / 2 - paper.physical[1] - origin.y);
    // A hundredth of an inch wide, so that every printer's resolution shows them.
    constexpr LONG kLine = 18;
    // Both lines run an inch past the page at either end, so they reach into the margins as well.
    AddPrintFill(doc, RECT{x - kLine / 2, -1800, x + kLine / 2, page.bottom + 1800});
    AddPrintFill(doc, RECT{-1800, y - kLine / 2, page.right + 1800, y + kLine / 2});
    // The two frames lie in opposite quarters of the cross; A's starts an eighth of an inch, 225
    // units, right of the vertical line.
    AddPrintTextFrame(doc, RECT{x + 225, 0, page.right, y}, {TextRun{"A", FALSE}}, 0, 36);
    AddPrintTextFrame(doc, RECT{0, y, x, page.bottom}, {TextRun{"B", FALSE}}, 1, 36);
    CString title;
    LoadResourceString(22456, title);
    doc->SetTitle(title);
    const int result = PrintDocumentDirect(doc);
    // Closed whether or not the printing worked, and not used again afterwards.
    doc->OnCloseDocument();
    return result == 0;
}
