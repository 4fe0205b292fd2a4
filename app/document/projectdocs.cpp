#include "app/document/projectdocs.h"

#include "app/document/documentcontext.h"
#include "platform/winframework/afxwin.h"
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


IMPLEMENT_DYNCREATE(CHalfCardDoc, CCardDoc)
CHalfCardDoc::CHalfCardDoc() { SetProjectInfo(*FindProjectInfo(PROJECT_HALF_FOLD_CARD, 1)); }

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

void CLabelDoc::UpdatePaperInfo()
{
    CLabelSheetLayout* sheet = m_paperBlock;
    if (!sheet)
        return;
    const CLabelSheetLayout& paper = ProgramPaper(GetPrinterIndex());
    LONG kept[4];
    std::copy(sheet->m_requested, sheet->m_requested + 4, kept);
    // What the printer cannot print: the paper's margins. Cells reaching past them at any
    // edge keep that much of themselves empty (at the top and bottom too, so that their
    // edges are not cut off in print).
    const LONG* printable = paper.m_effective;
    const LONG rightLimit = sheet->m_sheetWidth - printable[2];
    const LONG bottomLimit = sheet->m_sheetHeight - printable[3];
    LONG margins[4] = {0, 0, 0, 0};
    for (LONG cell = 0, cells = LONG(sheet->m_columns) * sheet->m_rows; cell < cells; ++cell) {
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

IMPLEMENT_DYNCREATE(CEnvelopeDoc, COrvDoc)
CEnvelopeDoc::CEnvelopeDoc() { SetProjectInfo(*FindProjectInfo(PROJECT_ENVELOPE)); }

IMPLEMENT_DYNCREATE(CBizCardDoc, CLabelDoc)
CBizCardDoc::CBizCardDoc() { SetProjectInfo(*FindProjectInfo(PROJECT_BUSINESS_CARDS)); }

IMPLEMENT_DYNCREATE(CNewsletterDoc, COrvDoc)
CNewsletterDoc::CNewsletterDoc() { SetProjectInfo(*FindProjectInfo(PROJECT_NEWSLETTER)); }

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
    SetProjectInfo(info);
    return COrvDoc::OnNewDocument();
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
    default: return nullptr;
    }
}
