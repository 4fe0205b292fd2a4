/*
 * Gives the project types their document classes: constructors copy a description looked up by
 * project type into the base document, and GetProjectDocumentClass turns a type number into the
 * runtime class to create. Label and envelope documents also fit their sheet to the printer. Their
 * UpdatePaperInfo derives four margins from the program's paper and the sheet in the paper block,
 * sets them on that block, applies it to the pages and redraws only if the margins changed.
 * Choosing another sheet fills the block first and then runs the same step. Newsletters and
 * brochures change how pages are added or how the layout variant is kept.
 */
#include "app/document/projectdocs.h"

#include "app/document/documentcontext.h"
#include "platform/winframework/afxwin.h"
#include "app/core/printerinfo.h"
#include "storage/directoryrecord.h"
#include "storage/labelsheetlayout.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CPosterDoc, COrvDoc)
CPosterDoc::CPosterDoc() { SetProjectInfo(*FindProjectInfo(PROJECT_POSTER)); }

IMPLEMENT_DYNCREATE(CCertificateDoc, CPosterDoc)
CCertificateDoc::CCertificateDoc() { SetProjectInfo(*FindProjectInfo(PROJECT_CERTIFICATE)); }

IMPLEMENT_DYNCREATE(CFaxCoverDoc, CPosterDoc)
CFaxCoverDoc::CFaxCoverDoc() { SetProjectInfo(*FindProjectInfo(PROJECT_FAX_COVER)); }

IMPLEMENT_DYNCREATE(CStationeryDoc, CPosterDoc)
CStationeryDoc::CStationeryDoc() { SetProjectInfo(*FindProjectInfo(PROJECT_STATIONERY)); }


IMPLEMENT_DYNCREATE(CCatalogDoc, COrvDoc)
CCatalogDoc::CCatalogDoc() { SetProjectInfo(*FindProjectInfo(PROJECT_POSTER)); }

IMPLEMENT_DYNCREATE(CHalfCardDoc, CCardDoc)
CHalfCardDoc::CHalfCardDoc() { SetProjectInfo(*FindProjectInfo(PROJECT_HALF_FOLD_CARD, 1)); }

// Each call adds two pages through the base class. If the first fails, its error is returned and
// the second is not tried.
ERRORCODE CHalfCardDoc::AddPage()
{
    if (ERRORCODE error = COrvDoc::AddPage())
        return error;
    return COrvDoc::AddPage();
}

IMPLEMENT_DYNCREATE(CNoteCardDoc, CCardDoc)
CNoteCardDoc::CNoteCardDoc() { SetProjectInfo(*FindProjectInfo(PROJECT_NOTE_CARD, 1)); }


IMPLEMENT_DYNCREATE(CLabelDoc, COrvDoc)
CLabelDoc::CLabelDoc() { SetProjectInfo(*FindProjectInfo(PROJECT_LABELS)); }

// Margins are in the order left, top, right, bottom. Does nothing until there is a paper block.
void CLabelDoc::UpdatePaperInfo()
{
    CLabelSheetLayout* sheet = m_paperBlock;
    if (!sheet)
        return;
    const CLabelSheetLayout& paper = ProgramPaper(GetPrinterIndex());
    LONG kept[4];
    // The old margins must be copied before SetMargins, as the comparison at the end decides from
    // them whether the views need a full redraw.
    std::copy(sheet->m_requested, sheet->m_requested + 4, kept);
    // What the printer cannot print: the paper's margins. Cells reaching past them at any
    // edge keep that much of themselves empty (at the top and bottom too, so that their
    // edges are not cut off in print).
    const LONG* printable = paper.m_effective;
    const LONG rightLimit = sheet->m_sheetWidth - printable[2];
    const LONG bottomLimit = sheet->m_sheetHeight - printable[3];
    LONG margins[4] = {0, 0, 0, 0};
    for (LONG cell = 0, cells = LONG(sheet->m_columns) * sheet->m_rows; cell < cells; ++cell) {
        // One set of margins serves the whole sheet, so the cell reaching furthest past each limit
        // decides. With a printable left of 450, cells starting at 200 and 5000 give a left margin
        // of 250; if no cell starts before 450 it stays 0.
        const RECT r = sheet->GetCellRect(cell);
        if (r.left < printable[0])
            margins[0] = std::max(margins[0], printable[0] - r.left);
        if (r.top < printable[1])
            margins[1] = std::max(margins[1], printable[1] - r.top);
        if (r.right > rightLimit)
            margins[2] = std::max(margins[2], r.right - rightLimit);
        if (r.bottom > bottomLimit)
            margins[3] = std::max(margins[3], r.bottom - bottomLimit);
    }
    sheet->SetMargins(margins, TRUE);
    ApplyPaperBlock();
    if (!std::equal(margins, margins + 4, kept))
        UpdateAllViews(nullptr);
}

