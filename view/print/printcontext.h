// Threads: one thread only, the message loop's.
// The rendering context every view draws through when it prints or previews: one for the
// program, made when it starts. Setting it up for a job takes the printer's resolution at the
// print scale, and for a printer that enlarges (scaling exponents) draws at the lower
// resolution with the device context scaling the page up; the rectangle scaling always
// covers the area it scales, so that no edge pixel of a band is lost.
#pragma once

#include "app/document/orvdoc.h"
#include "pageobjects/rendercontext.h"
#include "platform/framework/object.h"

// The program's printing context.
CRenderContext& GetPrintContext();

// What a print job says of its printer and scale.
struct CPrintSetup {
    HDC printer{};
    double scale = 1.0;     // 1.0 = 100 percent
    int exponentX = 0;      // the printer's scaling factor, as powers of two
    int exponentY = 0;
    BOOL preview = FALSE;
    HWND previewWindow{};   // the view, for a preview
};

// Prepares the printing context for a job or a preview.
void SetupPrintContext(const CPrintSetup& setup);

// The rectangle scaled by a / b across and c / d down, covering the scaled area; a zero b or
// d counts as 1.
RECT ScaleRectangleRatio(const RECT& rect, LONG a, LONG b, LONG c, LONG d);

// Where the page's origin lands on the printable area of the document's printer, in 16.16
// inches: the paper's page origin, turned for landscape, moved by the user's margins beyond
// the printer's own borders (not for labels, envelopes and business cards, whose sheets place
// themselves).
POINT PageOriginOnPrinter(COrvDoc* document);

// ---- print preview ----

// The printing context's mapping for one previewed page, kept with its draw request: the
// preview draws its requests later, and two pages side by side map differently.
struct CPreviewMapping {
    WORD resolutionX = 0, resolutionY = 0;
    WORD zoomNumerator = 1, zoomDenominator = 1;
    LONG originX = 0, originY = 0;
    SHORT deviceOffsetX = 0, deviceOffsetY = 0;
    RECT clientRect{};   // device pixels of the preview window
    RECT visibleRect{};  // document units of the page shown

    // The context's mapping now, and the context mapped so again.
    static CPreviewMapping Of(const CRenderContext& rc);
    void ApplyTo(CRenderContext& rc) const;
};

// What a previewed page asks of the preview view (the hint object of the preview's draw
// request): the page area in document units, the page (1-based) and its mapping.
class CPreviewDrawRequest : public CObject {
public:
    RECT source{};
    UINT page = 1;
    CPreviewMapping mapping;
};

// The preview's page offset in document units (a banner's tile), reset for every page.
POINT& PreviewPageOffset();

// Points the printing context at the preview's output context for one page: the output's
// resolution and raster type, the page offset reset.
void PreparePreviewContext(HDC output, COrvDoc* document);

// Maps the previewed page into the printing context: the zoom from the preview context's
// scale, the page origin on the printable area, and the page's pixels on the preview window
// as the context's device area. `drawRect` is the page's printable area in the printer's
// logical units; `output` and `attrib` the screen and printer sides of the preview context.
void MapPreviewPage(HDC output, HDC attrib, const RECT& drawRect, COrvDoc* document);

// The draw request the preview is drawing now (none otherwise), whose drawing may stop
// between objects when input waits: the print view's drawing takes it in place of drawing
// the context's whole area at once, and says whether it stopped with work left.
struct CPreviewDrawing {
    CDrawRequest* request = nullptr;
    BOOL interrupted = FALSE;
};
CPreviewDrawing& CurrentPreviewDrawing();
