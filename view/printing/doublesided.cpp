// Printing both sides of the paper in two passes through the printer.
#include "app/core/printerinfo.h"
#include "app/core/resourcestring.h"
#include "app/document/documentcontext.h"
#include "app/document/orvdoc.h"
#include "platform/base/format.h"
#include "platform/user/winuser.h"
#include "platform/winframework/afxprint.h"
#include "view/core/orvview.h"
#include "view/printing/printjob.h"
#include "view/printing/printpages.h"

#include <algorithm>
#include <utility>

namespace {

constexpr UINT kPageLine = 108, kInstructionLine = 109;
constexpr UINT kInstructionTitle = 160, kTurnUp = 161, kTurnDown = 162, kInstructionEnd = 163;
constexpr UINT kFrontsDialog = 30859, kBacksDialog = 302;
constexpr LONG kInch = 1800;

DoubleSidedWizardProc g_wizard = nullptr;

CString Resource(UINT id)
{
    CString text;
    LoadResourceString(id, text);
    return text;
}

const CPrinterInfo* PrinterOf(COrvDoc* document)
{
    return GetDocumentContext().printerInfo[document && document->GetPrinterIndex() == 1 ? 1 : 0];
}

// The arrow's pieces for an arrow pointing up in a box of one inch, in the box's units: the
// head as a stair of slices narrowing to the tip, and the shaft.
std::vector<RECT> UpArrow()
{
    constexpr LONG s = kInch, middle = s / 2, quarter = s / 4, slices = 12;
    std::vector<RECT> pieces;
    for (LONG k = 0; k < slices; ++k) {
        // Each slice is 75 units high and its width is twice its lower edge: the first spans x 825
        // to 975, the twelfth 0 to 1800, ending at y 900 where the shaft begins.
        const LONG top = k * middle / slices, bottom = (k + 1) * middle / slices, half = (k + 1) * middle / slices;
        pieces.push_back(RECT{middle - half, top, middle + half, bottom});
    }
    pieces.push_back(RECT{quarter, middle, s - quarter, s});
    return pieces;
}

// A point of the up arrow turned to point at the top (0), bottom (1), left (2) or right (3).
POINT Turn(POINT p, int f)
{
    // The tip at (900, 0) goes to (900, 1800) for the bottom, (0, 900) for the left and (1800,
    // 900) for the right. A turn can exchange a rectangle's corners, so the caller sorts them with
    // min and max.
    switch (f) {
    case 1: return POINT{p.x, kInch - p.y};
    case 2: return POINT{p.y, p.x};
    case 3: return POINT{kInch - p.y, p.x};
    default: return p;
    }
}

}  // namespace

void SetDoubleSidedWizard(DoubleSidedWizardProc wizard) { g_wizard = wizard; }

BOOL RunDoubleSidedWizard(CWnd* parent) { return g_wizard ? g_wizard(parent) : TRUE; }

void AddInstructionText(COrvDoc* document, WORD type)
{
    // On a page of 15300 by 19800 the side inset is 1800, as an eighth of the width is larger, and
    // the top and bottom inset is 4950, a quarter of the height. The frame is then 1800, 4950,
    // 13500, 14850.
    RECT page{};
    document->GetPageBounds(&page);
    // Below the arrow's inch and above the bottom arrow's, an inch in from the sides.
    const RECT frame{std::min(kInch, page.right / 8), std::min(3 * kInch, page.bottom / 4),
                     page.right - std::min(kInch, page.right / 8), page.bottom - std::min(3 * kInch, page.bottom / 4)};
    const std::vector<TextRun> runs{{static_cast<LPCSTR>(Resource(kInstructionTitle)), FALSE},
                                    {static_cast<LPCSTR>(Resource(type & kSide1OtherText ? kTurnDown : kTurnUp)), TRUE},
                                    {static_cast<LPCSTR>(Resource(kInstructionEnd)), FALSE}};
    AddPrintTextFrame(document, frame, runs, 1, 20);
}

