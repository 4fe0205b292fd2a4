/*
 * Prints label, business-card and envelope projects by changing where the base print job puts the
 * page. MakeSheetPrinter picks a job from the view's class, and the job creates its own print
 * dialog. For labels, the dialog's choices become a CLabelJob, which is split into sheet runs;
 * PrintPages sets the current run, DrawPrintPage steps m_cell through it, and GetPageOrigin turns
 * that cell into an offset. For envelopes, the printer's position word and landscape settings
 * decide the offset and whether the objects are turned for the draw.
 */
#include "view/types/sheetviews.h"

#include "app/core/printerinfo.h"
#include "app/core/projecttypes.h"
#include "app/core/resourcestring.h"
#include "app/document/documentcontext.h"
#include "app/document/orvdoc.h"
#include "app/document/projectinfo.h"
#include "platform/base/format.h"
#include "platform/user/winuser.h"
#include "platform/winframework/afxprint.h"
#include "pageobjects/pageobjectlist.h"
#include "pageobjects/placedobject.h"
#include "platform/winframework/ddx.h"
#include "storage/labelsheetlayout.h"
#include "view/backgrounds/pagebackground.h"

#include <algorithm>
#include <utility>

IMPLEMENT_DYNCREATE(CLabelView, COrvView)
IMPLEMENT_DYNCREATE(CBizCardView, CLabelView)
IMPLEMENT_DYNCREATE(CEnvelopeView, COrvView)

CPageBackground* CLabelView::CreatePageBackground()
{
    delete m_pBackground;
    m_pBackground = new CLabelBackground(GetProjectDocument());
    return m_pBackground;
}

UINT CLabelView::PrintDialogTemplate() const { return CLabelPrintDialog::IDD; }
// This id does more than pick the template: OnStartLabel compares it with IDD_CARDS to tell the
// chooser that the sheet holds cards.
UINT CBizCardView::PrintDialogTemplate() const { return CLabelPrintDialog::IDD_CARDS; }

// ---- the label print dialog -------------------------------------------------------------------

namespace {

CLabelPrintDialog::StartLabelChooser g_chooseStartLabel = nullptr;

}  // namespace

void CLabelPrintDialog::SetStartLabelChooser(StartLabelChooser chooser) { g_chooseStartLabel = chooser; }

CLabelPrintDialog::CLabelPrintDialog(COrvDoc* document, UINT templateId, CWnd* parent, int records)
    : COrvPrintDialog(document, templateId, parent), m_records(std::max(records, 0)), m_template(templateId)
{
    // One sheet of one label unless the user asks otherwise.
    m_copies = std::clamp(Cells(), 1, 99);
}

BEGIN_MESSAGE_MAP(CLabelPrintDialog, COrvPrintDialog)
ON_EN_CHANGE(CLabelPrintDialog::kCopies, OnCopiesChanged)
ON_BN_CLICKED(CLabelPrintDialog::kStartButton, OnStartLabel)
END_MESSAGE_MAP()

const CLabelSheetLayout* CLabelPrintDialog::Sheet() const { return m_document ? m_document->GetPaperInfo() : nullptr; }

int CLabelPrintDialog::Cells() const
{
    const CLabelSheetLayout* sheet = Sheet();
    // Never below 1, because callers use Cells() - 1 as the upper bound of a clamp and that must
    // not fall under 0.
    return sheet ? std::max(1, int(sheet->m_columns) * int(sheet->m_rows)) : 1;
}

void CLabelPrintDialog::DoDataExchange(CDataExchange* dx)
{
    COrvPrintDialog::DoDataExchange(dx);
    DDX_Check(dx, kCollate, m_collate);
    DDX_Check(dx, kNewSheetPerSet, m_newSheetPerSet);
    DDX_Text(dx, kCopies, m_copies);
    // The range check goes straight after the exchange of the copies edit, since it reports on the
    // control exchanged last.
    DDV_MinMaxInt(dx, m_copies, 1, 99);
}

BOOL CLabelPrintDialog::OnInitDialog()
{
    const BOOL result = COrvPrintDialog::OnInitDialog();
    SetStartCell(m_startCell);
    if (!g_chooseStartLabel)
        ::ShowWindow(::GetDlgItem(m_hWnd, kStartButton), SW_HIDE);
    UpdateEnabled();
    return result;
}

void CLabelPrintDialog::OnOK()
{
    // A copies value outside 1 to 99 fails here and leaves the dialog open. The sheet count needs
    // the members this call fills, so it comes after.
    if (!UpdateData(TRUE))
        return;
    ComputeSheetCount();
    COrvPrintDialog::OnOK();
}

