/*
 * Answers the panel snapshot and the layout chooser from a document that each source holds by
 * reference, so the document must outlive them both.
 */
#include "app/projectsources.h"

#include "app/document/orvdoc.h"
#include "pageobjects/rendercontext.h"

RECT CProjectSnapshotSource::GetCurrentPanelBounds()
{
    RECT bounds{};
    m_document.GetPanelBounds(&bounds, -1);
    return bounds;
}

BOOL CProjectSnapshotSource::DrawPageArea(CRenderContext* context, const RECT& area)
{
    CDrawRequest request;
    request.m_area = area;
    request.m_fullRefresh = TRUE;
    // The page's drawing answers whether another pass is needed: then the picture is not whole.
    return !m_document.DrawPage(context, &request);
}

SIZE CProjectLayoutSource::GetPageSize()
{
    RECT page{};
    m_document.GetPageBounds(&page);
    return SIZE{page.right - page.left, page.bottom - page.top};
}

RECT CProjectLayoutSource::GetCurrentPanelBounds()
{
    RECT bounds{};
    m_document.GetPanelBounds(&bounds, -1);
    return bounds;
}

UINT CProjectLayoutSource::GetLayoutListString(LayoutList list)
{
    // A value outside kTextFrames to kCopies is read as kOtherObjects, so an unexpected one is not
    // used as an index.
    const int index = list < kTextFrames || list > kCopies ? kOtherObjects : list;
    return static_cast<UINT>(m_document.GetProjectInfo().m_layoutLists[index]);
}
