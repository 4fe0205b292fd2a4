// Threads: one thread only, the message loop's.
// Posters: a page larger than the printable area of one sheet prints as tiles of one sheet
// each. Neighbouring tiles share a quarter inch of paper (none down continuous paper), and a
// sheet that meets a neighbour carries a cut line on its left or bottom edge and crop marks
// on its top and right edges, so that the sheets can be trimmed and pasted together.
//
// Sizes are document units of the page (1/1800 inch at 100 percent); on paper every size is
// multiplied by the print scale.
#pragma once

#include "platform/base/windef.h"

#include <vector>

class COrvDoc;
class CPageObject;
class CRenderContext;

struct PosterTileGeometry {
    WORD cutSheet = 1;     // 0 on continuous (tractor) paper
    LONG tileWidth = 0;    // the part of the page one sheet covers
    LONG tileHeight = 0;
    WORD columns = 1;
    WORD rows = 1;
    WORD overlapX = 0;
    WORD overlapY = 0;

    LONG Count() const { return static_cast<LONG>(columns) * rows; }
};

// The paper a document prints on, 16.16 inches, in portrait terms.
struct PosterPaper {
    LONG width = 0, height = 0;
    LONG margins[4] = {};  // left, top, right, bottom
    BOOL continuous = FALSE;
};

// The grid for a page of width x height at a scale factor (1.0 = 100 percent) on the paper,
// landscape when the document prints on the landscape printer.
PosterTileGeometry ComputePosterTiles(const PosterPaper& paper, LONG pageWidth, LONG pageHeight, double scale,
                                      BOOL landscape);
// The same for a document: its paper block, page size and orientation.
PosterTileGeometry ComputePosterTiles(COrvDoc* document, double scale);
PosterPaper DocumentPaper(COrvDoc* document);

// The page area of the tile at a column and row (each direction: the first starts at 0, the
// next at the previous end less the overlap; every tile is cut to the page).
RECT PosterTileRect(const PosterTileGeometry& geometry, LONG pageWidth, LONG pageHeight, int column, int row);
// The visiting order of the print loop: down the columns in portrait, along the rows in
// landscape.
LONG PosterTileIndex(const PosterTileGeometry& geometry, int column, int row, BOOL landscape);

// The smallest and largest print scale in percent for a page: the smaller side prints at least
// half an inch, the larger at most 340 inches (a banner's height counts for both).
double MinimumPrintScale(LONG pageWidth, LONG pageHeight, BOOL banner);
double MaximumPrintScale(LONG pageWidth, LONG pageHeight, BOOL banner);

// Which edges of a tile meet a neighbour.
struct TileEdges {
    BOOL left = FALSE, top = FALSE, right = FALSE, bottom = FALSE;
};
TileEdges PosterTileEdges(const PosterTileGeometry& geometry, int column, int row);

// One mark: its rectangle (document units of the page) and its fill kind, 101 for a
// horizontal mark, 102 for a vertical one.
struct CropMark {
    RECT rect;
    WORD kind;
};
// The marks of a tile at the print scale.
std::vector<CropMark> CropMarksFor(const TileEdges& edges, const RECT& tile, double scale);

// The marks made page objects of the document's current page, and taken off again; neither
// changes whether the document is modified.
class CCropMarks {
public:
    explicit CCropMarks(COrvDoc* document) : m_document(document) {}
    ~CCropMarks() { Remove(); }
    CCropMarks(const CCropMarks&) = delete;
    CCropMarks& operator=(const CCropMarks&) = delete;

    void Add(const std::vector<CropMark>& marks);
    void Remove();
    // Draws the marks alone over what the context shows (a preview draws the page first, in
    // steps that may stop, and the marks after it).
    void Draw(CRenderContext& context) const;
    size_t Count() const { return m_objects.size(); }

private:
    COrvDoc* m_document;
    std::vector<CPageObject*> m_objects;
};