void CLabelPrintDialog::SetStartCell(int cell)
{
    // Cells count from 0 but are shown from 1, so cell 0 reads "1". Without a window only the
    // member is set, and OnInitDialog shows it later.
    m_startCell = std::clamp(cell, 0, Cells() - 1);
    if (m_hWnd)
        ::SetDlgItemInt(m_hWnd, kStartText, static_cast<UINT>(m_startCell + 1), FALSE);
}

void CLabelPrintDialog::UpdateEnabled()
{
    // Collating and sets mean something only for several copies of several records.
    BOOL translated = FALSE;
    // Read from the edit itself, as m_copies changes only at the next data exchange. Empty or
    // non-numeric text clears translated, which disables both boxes.
    const UINT copies = ::GetDlgItemInt(m_hWnd, kCopies, &translated, FALSE);
    const BOOL sets = translated && copies > 1 && m_records > 1;
    ::EnableWindow(::GetDlgItem(m_hWnd, kCollate), sets);
    ::EnableWindow(::GetDlgItem(m_hWnd, kNewSheetPerSet), sets);
}

void CLabelPrintDialog::OnCopiesChanged()
{
    if (m_hWnd)
        UpdateEnabled();
}

void CLabelPrintDialog::OnStartLabel()
{
    const CLabelSheetLayout* sheet = Sheet();
    // The chooser works on a local copy, so a cancelled choice leaves m_startCell as it was.
    int cell = m_startCell;
    if (sheet && g_chooseStartLabel && g_chooseStartLabel(this, *sheet, m_template == IDD_CARDS, &cell))
        SetStartCell(cell);
}

CLabelJob CLabelPrintDialog::Job() const
{
    CLabelJob job;
    job.records = m_records;
    job.copies = std::clamp(m_copies, 1, 99);
    job.cells = Cells();
    job.startCell = std::clamp(m_startCell, 0, job.cells - 1);
    // The choices count only where they are offered.
    const BOOL sets = job.copies > 1 && job.records > 1;
    // A box ticked earlier and then disabled keeps its tick, so the condition is tested again: 2
    // copies of 3 records honour it, 2 copies of 1 record ignore it.
    job.collate = sets && m_collate;
    job.newSheetPerSet = sets && m_newSheetPerSet;
    return job;
}

void CLabelPrintDialog::ComputeSheetCount() { m_sheets = LabelSheetCount(Job(), &m_total); }

// ---- the envelope print dialog ----------------------------------------------------------------

namespace {

CEnvelopePrintDialog::PositionChooser g_choosePosition = nullptr;

}  // namespace

void CEnvelopePrintDialog::SetPositionChooser(PositionChooser chooser) { g_choosePosition = chooser; }

CEnvelopePrintDialog::CEnvelopePrintDialog(COrvDoc* document, CWnd* parent)
    : COrvPrintDialog(document, IDD, parent)
{
}

BEGIN_MESSAGE_MAP(CEnvelopePrintDialog, COrvPrintDialog)
ON_BN_CLICKED(CEnvelopePrintDialog::kPositionButton, OnPosition)
ON_BN_CLICKED(CEnvelopePrintDialog::kPreview, OnPosition)
END_MESSAGE_MAP()

BOOL CEnvelopePrintDialog::OnInitDialog()
{
    const BOOL result = COrvPrintDialog::OnInitDialog();
    if (!g_choosePosition)
        ::ShowWindow(::GetDlgItem(m_hWnd, kPositionButton), SW_HIDE);
    ShowPosition();
    return result;
}

void CEnvelopePrintDialog::ShowPosition()
{
    // The dialog shows printer slot 0 whichever printer the document uses; the job itself picks
    // its slot by the document's printer index.
    const CPrinterInfo* printer = GetDocumentContext().printerInfo[0];
    const WORD position = printer ? WORD(printer->m_envelopePosition) : 0;
    ::SetDlgItemText(m_hWnd, kPosition, PositionText(position));
    ::SendDlgItemMessage(m_hWnd, kPreview, kSetEnvelopeFeed, position, printer && printer->m_tractor == 1);
}

void CEnvelopePrintDialog::OnPosition()
{
    const CPrinterInfo* printer = GetDocumentContext().printerInfo[0];
    if (g_choosePosition && g_choosePosition(this, printer ? WORD(printer->m_envelopePosition) : 0))
        ShowPosition();
}

