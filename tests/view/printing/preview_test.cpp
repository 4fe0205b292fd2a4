// The print preview of a project: the framework's preview with the program's preview view,
// which draws the requested pages in the background through the printing context. Zoomed in,
// a previewed page is at the screen's own resolution, so its pixels must be those of the same
// page drawn through the printing context for a printer of the screen's resolution.
#include "tests/view/printing/print_fixture.h"

#include "app/core/projecttypes.h"
#include "platform/base/muldiv.h"
#include "platform/user/testdriver.h"
#include "platform/winframework/afxwin.h"
#include "tests/support/scoped_environment.h"
#include "view/core/orvview.h"
#include "view/printing/bannerview.h"
#include "view/printing/previewview.h"

#include <ostream>

namespace {

struct PreviewCase {
    const char* name;
    int16_t type;
    int16_t orientation;
    int16_t variant = 0;
};
void PrintTo(const PreviewCase& c, std::ostream* os) { *os << c.name; }

class PreviewTest : public PrintTest {
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        // No scheduler: the preview's printer is the PDF printer, Letter at 300 dots.
        env.Set("CUPS_SERVER", dir.File("no-scheduler.sock"));
        env.Unset("PRINTER");
        env.Unset("LPDEST");
    }
    void TearDown() override
    {
        if (::IsWindow(frameWindow))
            ::DestroyWindow(frameWindow);
        driver.RunUntilIdle();
        if (doc) {
            doc->OnCloseDocument();
            doc.reset();
        }
        PrintTest::TearDown();
    }

