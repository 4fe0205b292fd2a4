// Threads: one thread only, the message loop's.
// The banner's view. Its sheet runs across the paper, and it prints as a row of tiles of one
// sheet each (more rows when it is taller than a sheet): the preview shows every tile as a page
// of its own, in the order the tiles print, each with the part of the banner its sheet carries
// and its crop marks, at 100 percent.
#pragma once

#include "view/core/orvview.h"
#include "view/printing/postertiles.h"

class CBannerView : public COrvView {
    DECLARE_DYNCREATE(CBannerView)
public:
    CPageBackground* CreatePageBackground() override;
    // In a preview, the page offset of the tile previewed.
    void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
    // A previewed tile: the page, then the tile's crop marks.
    void OnDraw(CDC* dc) override;
    // The tiles of the banner; going to one only remembers it.
    UINT GetPrintPageCount() override;
    UINT GotoPrintPage(UINT page) override;

    // Tile `page` (from 1, in printing order): its column and row and its page area.
    struct Tile {
        int column = 0, row = 0;
        RECT rect{};
    };
    Tile TileOf(UINT page);

private:
    UINT m_printPage = 1;
};