void AddInstructionArrow(COrvDoc* document, WORD type)
{
    RECT page{};
    document->GetPageBounds(&page);
    // 0 aims at the top edge. For printer index 1 the arrow lies sideways: left when the landscape
    // angle is 90, otherwise right, also when that printer entry is null.
    int f = 0;
    if (document->GetPrinterIndex() == 1) {
        const CPrinterInfo* printer = GetDocumentContext().printerInfo[1];
        f = printer && printer->GetLandscapeAngle() == 90 ? 2 : 3;
    }
    // Flipping the lowest bit swaps top with bottom and left with right, so the arrow aims at the
    // opposite edge.
    if (type & kArrowTurned)
        f ^= 1;
    const LONG w = page.right, h = page.bottom;
    // The corner of the arrow's one-inch box, centred along the chosen edge and half an inch
    // inside it. At the bottom of a page 19800 high the box starts at 17100 and ends at 18900, 900
    // short of the edge.
    const POINT at[4] = {{(w - kInch) / 2, kInch / 2},
                         {(w - kInch) / 2, h - 3 * kInch / 2},
                         {kInch / 2, (h - kInch) / 2},
                         {w - 3 * kInch / 2, (h - kInch) / 2}};
    for (const RECT& piece : UpArrow()) {
        const POINT a = Turn(POINT{piece.left, piece.top}, f), b = Turn(POINT{piece.right, piece.bottom}, f);
        AddPrintFill(document, RECT{at[f].x + std::min(a.x, b.x), at[f].y + std::min(a.y, b.y),
                                    at[f].x + std::max(a.x, b.x), at[f].y + std::max(a.y, b.y)});
    }
}

BOOL CProjectPrinter::PrintInstructions() const
{
    const CPrinterInfo* printer = PrinterOf(m_document);
    return !printer || printer->m_printInstructions != 0;
}

// Repeats the whole two-pass sequence, dialogs included, for each copy of the loop. The first step
// that gives a nonzero result makes the later ones fall through, and that code goes back to the
// caller after the document's current page is restored.
int CProjectPrinter::PrintDoubleSided()
{
    LONG first = 1, last = 1;
    GetPageRange(m_job.info, first, last);
    RECT page{};
    m_document->GetPageBounds(&page);
    m_job.tile = RECT{0, 0, page.right, page.bottom};
    const LONG saved = m_document->GetCurrentPageIndex();
    const WORD type = m_job.doubleSidedType;
    int result = 0;
    for (int copy = 0; copy < m_job.copiesByLoop && result == 0; ++copy) {
        // One page has no back, so it takes the plain path below even when both sides are asked
        // for.
        if (m_job.doubleSided && last > first) {
            CDialog fronts(kFrontsDialog, m_view);
            if (fronts.DoModal() != IDOK) {
                RequestPrintAbort();
                result = -1;
            }
            if (result == 0 && !(type & kSide1InstructionsAfter))
                result = PrintSide1Instructions();
            if (result == 0)
                result = PrintFrontSides();
            if (result == 0 && (type & kSide1InstructionsAfter))
                result = PrintSide1Instructions();
            if (result == 0) {
                // The fronts come out of the printer now.
                result = EndPrintDoc(0);
                // The fronts' document is closed here; the backs go into a new one that
                // StartPrintDoc opens after the second dialog.
                if (result == 0)
                    m_job.documentStarted = FALSE;
            }
            if (result == 0) {
                CDialog backs(kBacksDialog, m_view);
                if (backs.DoModal() != IDOK) {
                    RequestPrintAbort();
                    result = -1;
                }
            }
            if (result == 0 && StartPrintDoc() != 0) {
                AfxMessageBox(AFX_IDP_FAILED_TO_START_PRINT, MB_OK, 0);
                RequestPrintAbort();
                result = -1;
            }
            if (result == 0 && !(type & kFeedPageAfter))
                result = PrintSide2Instructions();
            if (result == 0)
                result = PrintBackSides();
            if (result == 0 && (type & kFeedPageAfter))
                result = PrintSide2Instructions();
        } else {
            for (LONG p = first; p <= last && result == 0; ++p) {
                if (p > m_document->GetPageCount())
                    result = -1;
                else {
                    m_document->GotoPageIndex(p - 1, FALSE);
                    result = PrintOnePage(p, FALSE);
                }
            }
        }
    }
    if (m_document->GetCurrentPageIndex() != saved)
        m_document->GotoPageIndex(saved, FALSE);
    return result;
}

int CProjectPrinter::PrintFrontSides() { return m_job.doubleSidedType & kFrontsReversed ? PrintSideReverse(0) : PrintSideForward(0); }

