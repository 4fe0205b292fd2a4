/*
 * Gives two project views their own status row text for gadget 'Z' and passes other gadgets on to
 * COrvView. The brochure view also supplies its page background and maps two commands to a page
 * turn, disabling the one whose page is already current. Page numbers are read afresh from the
 * project document, so no page state is kept here.
 */
#include "view/types/pageviews.h"

#include "app/core/resourcestring.h"
#include "app/document/orvdoc.h"
#include "view/backgrounds/pagebackground.h"

#include <cstdio>
#include <string>

IMPLEMENT_DYNCREATE(CBrochureView, COrvView)
IMPLEMENT_DYNCREATE(CNewsletterView, COrvView)

BEGIN_MESSAGE_MAP(CBrochureView, COrvView)
ON_COMMAND(CBrochureView::kOutside, OnOutside)
ON_COMMAND(CBrochureView::kInside, OnInside)
ON_UPDATE_COMMAND_UI(CBrochureView::kOutside, OnUpdateOutside)
ON_UPDATE_COMMAND_UI(CBrochureView::kInside, OnUpdateInside)
END_MESSAGE_MAP()

CPageBackground* CBrochureView::CreatePageBackground()
{
    // The view owns its background, so the previous one is freed first; a pointer kept from an
    // earlier call is then dead.
    delete m_pBackground;
    m_pBackground = new CBrochureBackground(GetProjectDocument());
    return m_pBackground;
}

BOOL CBrochureView::HasGadget(UINT gadget) { return gadget == 'Z' || COrvView::HasGadget(gadget); }

void CBrochureView::GetGadgetText(UINT gadget, CString& text)
{
    if (gadget != 'Z') {
        COrvView::GetGadgetText(gadget, text);
        return;
    }
    text.Empty();
    COrvDoc* doc = GetProjectDocument();
    const LONG page = doc ? doc->GetCurrentPageIndex() : -1;
    if (page < 0 || page >= doc->GetPageCount())
        return;
    CString names;
    LoadResourceString(kSideNames, names);
    std::string all = static_cast<LPCSTR>(names);
    // Each pass drops one name and its bar: for page 1, "Outside|Inside" becomes "Inside". With
    // too few names the text stays empty.
    for (LONG i = 0; i < page; ++i) {
        const size_t bar = all.find('|');
        if (bar == std::string::npos)
            return;
        all.erase(0, bar + 1);
    }
    text = all.substr(0, all.find('|')).c_str();
}

void CBrochureView::ShowSide(LONG page)
{
    COrvDoc* doc = GetProjectDocument();
    if (!doc || doc->GetCurrentPageIndex() == page || page >= doc->GetPageCount())
        return;
    doc->GotoPageIndex(page, TRUE);
}

void CBrochureView::OnUpdateOutside(CCmdUI* ui)
{
    COrvDoc* doc = GetProjectDocument();
    ui->Enable(doc && doc->GetCurrentPageIndex() != 0);
}

void CBrochureView::OnUpdateInside(CCmdUI* ui)
{
    COrvDoc* doc = GetProjectDocument();
    // A one-page document has no page at index 1, so the command stays disabled there.
    ui->Enable(doc && doc->GetCurrentPageIndex() != 1 && doc->GetPageCount() > 1);
}

BOOL CNewsletterView::HasGadget(UINT gadget) { return gadget == 'Z' || COrvView::HasGadget(gadget); }

void CNewsletterView::GetGadgetText(UINT gadget, CString& text)
{
    if (gadget != 'Z') {
        COrvView::GetGadgetText(gadget, text);
        return;
    }
    text.Empty();
    COrvDoc* doc = GetProjectDocument();
    if (!doc)
        return;
    char line[64];
    // The index is 0-based: index 2 of 5 pages gives "3 of 5".
    std::snprintf(line, sizeof line, "%ld of %ld", static_cast<long>(doc->GetCurrentPageIndex() + 1),
                  static_cast<long>(doc->GetPageCount()));
    text = line;
}