    // The document in a view of the class given (the plain view by default).
    void Open(int16_t type, int16_t orientation, int16_t variant = 0, LONG pages = 0, COrvView* madeView = nullptr)
    {
        doc = NewDocument(type, orientation, variant);
        ASSERT_TRUE(doc);
        while (doc->GetPageCount() < pages)
            doc->InsertPage(-1);
        for (LONG i = 0; i < doc->GetPageCount(); ++i) {
            doc->GotoPageIndex(i, FALSE);
            AddShapes(doc.get(), static_cast<int>(i) * 7);
        }
        doc->GotoPageIndex(0, FALSE);
        frame = new CFrameWnd;  // deletes itself with its window
        frame->Create(nullptr, "preview", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 920, 760));
        frameWindow = frame->GetSafeHwnd();
        CCreateContext context;
        context.m_pCurrentDoc = doc.get();
        view = madeView ? madeView : new COrvView;
        RECT client;
        ::GetClientRect(frameWindow, &client);
        ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, frame, AFX_IDW_PANE_FIRST, &context));
        view->OnInitialUpdate();
        frame->SetActiveView(view);
        Settle();
    }

    // The preview started as File > Print Preview starts it; the preview view it made.
    COrvPreviewView* StartPreview()
    {
        if (!StartPrintPreview(view))
            return nullptr;
        Settle();
        return dynamic_cast<COrvPreviewView*>(frame->GetActiveView());
    }

    // Paints, then lets the idle steps draw what is queued.
    void Settle()
    {
        for (int i = 0; i < 400; ++i) {
            driver.RunUntilIdle();
            if (!doc->OnIdleStep())
                break;
        }
        driver.RunUntilIdle();
    }

    // The page as it prints on a printer of the screen's resolution, drawn through the printing
    // context into a bitmap of the page's size.
    // A tile's sheet carries the part of the page from the tile's corner on, and the marks given.
    void DrawPrinted(Canvas& canvas, int width, int height, const RECT* tile = nullptr,
                     const std::vector<CropMark>& marks = {})
    {
        CProjectPrinter printer(view, doc.get());
        CPrintJob& job = printer.Job();
        job.printer = canvas.dc();
        RECT page{};
        doc->GetPageBounds(&page);
        job.tile = tile ? *tile : page;
        CCropMarks added(doc.get());
        added.Add(marks);
        CPrintSetup setup;
        setup.printer = canvas.dc();
        SetupPrintContext(setup);
        GetPrintContext().m_hDC = canvas.dc();
        printer.MapPrintRegion(RECT{0, 0, width, height});
        // The whole page in passes, as the job draws it (whatever a cancelled job before left
        // of its cancel request).
        CDrawRequest request;
        request.m_area = GetPrintContext().m_docClipRect;
        request.m_fullRefresh = TRUE;
        for (int pass = 0; pass < 1024 && doc->DrawPage(&GetPrintContext(), &request); ++pass) {
        }
        GetPrintContext().m_hDC = HDC{};
    }

    struct Comparison {
        long compared = 0, differ = 0, ink = 0;
        std::string first;
    };
    // The preview window's pixels over the visible part of the page shown at `index` against
    // the picture, whose (0, 0) is the page's top left corner.
    Comparison Compare(COrvPreviewView* preview, UINT index, const Canvas& picture, int width, int height)
    {
        Comparison c;
        RECT page = preview->GetPageRect(index), client, shown;
        ::GetClientRect(preview->GetSafeHwnd(), &client);
        ::IntersectRect(&shown, &page, &client);
        HDC screen = ::GetDC(preview->GetSafeHwnd());
        for (int y = shown.top; y < shown.bottom; ++y)
            for (int x = shown.left; x < shown.right; ++x) {
                const int px = x - page.left, py = y - page.top;
                if (px >= width || py >= height)
                    continue;
                const COLORREF got = ::GetPixel(screen, x, y);
                ++c.compared;
                c.ink += got != RGB(255, 255, 255);
                if (got != picture.at(px, py) && c.differ++ == 0)
                    c.first = std::to_string(px) + "," + std::to_string(py);
            }
        ::ReleaseDC(preview->GetSafeHwnd(), screen);
        return c;
    }

    // The size of the printer's page on the screen.
    SIZE PageOnScreen(COrvPreviewView* preview)
    {
        const HDC printer = preview->GetPrinterDC();
        HDC screen = ::GetDC(preview->GetSafeHwnd());
        const int printerDpi = ::GetDeviceCaps(printer, LOGPIXELSX), screenDpi = ::GetDeviceCaps(screen, LOGPIXELSX);
        ::ReleaseDC(preview->GetSafeHwnd(), screen);
        return SIZE{MulDiv(::GetDeviceCaps(printer, HORZRES), screenDpi, printerDpi),
                    MulDiv(::GetDeviceCaps(printer, VERTRES), screenDpi, printerDpi)};
    }

    // Zoomed in once at the page's top left and once at its bottom right: every pixel of the
    // page shown first that shows is the printed picture's.
    void ExpectZoomedInPagesShow(COrvPreviewView* preview, const Canvas& printed, int width, int height)
    {
        long compared = 0, ink = 0;
        for (bool bottomRight : {false, true}) {
            RECT page = preview->GetPageRect(0);
            const POINT at = bottomRight ? POINT{page.right - 2, page.bottom - 2} : POINT{page.left + 2, page.top + 2};
            preview->SetZoomState(CPreviewView::ZOOM_IN, at);
            Settle();
            ASSERT_EQ(preview->GetPageRect(0).right - preview->GetPageRect(0).left, width) << "in at the screen's size";
            ASSERT_TRUE(preview->Pending().empty()) << "every request drawn";
            const Comparison seen = Compare(preview, 0, printed, width, height);
            EXPECT_EQ(seen.differ, 0) << (bottomRight ? "bottom right" : "top left") << ", first at " << seen.first;
            compared += seen.compared;
            ink += seen.ink;
            preview->SetZoomState(CPreviewView::ZOOM_OUT, POINT{0, 0});
            Settle();
        }
        EXPECT_GT(compared, static_cast<long>(width) * height / 2);
        EXPECT_GT(ink, 0) << "the page shows its shapes";
    }

    ScopedEnvironment env;
    TestDriver driver{1100, 900};
    std::unique_ptr<COrvDoc> doc;
    CFrameWnd* frame = nullptr;
    COrvView* view = nullptr;
    HWND frameWindow{};
};

class PreviewEveryType : public PreviewTest, public ::testing::WithParamInterface<PreviewCase> {};

// Zoomed in once at the page's top left and once at its bottom right: every pixel of the page
// that shows is the printed page's.
TEST_P(PreviewEveryType, ZoomedInThePageShowsWhatThePrintingContextPrints)
{
    const PreviewCase& c = GetParam();
    Open(c.type, c.orientation, c.variant);
    COrvPreviewView* preview = StartPreview();
    ASSERT_TRUE(preview);
    ASSERT_NE(preview, static_cast<CView*>(view)) << "the preview takes the view's place";
    const HDC printer = preview->GetPrinterDC();
    HDC screen = ::GetDC(preview->GetSafeHwnd());
    const int printerDpi = ::GetDeviceCaps(printer, LOGPIXELSX), screenDpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(preview->GetSafeHwnd(), screen);
    const int width = MulDiv(::GetDeviceCaps(printer, HORZRES), screenDpi, printerDpi),
              height = MulDiv(::GetDeviceCaps(printer, VERTRES), screenDpi, printerDpi);
    EXPECT_EQ(::GetDeviceCaps(printer, HORZRES) > ::GetDeviceCaps(printer, VERTRES), c.orientation == 1)
        << "the preview's printer is turned the project's way";
    Canvas printed(width, height);
    DrawPrinted(printed, width, height);
    ExpectZoomedInPagesShow(preview, printed, width, height);
}