namespace {

// A twenty-fifth of the smaller side of the label's (or envelope's) printable part in
// points, at least 8.
int16_t SheetTextSize(const CLabelSheetLayout* sheet, int16_t size)
{
    // The caller's size counts only while there is no sheet; otherwise it is ignored.
    if (!sheet)
        return size;
    const LONG side = std::min(sheet->m_textWidth, sheet->m_textHeight);
    // 1800 units make 72 points, and the product is taken in 64 bits so that a large side cannot
    // overflow. A side of 9000 gives 360 points and a text size of 14; a side of 1800 gives 72,
    // then 2, which is raised to 8.
    const LONG points = static_cast<LONG>(int64_t{side} * 72 / 1800);
    return static_cast<int16_t>(std::clamp<LONG>(points / 25, 8, 0x7FFF));
}

// A new sheet from the program's chooser: into the paper block, placed on the paper, and
// the views told that the page changed.
BOOL ChangeSheet(COrvDoc* doc, BOOL envelope)
{
    const CDocumentContext& context = GetDocumentContext();
    CLabelSheetLayout* sheet = doc->GetDirectory() ? doc->GetDirectory()->GetLabelSheetLayout() : nullptr;
    CLabelSheetLayout chosen;
    // Nothing has been touched yet when the chooser is missing or declines, so the document stays
    // unmodified.
    if (!sheet || !context.chooseSheet || !context.chooseSheet(doc, envelope, *sheet, chosen))
        return FALSE;
    // SetPaperInfo only copies the choice into the paper block; UpdatePaperInfo then reads that
    // block, so the order matters. The layout hint follows in any case, because UpdatePaperInfo
    // itself redraws only when margins differ.
    doc->SetPaperInfo(chosen);
    doc->UpdatePaperInfo();
    doc->SetModifiedFlag(TRUE);
    doc->UpdateViewsLayout();
    return TRUE;
}

}  // namespace

BEGIN_MESSAGE_MAP(CLabelDoc, COrvDoc)
ON_COMMAND(CLabelDoc::ID_CHANGE_LABEL_TYPE, OnChangeLabelType)
END_MESSAGE_MAP()

void CLabelDoc::OnChangeLabelType() { ChangeSheet(this, FALSE); }

int16_t CLabelDoc::GetDefaultTextSize(int16_t size) { return SheetTextSize(m_paperBlock, size); }

IMPLEMENT_DYNCREATE(CEnvelopeDoc, COrvDoc)
CEnvelopeDoc::CEnvelopeDoc() { SetProjectInfo(*FindProjectInfo(PROJECT_ENVELOPE)); }

BEGIN_MESSAGE_MAP(CEnvelopeDoc, COrvDoc)
ON_COMMAND(CEnvelopeDoc::ID_CHANGE_ENVELOPE_SIZE, OnChangeEnvelopeSize)
END_MESSAGE_MAP()

void CEnvelopeDoc::OnChangeEnvelopeSize() { ChangeSheet(this, TRUE); }