CString CEnvelopePrintDialog::PositionText(WORD position)
{
    // Three sides for the envelope fed short side first, then three for it fed turned.
    CString texts;
    LoadResourceString(kFeedTexts, texts);
    // Bit 0 selects the second group of three texts and bits 1 and 2 the place within it, with 3
    // taken as 2. Position 5 gives across 2 and wanted 5, the sixth text.
    const int across = std::min((position >> 1) & 3, 2);
    const int wanted = (position & 1) * 3 + across;
    std::string all = static_cast<LPCSTR>(texts);
    size_t begin = 0;
    for (int i = 0; i < wanted && begin != std::string::npos; ++i) {
        begin = all.find('|', begin);
        if (begin != std::string::npos)
            ++begin;
    }
    // Fewer texts than wanted gives an empty string, not the last text found.
    if (begin == std::string::npos)
        return CString();
    const size_t end = all.find('|', begin);
    return CString(all.substr(begin, end == std::string::npos ? std::string::npos : end - begin).c_str());
}

// ---- the label job ----------------------------------------------------------------------------

COrvPrintDialog* CLabelPrinter::CreatePrintDialog()
{
    auto* view = dynamic_cast<CLabelView*>(m_view);
    return new CLabelPrintDialog(m_document, view ? view->PrintDialogTemplate() : CLabelPrintDialog::IDD, m_view);
}

int CLabelPrinter::PrintPages()
{
    auto* dialog = dynamic_cast<CLabelPrintDialog*>(m_job.dialog);
    CLabelJob job;
    if (dialog) {
        job = dialog->Job();
    } else if (const CLabelSheetLayout* sheet = m_document->GetPaperInfo()) {
        // Without a label dialog the job is one label repeated over a sheet: 3 columns by 10 rows
        // gives 30 cells and 30 copies. Without a paper layout either, the job keeps its defaults.
        job.cells = std::max(1, int(sheet->m_columns) * int(sheet->m_rows));
        job.copies = std::min(job.cells, 99);
    }
    m_sheets = LabelJobSheets(job);
    // Every cell of a sheet is placed on the sheet's own page: the page's one tile is the page.
    RECT page{};
    m_document->GetPageBounds(&page);
    m_job.tile = page;
    // Looped copies count as sheets of their own: 3 runs with copiesByLoop 2 are numbered 1 to 6
    // of 6, both copies of a run coming together.
    const LONG total = static_cast<LONG>(m_sheets.size()) * m_job.copiesByLoop;
    LONG n = 1;
    int result = 0;
    for (const CLabelSheetRun& run : m_sheets) {
        for (int copy = 0; copy < m_job.copiesByLoop && result == 0; ++copy) {
            // m_run points into m_sheets, so that vector must not change until the loop ends and
            // the pointer is cleared.
            m_run = &run;
            result = PrintSheet(n++, total, 0, 0) != 0 ? 1 : 0;
        }
        if (result != 0)
            break;
    }
    m_run = nullptr;
    m_cell = -1;
    return result;
}

void CLabelPrinter::DrawPrintPage()
{
    if (!m_run)
        return;
    const RECT band = m_job.band;
    for (size_t i = 0; i < m_run->records.size() && !PrintAbortRequested() && !m_job.aborted; ++i) {
        // Set before the region is mapped and the page drawn, since GetPageOrigin takes the cell
        // from m_cell. A run with firstCell 4 and three records fills cells 4, 5 and 6.
        m_cell = m_run->firstCell + static_cast<LONG>(i);
        MapPrintRegion(band);
        CProjectPrinter::DrawPrintPage();
    }
    // With no current cell the origin is the base class's again, and the region is mapped once
    // more to match it.
    m_cell = -1;
    MapPrintRegion(band);
}

void CLabelPrinter::GetPageOrigin(LONG* x, LONG* y)
{
    const CLabelSheetLayout* sheet = m_document->GetPaperInfo();
    // Outside the cell loop m_cell is -1, and the page keeps its ordinary origin.
    if (m_cell < 0 || !sheet) {
        CProjectPrinter::GetPageOrigin(x, y);
        return;
    }
    const int16_t index = m_document->GetPrinterIndex() == 1 ? 1 : 0;
    const CPrinterInfo* printer = GetDocumentContext().printerInfo[index];
    const POINT p = LabelCellOffset(*sheet, ProgramPaper(index).m_effective, m_cell, index == 1,
                                    printer ? printer->GetLandscapeAngle() : 90);
    *x = p.x;
    *y = p.y;
}

// ---- the envelope job -------------------------------------------------------------------------

int EnvelopeRotation(const CPrinterInfo& printer)
{
    const WORD position = WORD(printer.m_envelopePosition);
    // The tests run in order of precedence: bit 0 beats any angle, an angle other than -1 beats
    // the tractor rule, and bit 0x20 decides only when none of these apply.
    if (position & 1)
        return 0;
    if (printer.m_landscapeAngle != -1)
        return printer.m_landscapeAngle;
    if (printer.m_tractor == 1)
        return printer.GetLandscapeAngle();
    return (position & 0x20) ? 270 : 90;
}

