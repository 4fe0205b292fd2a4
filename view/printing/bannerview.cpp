/*
 * Prints and previews a project spread over several sheets, one tile of a grid to a page. TileOf
 * turns a page number into a tile for both OnPrepareDC and OnDraw, so the preview's offset and the
 * crop marks follow one order. OnDraw takes its page from m_printPage, so GotoPrintPage has to
 * come first.
 */
#include "view/printing/bannerview.h"

#include "platform/winframework/afxprint.h"
#include "view/backgrounds/pagebackground.h"
#include "view/print/printcontext.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CBannerView, COrvView)

CPageBackground* CBannerView::CreatePageBackground()
{
    // The view holds one background at a time; a pointer returned earlier is dead after this call.
    delete m_pBackground;
    m_pBackground = new CBannerBackground(GetProjectDocument());
    return m_pBackground;
}

CBannerView::Tile CBannerView::TileOf(UINT page)
{
    Tile tile;
    COrvDoc* doc = GetProjectDocument();
    if (!doc)
        return tile;
    const PosterTileGeometry g = ComputePosterTiles(doc, 1.0);
    const BOOL landscape = doc->GetPrinterIndex() == 1;
    // Pages out of range take the nearest tile. With 3 columns and 2 rows, page 4 is column 1, row
    // 1 in portrait and column 0, row 1 in landscape.
    const LONG index = std::clamp<LONG>(static_cast<LONG>(page) - 1, 0, std::max<LONG>(0, g.Count() - 1));
    // The print loop's order: down each column in portrait, along each row in landscape.
    if (landscape) {
        tile.row = static_cast<int>(index / std::max<WORD>(1, g.columns));
        tile.column = static_cast<int>(index % std::max<WORD>(1, g.columns));
    } else {
        tile.column = static_cast<int>(index / std::max<WORD>(1, g.rows));
        tile.row = static_cast<int>(index % std::max<WORD>(1, g.rows));
    }
    RECT bounds{};
    doc->GetPageBounds(&bounds);
    tile.rect = PosterTileRect(g, bounds.right, bounds.bottom, tile.column, tile.row);
    return tile;
}

void CBannerView::OnPrepareDC(CDC* dc, CPrintInfo* info)
{
    COrvView::OnPrepareDC(dc, info);
    if (info && info->m_bPreview && dc) {
        // Set after the base class has run, as PreparePreviewContext clears the offset.
        const Tile tile = TileOf(info->m_nCurPage);
        PreviewPageOffset() = POINT{tile.rect.left, tile.rect.top};
    }
}

void CBannerView::OnDraw(CDC* dc)
{
    CPreviewDrawing& previewed = CurrentPreviewDrawing();
    COrvDoc* doc = GetProjectDocument();
    if (!dc->IsPrinting() || !previewed.request || !doc) {
        COrvView::OnDraw(dc);
        return;
    }
    COrvView::OnDraw(dc);
    // A page that stopped with work left gets no marks in this pass.
    if (previewed.interrupted)
        return;
    // The marks are drawn once the page is finished, so that no step stops on an object that
    // is gone by the next one.
    COrvDoc* const document = doc;
    const Tile tile = TileOf(m_printPage);
    const PosterTileGeometry g = ComputePosterTiles(document, 1.0);
    CCropMarks marks(document);
    marks.Add(CropMarksFor(PosterTileEdges(g, tile.column, tile.row), tile.rect, 1.0));
    marks.Draw(GetPrintContext());
}

UINT CBannerView::GetPrintPageCount()
{
    COrvDoc* doc = GetProjectDocument();
    if (!doc)
        return 1;
    return static_cast<UINT>(std::max<LONG>(1, ComputePosterTiles(doc, 1.0).Count()));
}

// Returns the former page so that a caller can put it back.
UINT CBannerView::GotoPrintPage(UINT page)
{
    const UINT former = m_printPage;
    m_printPage = page;
    return former;
}
