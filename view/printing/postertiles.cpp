/*
 * Divides a page into overlapping paper sheets and marks where those sheets are cut. Paper size,
 * page size and print scale become a PosterTileGeometry, which the rectangle, index and edge
 * functions then take as given. Results stay in page units, so paper lengths are divided by the
 * scale. CropMarksFor turns a tile's edges and rectangle into marks, and CCropMarks holds them in
 * the current page as fill objects from Add until Remove or its destructor.
 */
#include "view/printing/postertiles.h"

#include "app/document/orvdoc.h"
#include "pageobjects/fillobject.h"
#include "pageobjects/pageobjectlist.h"
#include "pageobjects/rendercontext.h"
#include "storage/geometry.h"
#include "storage/documentdatabase.h"
#include "storage/fixed.h"
#include "storage/labelsheetlayout.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr LONG kUnitsPerInch = 1800;
constexpr LONG kOverlap = 450;  // a quarter inch

LONG ScaledUp(LONG value, double scale)
{
    return value == 0 ? 0 : static_cast<LONG>(value / scale) + 1;
}

// The first tile covers its full size and each later one adds only the step. A page of 28800 with
// tiles of 14400 and overlap 450 gives (28800 - 450 + 13949) / 13950 = 3, since two tiles reach
// only 28350.
WORD TileCount(LONG page, LONG overlap, LONG tile)
{
    const LONG step = tile - overlap;
    if (step <= 0 || page <= overlap)
        return 1;
    const LONG n = (page - overlap + step - 1) / step;
    return static_cast<WORD>(std::clamp<LONG>(n, 1, 0xFFFF));
}

}  // namespace

PosterTileGeometry ComputePosterTiles(const PosterPaper& paper, LONG pageWidth, LONG pageHeight, double scale,
                                      BOOL landscape)
{
    PosterTileGeometry g;
    g.cutSheet = paper.continuous ? 0 : 1;
    g.tileWidth = FixedMul(paper.width - paper.margins[0] - paper.margins[2], kUnitsPerInch);
    g.tileHeight = paper.continuous ? FixedMul(paper.height, kUnitsPerInch)
                                    : FixedMul(paper.height - paper.margins[1] - paper.margins[3], kUnitsPerInch);
    LONG overlapX = kOverlap, overlapY = paper.continuous ? 0 : kOverlap;
    if (scale > 0 && scale != 1.0) {
        g.tileWidth = ScaledUp(g.tileWidth, scale);
        g.tileHeight = ScaledUp(g.tileHeight, scale);
        overlapX = ScaledUp(overlapX, scale);
        overlapY = ScaledUp(overlapY, scale);
    }
    // The paper is described in portrait, so size and overlap turn together: on continuous paper
    // the direction without overlap becomes the horizontal one.
    if (landscape) {
        std::swap(g.tileWidth, g.tileHeight);
        std::swap(overlapX, overlapY);
    }
    // The counts below use the clamped overlaps, the same values PosterTileRect steps by.
    g.overlapX = static_cast<WORD>(std::clamp<LONG>(overlapX, 0, 0xFFFF));
    g.overlapY = static_cast<WORD>(std::clamp<LONG>(overlapY, 0, 0xFFFF));
    g.columns = TileCount(pageWidth, g.overlapX, g.tileWidth);
    g.rows = TileCount(pageHeight, g.overlapY, g.tileHeight);
    return g;
}

PosterPaper DocumentPaper(COrvDoc* document)
{
    PosterPaper paper;
    if (const CLabelSheetLayout* block = document ? document->GetPaperInfo() : nullptr) {
        paper.width = block->m_sheetWidth;
        paper.height = block->m_sheetHeight;
        std::copy(block->m_effective, block->m_effective + 4, paper.margins);
        paper.continuous = block->m_sheetKind == 1;
    } else {
        // Without a paper block the sheet is 8.5 by 11 inches (0x88000 / 65536 = 8.5) with
        // quarter-inch margins.
        paper.width = 0x88000;
        paper.height = 0xB0000;
        std::fill(paper.margins, paper.margins + 4, 0x4000);
    }
    return paper;
}

PosterTileGeometry ComputePosterTiles(COrvDoc* document, double scale)
{
    RECT page{};
    document->GetPageBounds(&page);
    return ComputePosterTiles(DocumentPaper(document), page.right - page.left, page.bottom - page.top, scale,
                              document->GetPrinterIndex() == 1);
}

// Walks from the first tile, as each start depends on the end before it. For a page of 28800,
// tiles of 14400 and overlap 450 the columns are 0 to 14400, 13950 to 28350 and 27900 to 28800.
RECT PosterTileRect(const PosterTileGeometry& g, LONG pageWidth, LONG pageHeight, int column, int row)
{
    auto span = [](LONG page, LONG tile, LONG overlap, int index, LONG& start, LONG& end) {
        start = 0;
        end = std::min(tile, page);
        for (int i = 0; i < index; ++i) {
            start = end - overlap;
            end = std::min(start + tile, page);
        }
    };
    RECT r{};
    span(pageWidth, g.tileWidth, g.overlapX, column, r.left, r.right);
    span(pageHeight, g.tileHeight, g.overlapY, row, r.top, r.bottom);
    return r;
}