POINT EnvelopeFeedOffset(const CLabelSheetLayout& envelope, const CLabelSheetLayout& paper, const CPrinterInfo& printer)
{
    const LONG* P = paper.m_effective;
    LONG insets[4];
    // Copied because RotateForLandscape changes the array in place and the envelope's layout is
    // const.
    std::copy(envelope.m_effective, envelope.m_effective + 4, insets);
    // A local copy, as bit 2 may be flipped below. The flip swaps sides 0 and 2 and leaves the
    // centre, marked by bit 1, alone. With position 0 and no reverse landscape it gives 4, so the
    // envelope goes to the W - w side.
    WORD position = WORD(printer.m_envelopePosition);
    const BOOL rotated = position & 1;
    const LONG W = paper.m_sheetWidth, H = paper.m_sheetHeight;
    LONG w = envelope.m_sheetWidth, h = envelope.m_sheetHeight;
    const BOOL reverse = !rotated && printer.m_useReverseLandscape;
    if (rotated) {
        std::swap(w, h);
        printer.RotateForLandscape(insets, 0, FALSE);
    }
    // Which side of the path is "left" depends on how the printer turns the page.
    if (reverse == ((position & 0x10) != 0) && !(position & 2))
        position ^= 4;
    // For W of 8.5 and w of 4.5 inches this becomes 0, 2 or 4 inches.
    LONG across = 0;
    switch ((position >> 1) & 3) {
    case 1: across = (W - w) / 2; break;
    case 2: across = W - w; break;
    default: break;
    }
    const LONG along = !rotated && EnvelopeRotation(printer) == 90 ? H - h : 0;
    // Offsets are worked out on the unturned paper, then exchanged for a page printed turned. With
    // no insets, margins of 0.25, across 4 and along 1.5, x and y are 3.75 and 1.25, returned as
    // 1.25 and 3.75.
    LONG x = insets[0] + across - P[0], y = insets[1] + along - P[1];
    if (!rotated)
        std::swap(x, y);
    return POINT{x, y};
}

COrvPrintDialog* CEnvelopePrinter::CreatePrintDialog() { return new CEnvelopePrintDialog(m_document, m_view); }

const CPrinterInfo* CEnvelopePrinter::Printer() const
{
    return GetDocumentContext().printerInfo[m_document->GetPrinterIndex() == 1 ? 1 : 0];
}

void CEnvelopePrinter::TurnObjects()
{
    RECT panel{};
    m_document->GetPanelBounds(&panel, -1);
    CPageObjectList* objects = m_document->GetCurrentObjectList();
    for (CPageObject* object = objects ? objects->First() : nullptr; object; object = object->Next())
        MirrorObjectInArea(object, panel, TRUE, TRUE, TRUE);
}

void CEnvelopePrinter::DrawPrintPage()
{
    const CPrinterInfo* printer = Printer();
    // The same condition as reverse in EnvelopeFeedOffset; the two must stay in step, or the
    // objects are turned without the matching offset.
    const BOOL reverse = printer && !(printer->m_envelopePosition & 1) && printer->m_useReverseLandscape;
    if (!reverse) {
        CProjectPrinter::DrawPrintPage();
        return;
    }
    // The turn changes the document's own objects, so the second call must follow the draw; an
    // early return between them would leave the page turned in the document.
    TurnObjects();
    CProjectPrinter::DrawPrintPage();
    TurnObjects();
}

void CEnvelopePrinter::GetPageOrigin(LONG* x, LONG* y)
{
    const CLabelSheetLayout* envelope = m_document->GetPaperInfo();
    const int16_t index = m_document->GetPrinterIndex() == 1 ? 1 : 0;
    const CPrinterInfo* printer = GetDocumentContext().printerInfo[index];
    // Without an envelope layout or printer details no feed offset can be worked out, so the base
    // origin is used.
    if (!envelope || !printer) {
        CProjectPrinter::GetPageOrigin(x, y);
        return;
    }
    const POINT p = EnvelopeFeedOffset(*envelope, ProgramPaper(index), *printer);
    *x = p.x;
    *y = p.y;
}

// ---- File > Print -----------------------------------------------------------------------------

namespace {

std::unique_ptr<CProjectPrinter> MakeSheetPrinter(COrvView* view)
{
    // CBizCardView derives from CLabelView, so this cast covers business cards too. Other views
    // get nullptr, meaning no job from this maker.
    if (dynamic_cast<CLabelView*>(view))
        return std::make_unique<CLabelPrinter>(view);
    if (dynamic_cast<CEnvelopeView*>(view))
        return std::make_unique<CEnvelopePrinter>(view);
    return nullptr;
}

}  // namespace

void RegisterSheetPrinting() { AddProjectPrinterMaker(MakeSheetPrinter); }