INSTANTIATE_TEST_SUITE_P(
    Types, PreviewEveryType,
    ::testing::Values(PreviewCase{"Poster", PROJECT_POSTER, 0}, PreviewCase{"PosterLandscape", PROJECT_POSTER, 1},
                      PreviewCase{"Card", PROJECT_CARD, 0, 1}, PreviewCase{"Banner", PROJECT_BANNER, 0},
                      PreviewCase{"Calendar", PROJECT_CALENDAR, 1}, PreviewCase{"Labels", PROJECT_LABELS, 0},
                      PreviewCase{"Envelope", PROJECT_ENVELOPE, 1},
                      PreviewCase{"BusinessCards", PROJECT_BUSINESS_CARDS, 0},
                      PreviewCase{"Certificate", PROJECT_CERTIFICATE, 1}, PreviewCase{"NoteCard", PROJECT_NOTE_CARD, 0, 2},
                      PreviewCase{"FaxCover", PROJECT_FAX_COVER, 0}, PreviewCase{"Stationery", PROJECT_STATIONERY, 0},
                      PreviewCase{"Newsletter", PROJECT_NEWSLETTER, 0}, PreviewCase{"Brochure", PROJECT_BROCHURE, 1},
                      PreviewCase{"HalfFoldCard", PROJECT_HALF_FOLD_CARD, 1, 1}),
    [](const ::testing::TestParamInfo<PreviewCase>& info) { return std::string(info.param.name); });

// A banner previews as its tiles, one page each in the order they print: each tile's page is
// the sheet that prints for it, the banner from the tile's corner on with the tile's crop marks
// (on the right of the first, both sides of a middle one, the left of the last).
TEST_F(PreviewTest, EachTileOfABannerPreviewsAsTheSheetItPrintsOn)
{
    Open(PROJECT_BANNER, 0, 0, 0, new CBannerView);
    RECT bounds{};
    doc->GetPageBounds(&bounds);
    // Three sheets long at least, so that a middle tile has both marks.
    bounds.right = std::max<LONG>(bounds.right, 3 * 11 * 1800);
    doc->GetDirectory()->m_pageWidth = bounds.right;
    AddShapes(doc.get(), 3);
    const PosterTileGeometry tiles = ComputePosterTiles(doc.get(), 1.0);
    ASSERT_GE(tiles.columns, 3);
    ASSERT_GT(tiles.overlapX, 0) << "cut sheets overlap, so the tiles carry marks";
    COrvPreviewView* preview = StartPreview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(view->GetPrintPageCount(), static_cast<UINT>(tiles.Count()));
    EXPECT_EQ(view->GetPrintPromptId(), 349u) << "the bar of several pages";
    const SIZE size = PageOnScreen(preview);
    for (int column = 0; column < tiles.columns; ++column) {
        SCOPED_TRACE("tile " + std::to_string(column + 1));
        if (column > 0) {
            preview->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_NEXT);
            Settle();
        }
        ASSERT_EQ(preview->GetCurrentPage(), static_cast<UINT>(column + 1));
        const RECT tile = PosterTileRect(tiles, bounds.right, bounds.bottom, column, 0);
        const std::vector<CropMark> marks = CropMarksFor(PosterTileEdges(tiles, column, 0), tile, 1.0);
        EXPECT_EQ(marks.empty(), tiles.columns == 1);
        Canvas printed(size.cx, size.cy);
        DrawPrinted(printed, size.cx, size.cy, &tile, marks);
        ExpectZoomedInPagesShow(preview, printed, size.cx, size.cy);
    }
}