int CProjectPrinter::PrintBackSides() { return m_job.doubleSidedType & kBacksReversed ? PrintSideReverse(1) : PrintSideForward(1); }

// Takes every other page, counted from the start of the range and not by page number: for pages 1
// to 5 side 0 prints 1, 3, 5 and side 1 prints 2, 4; for pages 2 to 5 the fronts are 2 and 4.
int CProjectPrinter::PrintSideForward(int side)
{
    LONG first = 1, last = 1;
    GetPageRange(m_job.info, first, last);
    int result = 0;
    for (LONG i = first - 1 + side; i <= last - 1 && result == 0; i += 2) {
        if (i >= m_document->GetPageCount())
            return -1;
        m_document->GotoPageIndex(i, FALSE);
        result = PrintOnePage(i + 1, FALSE);
    }
    return result;
}

// Works down from the end with n as the offset from the first page: even offsets are fronts, odd
// ones backs. For pages 1 to 5 n starts at 4, so the fronts print 5, 3, 1, and the backs print a
// feed page, then 4, 2. For pages 1 to 4 they are 3, 1 and 4, 2.
int CProjectPrinter::PrintSideReverse(int side)
{
    LONG first = 1, last = 1;
    GetPageRange(m_job.info, first, last);
    LONG n = last - first;
    int result = 0;
    if (side == 0) {
        n &= ~1L;
    } else if (n % 2 == 0) {
        // An odd number of pages: the last front has no back, and a sheet stands in for it.
        result = PrintFeedPage();
        n -= 1;
    }
    for (; n >= 0 && result == 0; n -= 2) {
        if (first + n - 1 >= m_document->GetPageCount())
            return -1;
        m_document->GotoPageIndex(first + n - 1, FALSE);
        result = PrintOnePage(first + n, FALSE);
    }
    return result;
}

int CProjectPrinter::PrintSide1Instructions()
{
    if (!PrintInstructions())
        return 0;
    // The temporary page must outlive PrintOnePage, as the text and the arrow are added first and
    // printed from it.
    CTemporaryPage temporary(m_document);
    if (!temporary.IsMade())
        return -1;
    AddInstructionText(m_document, m_job.doubleSidedType);
    AddInstructionArrow(m_document, m_job.doubleSidedType);
    return PrintOnePage(-1, FALSE);
}

int CProjectPrinter::PrintSide2Instructions() { return PrintInstructions() ? PrintFeedPage() : 0; }

int CProjectPrinter::PrintFeedPage()
{
    CTemporaryPage temporary(m_document);
    if (!temporary.IsMade())
        return -1;
    AddPrintFill(m_document, RECT{0, 0, 1, 1});
    // Unless kFeedPageMarked is set the page counts as blank: PrintOnePage then skips PrintBands
    // and the fill above is not drawn on the paper.
    return PrintOnePage(-1, !(m_job.doubleSidedType & kFeedPageMarked));
}

int CProjectPrinter::PrintOnePage(LONG page, BOOL blank)
{
    m_job.info->m_rectDraw = RECT{0, 0, ::GetDeviceCaps(m_job.printer, HORZRES), ::GetDeviceCaps(m_job.printer, VERTRES)};
    char line[128] = "";
    if (!blank) {
        if (page < 0)
            wsnprintf(line, sizeof line, "%s", static_cast<LPCSTR>(Resource(kInstructionLine)));
        else
            wsnprintf(line, sizeof line, Resource(kPageLine), static_cast<int>(page));
    }
    m_job.status->SetItem(CPrintStatusDialog::kPageItem, line);
    // Recorded ahead of StartPage, so the list also holds a sheet the printer then refuses. A page
    // of -1 marks an instruction or feed sheet.
    m_printed.push_back(CPrintedSheet{page, m_job.tile, 0, 0, line});
    if (!m_job.banding && ::StartPage(m_job.printer) <= 0)
        return -1;
    int result = 0;
    if (!blank) {
        result = PrintBands();
        if (result == 0 && PrintAbortRequested())
            result = -3;
    }
    // The result is tested last, so that EndPage still closes the page after failed bands, and an
    // earlier error code is not replaced.
    if (!m_job.banding && ::EndPage(m_job.printer) < 0 && result == 0)
        result = -1;
    return result;
}