int16_t CEnvelopeDoc::GetPrinterIndex()
{
    // The portrait record alone decides, whichever index results: bit 0 of its envelope position
    // selects 0, while a clear bit or no record selects 1.
    const CPrinterInfo* portrait = GetDocumentContext().printerInfo[0];
    return portrait && (portrait->m_envelopePosition & 1) ? 0 : 1;
}

int16_t CEnvelopeDoc::GetDefaultTextSize(int16_t size) { return SheetTextSize(m_paperBlock, size); }

void CEnvelopeDoc::EnvelopeMargins(const CLabelSheetLayout& envelope, const CLabelSheetLayout& paper, WORD position,
                                   BOOL reverseLandscape, const CPrinterInfo* printer, LONG* m)
{
    const LONG* P = paper.m_effective;
    const BOOL rotated = position & 1;
    // How much wider the envelope is than the paper, measured across the feed path; negative for
    // an envelope narrower than the paper. A rotated envelope lies with its height across the
    // path.
    LONG D = (rotated ? envelope.m_sheetHeight : envelope.m_sheetWidth) - paper.m_sheetWidth;
    // Which side of the path is "left" depends on how the printer turns the page.
    BOOL mirror = !(position & 0x10);
    if (!rotated && reverseLandscape)
        mirror = !mirror;
    // Bits 1 and 2 give the place across the path: 0 and 2 are the two edges, 1 is the centre, and
    // 3 leaves no side margins. Mirroring swaps only 0 and 2, since bit 1 of the position is clear
    // just for those.
    int across = (position >> 1) & 3;
    if (mirror && !(position & 2))
        across ^= 2;
    m[1] = P[1], m[3] = P[3];
    // With D = 100 and unprintable edges of 50, place 0 gives 50 and 150, the centre 100 and 100,
    // and place 2 gives 150 and 50.
    switch (across) {
    case 0: m[0] = P[0], m[2] = D + P[2]; break;
    case 1: D /= 2, m[0] = D + P[0], m[2] = D + P[2]; break;
    case 2: m[0] = D + P[0], m[2] = P[2]; break;
    default: m[0] = m[2] = 0; break;
    }
    // A narrow envelope makes D negative: -4000 with an edge of 50 gives -3950, which means that
    // side is printable up to its edge, hence 0.
    for (int i = 0; i < 4; ++i)
        m[i] = std::max<LONG>(m[i], 0);
    if (rotated) {
        if (printer)
            printer->RotateForLandscape(m, 0, TRUE);
    } else {
        // Both opposite sides take the larger value, so the printable part stays centred on the
        // envelope: 50 and 150 become 150 and 150.
        m[0] = m[2] = std::max(m[0], m[2]);
        m[1] = m[3] = std::max(m[1], m[3]);
    }
}

void CEnvelopeDoc::UpdatePaperInfo()
{
    CLabelSheetLayout* sheet = m_paperBlock;
    if (!sheet)
        return;
    const int16_t index = GetPrinterIndex();
    const CPrinterInfo* printer = GetDocumentContext().printerInfo[index];
    sheet->SetMode(0, FALSE);
    LONG kept[4];
    std::copy(sheet->m_requested, sheet->m_requested + 4, kept);
    LONG margins[4];
    // Without printer information the position is 0, so the envelope counts as unrotated and no
    // turning of margins is needed.
    EnvelopeMargins(*sheet, ProgramPaper(index), printer ? WORD(printer->m_envelopePosition) : 0,
                    printer ? printer->m_useReverseLandscape : FALSE, printer, margins);
    sheet->SetMargins(margins, TRUE);
    ApplyPaperBlock();
    if (!std::equal(margins, margins + 4, kept))
        UpdateAllViews(nullptr);
}

IMPLEMENT_DYNCREATE(CBizCardDoc, CLabelDoc)
CBizCardDoc::CBizCardDoc() { SetProjectInfo(*FindProjectInfo(PROJECT_BUSINESS_CARDS)); }