// Two pages side by side each keep their own mapping: the second page drawn on the right is
// the same picture as when it is the first of the two.
TEST_F(PreviewTest, TwoPagesSideBySideEachDrawTheirOwnPage)
{
    Open(PROJECT_NEWSLETTER, 0, 0, 3);
    ASSERT_EQ(doc->GetPageCount(), 3);
    COrvPreviewView* preview = StartPreview();
    ASSERT_TRUE(preview);
    preview->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_NUMPAGE);
    Settle();
    ASSERT_EQ(preview->PagesShown(), 2u);
    auto grab = [&](UINT index) {
        const RECT r = preview->GetPageRect(index);
        auto c = std::make_unique<Canvas>(r.right - r.left, r.bottom - r.top);
        HDC screen = ::GetDC(preview->GetSafeHwnd());
        ::BitBlt(c->dc(), 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
        ::ReleaseDC(preview->GetSafeHwnd(), screen);
        return c;
    };
    const RECT right = preview->GetPageRect(1);
    const int w = right.right - right.left, h = right.bottom - right.top;
    std::unique_ptr<Canvas> first = grab(0), second = grab(1);
    preview->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_NEXT);
    Settle();
    ASSERT_EQ(preview->GetCurrentPage(), 2u);
    const Comparison again = Compare(preview, 0, *second, w, h);
    EXPECT_EQ(again.differ, 0) << "page 2 on the left is page 2 as it was on the right; first at " << again.first;
    EXPECT_GT(again.ink, 0);
    long sameAsFirst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sameAsFirst += first->at(x, y) == second->at(x, y);
    EXPECT_LT(sameAsFirst, static_cast<long>(w) * h) << "pages 1 and 2 differ";
}

// Input that arrives while a page draws stops the drawing between objects; the request stays
// and is drawn on at the next idle step, to the same picture as an uninterrupted drawing.
TEST_F(PreviewTest, InputStopsTheDrawingAndTheSameRequestIsDrawnOnLater)
{
    Open(PROJECT_POSTER, 0);
    COrvPreviewView* preview = StartPreview();
    ASSERT_TRUE(preview);
    const RECT page = preview->GetPageRect(0);
    const int w = page.right - page.left, h = page.bottom - page.top;
    Canvas calm(w, h);
    {
        HDC screen = ::GetDC(preview->GetSafeHwnd());
        ::BitBlt(calm.dc(), 0, 0, w, h, screen, page.left, page.top, SRCCOPY);
        ::ReleaseDC(preview->GetSafeHwnd(), screen);
    }
    preview->Invalidate();
    ::UpdateWindow(preview->GetSafeHwnd());
    ASSERT_EQ(preview->Pending().size(), 1u) << "the paint asked for the page";
    // A key waits: the drawing stops with the request still queued.
    ::PostMessage(preview->GetSafeHwnd(), WM_KEYDOWN, 'A', 0);
    EXPECT_TRUE(preview->DrawPending());
    EXPECT_EQ(preview->Pending().size(), 1u);
    MSG msg;
    while (::PeekMessage(&msg, HWND(), WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {
    }
    EXPECT_FALSE(preview->DrawPending()) << "nothing waits now: the page is finished";
    EXPECT_TRUE(preview->Pending().empty());
    const Comparison seen = Compare(preview, 0, calm, w, h);
    EXPECT_EQ(seen.differ, 0) << "first at " << seen.first;
    EXPECT_GT(seen.ink, 0);
}

// The bar of a one-page project has no page buttons, that of several pages has them; Close
// gives the view back, and the requests still queued go with the preview.
TEST_F(PreviewTest, TheBarFollowsThePageCountAndCloseGivesTheViewBack)
{
    struct BarCase {
        int16_t type;
        bool pages;
    };
    for (const BarCase& k : {BarCase{PROJECT_POSTER, false}, BarCase{PROJECT_NEWSLETTER, true}}) {
        SCOPED_TRACE(k.type);
        Open(k.type, 0, 0, k.pages ? 2 : 0);
        COrvPreviewView* preview = StartPreview();
        ASSERT_TRUE(preview);
        EXPECT_EQ(view->GetPrintPromptId(), k.pages ? 349u : 30867u);
        HWND bar = ::GetDlgItem(frameWindow, AFX_IDW_PREVIEW_BAR);
        ASSERT_TRUE(bar);
        EXPECT_EQ(::GetDlgItem(bar, AFX_ID_PREVIEW_NEXT) != HWND(), k.pages);
        EXPECT_TRUE(::GetDlgItem(bar, AFX_ID_PREVIEW_CLOSE));
        preview->Invalidate();
        ::UpdateWindow(preview->GetSafeHwnd());
        ASSERT_FALSE(preview->Pending().empty());
        preview->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_CLOSE);
        driver.RunUntilIdle();
        EXPECT_EQ(frame->GetActiveView(), static_cast<CView*>(view));
        EXPECT_TRUE(::IsWindowVisible(view->GetSafeHwnd()));
        EXPECT_FALSE(::GetDlgItem(frameWindow, AFX_IDW_PREVIEW_BAR));
        ::DestroyWindow(frameWindow);
        driver.RunUntilIdle();
        doc->OnCloseDocument();
        doc.reset();
    }
}

}  // namespace