LONG PosterTileIndex(const PosterTileGeometry& g, int column, int row, BOOL landscape)
{
    return landscape ? static_cast<LONG>(row) * g.columns + column : static_cast<LONG>(column) * g.rows + row;
}

double MinimumPrintScale(LONG pageWidth, LONG pageHeight, BOOL banner)
{
    LONG smaller = banner ? pageHeight : std::min(pageWidth, pageHeight);
    if (smaller <= 0)
        return 100.0;
    // A smaller side of 14400 units is 8 inches and gives 6.25, rounded up to 6.3 so that the
    // limit still holds. The 1e-9 keeps floating-point error from lifting an exact tenth to the
    // next one.
    const double scale = 50.0 / (static_cast<double>(smaller) / kUnitsPerInch);
    return std::ceil(scale * 10.0 - 1e-9) / 10.0;
}

double MaximumPrintScale(LONG pageWidth, LONG pageHeight, BOOL banner)
{
    LONG larger = banner ? pageHeight : std::max(pageWidth, pageHeight);
    if (larger <= 0)
        return 100.0;
    const double scale = 34000.0 / (static_cast<double>(larger) / kUnitsPerInch);
    return std::floor(scale * 10.0 + 1e-9) / 10.0;
}

TileEdges PosterTileEdges(const PosterTileGeometry& g, int column, int row)
{
    // An axis without overlap gets no edges even between neighbours, so continuous paper in
    // portrait carries no marks at top or bottom.
    TileEdges e;
    e.left = g.overlapX != 0 && column > 0;
    e.top = g.overlapY != 0 && row > 0;
    e.right = g.overlapX != 0 && column < g.columns - 1;
    e.bottom = g.overlapY != 0 && row < g.rows - 1;
    return e;
}

std::vector<CropMark> CropMarksFor(const TileEdges& edges, const RECT& tile, double scale)
{
    if (scale <= 0)
        scale = 1.0;
    const LONG length = static_cast<LONG>(450 / scale), half = length / 2, w = static_cast<LONG>(25 / scale);
    const LONG l = tile.left, t = tile.top, r = tile.right, b = tile.bottom;
    // Marks of neighbouring sheets touch near the middle of the overlap. At scale 1.0 a tile
    // ending at 14400 has its right marks from 14125 to 14150, and the next tile, starting at
    // 13950, has its cut line from 14150 to 14175.
    const LONG x1 = l + half - w, y1 = t + half - w, x2 = r - half - w, y2 = b - half - w;
    std::vector<CropMark> marks;
    if (edges.left)
        marks.push_back({RECT{x1, t, x1 + w, b}, 102});
    if (edges.top) {
        marks.push_back({RECT{l, y1, l + 2 * half, y1 + w}, 101});
        marks.push_back({RECT{r - 2 * half - 2 * w, y1, r, y1 + w}, 101});
    }
    if (edges.right) {
        marks.push_back({RECT{x2 - w, t, x2, t + 2 * half}, 102});
        marks.push_back({RECT{x2 - w, b - 2 * half - 2 * w, x2, b}, 102});
    }
    if (edges.bottom)
        marks.push_back({RECT{l, y2 - w, r, y2}, 101});
    return marks;
}

void CCropMarks::Add(const std::vector<CropMark>& marks)
{
    CPageObjectList* list = m_document->GetCurrentObjectList();
    CDocumentDatabase* database = m_document->GetDatabase();
    if (!list || !database)
        return;
    const BOOL modified = m_document->IsModified();
    for (const CropMark& mark : marks) {
        FillDescription description;
        description.m_rect = mark.rect;
        description.m_tint = mark.kind;
        description.m_color = static_cast<LONG>(0xFF000000);
        auto* object = static_cast<CPageObject*>(database->CreateObjectOfType(OBJECT_FILL, reinterpret_cast<LPARAM>(&description)));
        if (!object)
            continue;
        list->AddTail(object);
        m_objects.push_back(object);
    }
    m_document->SetModifiedFlag(modified);
}

// Looks the list up again, so the page that Add marked must still be the current one. With no
// marks it returns before touching the document, so the destructor does nothing after an earlier
// Remove.
void CCropMarks::Remove()
{
    if (m_objects.empty())
        return;
    const BOOL modified = m_document->IsModified();
    CPageObjectList* list = m_document->GetCurrentObjectList();
    for (CPageObject* object : m_objects) {
        // Taken out of the list before it is deleted, so that the list never holds a dead pointer.
        if (list)
            list->RemoveNode(object);
        object->ReleaseReferences();
        delete object;
    }
    m_objects.clear();
    m_document->SetModifiedFlag(modified);
}

void CCropMarks::Draw(CRenderContext& context) const
{
    for (CPageObject* object : m_objects) {
        RECT area{}, device{};
        if (!IntersectRect32(area, object->GetBounds(), context.m_docClipRect))
            continue;
        // MapRectToDevice changes its argument, and Draw still needs the area in document units.
        RECT mapped = area;
        context.MapRectToDevice(mapped, TRUE);
        if (!CRenderContext::ClipRectToDevice(mapped, device))
            continue;
        DeleteRenderResult(object->Draw(&context, &area, &device, nullptr, 0));
    }
}