IMPLEMENT_DYNCREATE(CNewsletterDoc, COrvDoc)
CNewsletterDoc::CNewsletterDoc() { SetProjectInfo(*FindProjectInfo(PROJECT_NEWSLETTER)); }

// Also TRUE on the last page, where GoToNextPage offers new pages instead of moving. With 4 pages,
// index 3 passes here and then takes the insert branch there.
BOOL CNewsletterDoc::CanGoToNextPage() { return GetCurrentPageIndex() < GetPageCount(); }

void CNewsletterDoc::GoToNextPage()
{
    const LONG current = GetCurrentPageIndex();
    if (current >= GetPageCount() - 1) {
        if (CWnd* main = AfxGetMainWnd())
            main->SendMessage(WM_COMMAND, kInsertPagesCommand, 0);
        return;
    }
    GotoPageIndex(current + 1, TRUE);
}

IMPLEMENT_DYNCREATE(CBrochureDoc, COrvDoc)
CBrochureDoc::CBrochureDoc()
{
    CProjectInfo info = *FindProjectInfo(PROJECT_BROCHURE);
    info.m_variant = 2;
    SetProjectInfo(info);
}

BOOL CBrochureDoc::OnNewDocument()
{
    CProjectInfo info = GetProjectInfo();
    const int16_t chosen = NewLayoutVariant();
    info.m_variant = chosen >= 2 ? chosen : 2;
    // Must be set before the base class creates the project, so that creation runs with the chosen
    // variant. Choices below 2 become 2.
    SetProjectInfo(info);
    return COrvDoc::OnNewDocument();
}

BOOL CBrochureDoc::LoadDocument()
{
    if (!COrvDoc::LoadDocument())
        return FALSE;
    // The directory can be read only after the base class has loaded the document. A stored 3 is
    // kept; other values become 2.
    const int16_t stored = GetDirectory()->m_variant;
    CProjectInfo info = GetProjectInfo();
    info.m_variant = stored == 3 ? 3 : 2;
    SetProjectInfo(info);
    return TRUE;
}

ERRORCODE CBrochureDoc::AddPage()
{
    if (ERRORCODE error = COrvDoc::AddPage())
        return error;
    return COrvDoc::AddPage();
}

CRuntimeClass* GetProjectDocumentClass(int16_t type)
{
    switch (type) {
    case PROJECT_POSTER: return RUNTIME_CLASS(CPosterDoc);
    case PROJECT_CARD: return RUNTIME_CLASS(CCardDoc);
    case PROJECT_BANNER: return RUNTIME_CLASS(CBannerDoc);
    case PROJECT_CALENDAR: return RUNTIME_CLASS(CCalendarDoc);
    case PROJECT_LABELS: return RUNTIME_CLASS(CLabelDoc);
    case PROJECT_ENVELOPE: return RUNTIME_CLASS(CEnvelopeDoc);
    case PROJECT_BUSINESS_CARDS: return RUNTIME_CLASS(CBizCardDoc);
    case PROJECT_CERTIFICATE: return RUNTIME_CLASS(CCertificateDoc);
    case PROJECT_NOTE_CARD: return RUNTIME_CLASS(CNoteCardDoc);
    case PROJECT_FAX_COVER: return RUNTIME_CLASS(CFaxCoverDoc);
    case PROJECT_STATIONERY: return RUNTIME_CLASS(CStationeryDoc);
    case PROJECT_NEWSLETTER: return RUNTIME_CLASS(CNewsletterDoc);
    case PROJECT_BROCHURE: return RUNTIME_CLASS(CBrochureDoc);
    case PROJECT_HALF_FOLD_CARD: return RUNTIME_CLASS(CHalfCardDoc);
    // Callers must expect null for a type number without a class. CCatalogDoc has no case here, as
    // it shares the poster's description and PROJECT_POSTER yields CPosterDoc.
    default: return nullptr;
    }
}
