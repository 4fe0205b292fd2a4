#include "view/core/typeviews.h"

#include "view/backgrounds/pagebackground.h"

IMPLEMENT_DYNCREATE(CCardView, COrvView)
IMPLEMENT_DYNCREATE(CHalfCardView, CCardView)
IMPLEMENT_DYNCREATE(CBannerView, COrvView)

CPageBackground* CCardView::CreatePageBackground()
{
    delete m_pBackground;
    m_pBackground = new CCardBackground(GetProjectDocument());
    return m_pBackground;
}

BOOL CCardView::IsPageEditable()
{
    COrvDoc* doc = GetProjectDocument();
    return doc && doc->m_currentPanel != -1;
}

void CCardView::SetCurrentPanel(int16_t panel, BOOL redraw)
{
    COrvDoc* doc = GetProjectDocument();
    if (!doc || doc->m_currentPanel == panel)
        return;
    doc->m_currentPanel = panel;
    if (redraw)
        Invalidate(TRUE);
}

CPageBackground* CBannerView::CreatePageBackground()
{
    delete m_pBackground;
    m_pBackground = new CBannerBackground(GetProjectDocument());
    return m_pBackground;
}
