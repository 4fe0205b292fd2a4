/*
 * Fills a list with the envelopes read from the warp shape file and puts the chosen one on the
 * preview object. The preview's own envelope decides the first selection, matched by name, whether
 * SetObject is called before or after the window exists. A choice then sets the envelope, drops
 * cached glyphs, lays the preview out and redraws its window, in that order.
 */
#include "controls/shapedtext/warpshapepage.h"

#include "app/core/pathmanager.h"
#include "controls/shapedtext/shapedtextids.h"
#include "controls/shapedtext/texteffects.h"
#include "text/flow/textframeobject.h"
#include "text/fonts/fontserver.h"

BEGIN_MESSAGE_MAP(CWarpShapePage, COrvPropertyPage)
ON_LBN_SELCHANGE(IDC_WARP_SHAPES, OnSelectionChange)
END_MESSAGE_MAP()

CWarpShapePage::CWarpShapePage() : COrvPropertyPage(IDD_WARP_SHAPE_PAGE) {}

void CWarpShapePage::SetObject(CTextFrameObject* preview)
{
    m_preview = preview;
    if (m_hWnd)
        SelectCurrent();
}

BOOL CWarpShapePage::OnInitDialog()
{
    COrvPropertyPage::OnInitDialog();
    m_list.SubclassDlgItem(IDC_WARP_SHAPES, this);
    char path[CPathManager::kPath];
    GetPathManager().ResolvePath(kWarpShapeFileName, path, FALSE, FALSE, nullptr);
    // If the file can't be read, the list is not filled, but the page still opens.
    if (m_shapes.ReadWarpShapes(path))
        m_list.FillWarpShapes(m_shapes, "Rectangle");
    m_list.RemeasureItems();
    SelectCurrent();
    return TRUE;
}

void CWarpShapePage::SelectCurrent()
{
    if (!m_preview || !m_list.m_hWnd)
        return;
    const std::unique_ptr<CWarpShape> warp = GetObjectWarp(m_preview);
    if (warp) {
        const CString name(warp->m_name.c_str());
        m_list.SelectWarpShape(&name);
    } else {
        m_list.SelectWarpShape(nullptr);
    }
}

void CWarpShapePage::OnSelectionChange()
{
    if (!m_preview)
        return;
    // No shape from the list means no envelope.
    SetObjectWarp(m_preview, m_list.GetSelectedWarpShape());
    // Glyphs of bent text are kept by the warp record's number, which a new record may take
    // over from one deleted a moment ago: none of them may be drawn again.
    FlushFontCaches();
    m_preview->PlaceInRect(nullptr, 0);
    if (m_previewWnd)
        ::InvalidateRect(m_previewWnd, nullptr, TRUE);
}
