#include "app/document/projectdocs.h"

#include "app/document/documentcontext.h"

using namespace project;

IMPLEMENT_DYNCREATE(CPosterDoc, COrvDoc)
CPosterDoc::CPosterDoc() { SetProjectInfo(*FindProjectInfo(Poster)); }

IMPLEMENT_DYNCREATE(CCertificateDoc, CPosterDoc)
CCertificateDoc::CCertificateDoc() { SetProjectInfo(*FindProjectInfo(Certificate)); }

IMPLEMENT_DYNCREATE(CFaxCoverDoc, CPosterDoc)
CFaxCoverDoc::CFaxCoverDoc() { SetProjectInfo(*FindProjectInfo(FaxCover)); }

IMPLEMENT_DYNCREATE(CStationeryDoc, CPosterDoc)
CStationeryDoc::CStationeryDoc() { SetProjectInfo(*FindProjectInfo(Stationery)); }

IMPLEMENT_DYNCREATE(CCalendarDoc, COrvDoc)
CCalendarDoc::CCalendarDoc() { SetProjectInfo(*FindProjectInfo(Calendar)); }

IMPLEMENT_DYNCREATE(CCardDoc, COrvDoc)
CCardDoc::CCardDoc()
{
    SetProjectInfo(*FindProjectInfo(Card, 1));
    m_currentPanel = -2;
}

BOOL CCardDoc::OnNewDocument()
{
    const CProjectInfo* layout =
        GetDocumentContext().newLayoutVariant == 2 ? GetLayout2Info() : GetLayout1Info();
    SetProjectInfo(*layout);
    return COrvDoc::OnNewDocument();
}

IMPLEMENT_DYNCREATE(CHalfCardDoc, CCardDoc)
CHalfCardDoc::CHalfCardDoc() { SetProjectInfo(*FindProjectInfo(HalfFoldCard, 1)); }

ERRORCODE CHalfCardDoc::AddPage()
{
    if (ERRORCODE error = COrvDoc::AddPage())
        return error;
    return COrvDoc::AddPage();
}

IMPLEMENT_DYNCREATE(CNoteCardDoc, CCardDoc)
CNoteCardDoc::CNoteCardDoc() { SetProjectInfo(*FindProjectInfo(NoteCard, 1)); }

IMPLEMENT_DYNCREATE(CBannerDoc, COrvDoc)
CBannerDoc::CBannerDoc() { SetProjectInfo(*FindProjectInfo(Banner)); }

IMPLEMENT_DYNCREATE(CLabelDoc, COrvDoc)
CLabelDoc::CLabelDoc() { SetProjectInfo(*FindProjectInfo(Labels)); }

IMPLEMENT_DYNCREATE(CEnvelopeDoc, COrvDoc)
CEnvelopeDoc::CEnvelopeDoc() { SetProjectInfo(*FindProjectInfo(Envelope)); }

IMPLEMENT_DYNCREATE(CBizCardDoc, COrvDoc)
CBizCardDoc::CBizCardDoc() { SetProjectInfo(*FindProjectInfo(BusinessCards)); }

IMPLEMENT_DYNCREATE(CNewsletterDoc, COrvDoc)
CNewsletterDoc::CNewsletterDoc() { SetProjectInfo(*FindProjectInfo(Newsletter)); }

IMPLEMENT_DYNCREATE(CBrochureDoc, COrvDoc)
CBrochureDoc::CBrochureDoc()
{
    CProjectInfo info = *FindProjectInfo(Brochure);
    info.m_variant = 2;
    SetProjectInfo(info);
}

BOOL CBrochureDoc::OnNewDocument()
{
    CProjectInfo info = GetProjectInfo();
    const int16_t chosen = GetDocumentContext().newLayoutVariant;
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
    case Poster: return RUNTIME_CLASS(CPosterDoc);
    case Card: return RUNTIME_CLASS(CCardDoc);
    case Banner: return RUNTIME_CLASS(CBannerDoc);
    case Calendar: return RUNTIME_CLASS(CCalendarDoc);
    case Labels: return RUNTIME_CLASS(CLabelDoc);
    case Envelope: return RUNTIME_CLASS(CEnvelopeDoc);
    case BusinessCards: return RUNTIME_CLASS(CBizCardDoc);
    case Certificate: return RUNTIME_CLASS(CCertificateDoc);
    case NoteCard: return RUNTIME_CLASS(CNoteCardDoc);
    case FaxCover: return RUNTIME_CLASS(CFaxCoverDoc);
    case Stationery: return RUNTIME_CLASS(CStationeryDoc);
    case Newsletter: return RUNTIME_CLASS(CNewsletterDoc);
    case Brochure: return RUNTIME_CLASS(CBrochureDoc);
    case HalfFoldCard: return RUNTIME_CLASS(CHalfCardDoc);
    default: return nullptr;
    }
}
