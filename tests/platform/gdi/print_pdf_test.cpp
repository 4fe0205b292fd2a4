// Printer contexts on the PDF printer: pages equal to the same drawing in a DIB context
// (checked by pdftoppm), bands equal to whole pages, the escapes and capabilities, and
// every failure leaving no file behind.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/kernel/memory.h"
#include "platform/kernel/module.h"
#include "tests/platform/gdi/print_support.h"

using namespace printtest;

namespace {

// A top-down 24-bit DIB context of the page's size, cleared to white.
int PrintPages(HDC dc, int pages, const char* title = "Test")
{
    // The first call that returns zero or less ends the run and its code goes back to the caller,
    // so a caller can tell a refused StartDoc from a failed page. Only when each page has gone
    // through does the result come from EndDoc, which is 1 on success in the tests here.
    DOCINFO doc;
    doc.lpszDocName = title;
    int r = StartDoc(dc, &doc);
    if (r <= 0)
        return r;
    int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
    for (int i = 0; i < pages; ++i) {
        if ((r = StartPage(dc)) <= 0)
            return r;
        // The index i goes along as the page number, and the size is the printable one in device
        // pixels, so a DIB of w by h given the same arguments holds the same drawing.
        DrawTestPage(dc, w, h, i);
        if ((r = EndPage(dc)) <= 0)
            return r;
    }
    return EndDoc(dc);
}

// One test case: dpi goes into the device mode and also to pdftoppm, so that one printer pixel
// comes back as one pixel of the rendered picture.
struct Resolution {
    int dpi;
    bool landscape;
};

// googletest finds this by the argument's type and uses it to show the parameter in messages;
// without it a failing case would be shown as raw bytes.
void PrintTo(const Resolution& r, std::ostream* os) { *os << r.dpi << " dpi" << (r.landscape ? " landscape" : ""); }

class PdfMatchesDib : public ::testing::TestWithParam<Resolution> {};

TEST_P(PdfMatchesDib, PixelForPixel)
{
    TempDir dir;
    DEVMODE mode = PdfMode(GetParam().dpi, GetParam().landscape);
    HDC dc = PdfPrinterDC(dir / "page.pdf", mode);
    ASSERT_TRUE(dc) << gdi::LastPrintError();
    // Read while the context still exists: the DIB to compare with is made after DeleteDC and must
    // have this very size.
    int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
    ASSERT_EQ(PrintPages(dc, 1), 1) << gdi::LastPrintError();
    DeleteDC(dc);
    DibPage dib(w, h);
    ASSERT_TRUE(dib.dc);
    DrawTestPage(dib.dc, w, h, 0);
    Picture pic = RenderPdf(dir / "page.pdf", 1, GetParam().dpi, dir / "render");
    // A fatal check, because comparing a picture that was never rendered would only bury this
    // message under others.
    ASSERT_GT(pic.width, 0) << "pdftoppm failed";
    EXPECT_EQ(Differences(pic, dib), "");
    // Not a blank page that happens to match a blank DIB.
    EXPECT_NE(dib.at(0, 0), RGB(255, 255, 255));
}

// On Letter paper these give pages of 850 by 1100, 1650 by 1275 and 2550 by 3300 pixels, so a
// mix-up of width and height shows in the second case.
INSTANTIATE_TEST_SUITE_P(Pages, PdfMatchesDib,
                         ::testing::Values(Resolution{100, false}, Resolution{150, true}, Resolution{300, false}),
                         [](const auto& info) {
                             // googletest takes only letters, digits and underscores here and
                             // needs each name to be different, hence "100Portrait" rather than
                             // the text PrintTo writes.
                             return std::to_string(info.param.dpi) + (info.param.landscape ? "Landscape" : "Portrait");
                         });

// A monochrome page holds only black and white, drawn as the same shapes in a DIB context
// make them: pictures of one bit a pixel, side by side across the page.
TEST(PdfMatchesDib, MonochromePagePixelForPixel)
{
    TempDir dir;
    DEVMODE mode = PdfMode(150);
    // DM_COLOR marks dmColor as a member that was set; the two lines belong together.
    mode.dmFields |= DM_COLOR;
    mode.dmColor = DMCOLOR_MONOCHROME;
    HDC dc = PdfPrinterDC(dir / "mono.pdf", mode);
    ASSERT_TRUE(dc) << gdi::LastPrintError();
    const int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
    DibPage dib(w, h);
    ASSERT_TRUE(dib.dc);
    DOCINFO doc;
    ASSERT_EQ(StartDoc(dc, &doc), 1);
    ASSERT_EQ(StartPage(dc), 1);
    // Bars across many pictures' edges, a lone pixel in the last column, a diagonal line.
    for (HDC target : {dc, dib.dc}) {
        // The positions straddle multiples of 128: the second bar covers columns 127 and 128, the
        // third columns 255 to 384. The page and the DIB get the same calls in the same order, so
        // any difference comes from printing.
        PatBlt(target, 100, 40, 700, 30, BLACKNESS);
        PatBlt(target, 127, 100, 2, h - 200, BLACKNESS);
        PatBlt(target, 255, 300, 130, 9, BLACKNESS);
        // At 150 dpi the page is 1275 columns wide, which is 159 bytes of eight pixels and 3
        // pixels more. The last column therefore lies in a partly used byte of a one-bit row,
        // where a width rounded down would lose it.
        SetPixel(target, w - 1, h / 2, RGB(0, 0, 0));
        MoveToEx(target, 0, 0, nullptr);
        LineTo(target, w - 1, h - 1);
    }
    ASSERT_EQ(EndPage(dc), 1);
    ASSERT_EQ(EndDoc(dc), 1);
    DeleteDC(dc);
    Picture pic = RenderPdf(dir / "mono.pdf", 1, 150, dir / "render");
    ASSERT_GT(pic.width, 0) << "pdftoppm failed";
    EXPECT_EQ(Differences(pic, dib), "");
    // Equal pages alone would not prove the lone pixel: if neither side had drawn it they would
    // still match. This makes sure that the reference holds it.
    EXPECT_EQ(dib.at(w - 1, h / 2), RGB(0, 0, 0));
}

// A page drawn band by band through NEXTBAND, the page drawn whole into each band.
int PrintBanded(HDC dc, int* bands, void (*draw)(HDC, int, int, int) = DrawTestPage)
{
    // Returns -1 when the document does not start, NEXTBAND's own code when that is zero or less,
    // and otherwise what EndDoc returns. StartPage and EndPage are not called: NEXTBAND both opens
    // the page and moves through it. *bands is written only once the document is open, so callers
    // set it beforehand.
    DOCINFO doc;
    doc.lpszDocName = "Bands";
    if (StartDoc(dc, &doc) <= 0)
        return -1;
    int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
    *bands = 0;
    for (;;) {
        RECT band;
        int r = Escape(dc, NEXTBAND, 0, nullptr, &band);
        if (r <= 0)
            return r;
        // An empty rectangle says that the page has no more bands. It is tested before the count
        // goes up, so *bands holds only the bands that were drawn into.
        if (band.bottom <= band.top)
            break;
        EXPECT_EQ(band.left, 0);
        EXPECT_EQ(band.right, w);
        BANDINFOSTRUCT out{};
        // The input pointer is null, so this call only asks. The answer must agree with NEXTBAND:
        // the band takes graphics and begins at the same row.
        EXPECT_EQ(Escape(dc, BANDINFO, sizeof out, nullptr, &out), 1);
        EXPECT_TRUE(out.fGraphics);
        EXPECT_EQ(out.rcGraphics.top, band.top);
        ++*bands;
        // The drawing gets the size of the page, not of the band, and uses page coordinates in
        // each round. The context has to keep only the part that falls into the current band; a
        // drawing moved by the band's top would repeat the page's upper rows.
        draw(dc, w, h, 0);
    }
    return EndDoc(dc);
}

TEST(PrinterBands, BandedPageEqualsWholePage)
{
    TempDir dir;
    DEVMODE mode = PdfMode(150);
    HDC whole = PdfPrinterDC(dir / "whole.pdf", mode);
    HDC banded = PdfPrinterDC(dir / "banded.pdf", mode);
    ASSERT_TRUE(whole && banded);
    // A context without a band height reports no banding, neither in RASTERCAPS nor through
    // QUERYESCSUPPORT for BANDINFO. Setting the height below must turn both answers round, since a
    // program picks its way of printing by them.
    EXPECT_EQ(GetDeviceCaps(whole, RASTERCAPS) & RC_BANDING, 0);
    int16_t bandInfo = BANDINFO;
    EXPECT_EQ(Escape(whole, QUERYESCSUPPORT, 2, reinterpret_cast<LPCSTR>(&bandInfo), nullptr), 0);
    gdi::SetPrinterBandHeight(banded, 300);  // 1650 rows: five bands of 300 and one of 150
    EXPECT_NE(GetDeviceCaps(banded, RASTERCAPS) & RC_BANDING, 0);
    EXPECT_EQ(Escape(banded, QUERYESCSUPPORT, 2, reinterpret_cast<LPCSTR>(&bandInfo), nullptr), 1);
    ASSERT_EQ(PrintPages(whole, 1), 1);
    int bands = 0;
    ASSERT_EQ(PrintBanded(banded, &bands), 1) << gdi::LastPrintError();
    EXPECT_EQ(bands, 6);
    int w = GetDeviceCaps(whole, HORZRES), h = GetDeviceCaps(whole, VERTRES);
    DeleteDC(whole);
    DeleteDC(banded);
    Picture a = RenderPdf(dir / "whole.pdf", 1, 150, dir / "a");
    Picture b = RenderPdf(dir / "banded.pdf", 1, 150, dir / "b");
    DibPage dib(w, h);
    DrawTestPage(dib.dc, w, h, 0);
    // Both files are held against the DIB and not against each other, so an error made in the same
    // way by both ways of printing would still show.
    EXPECT_EQ(Differences(a, dib), "");
    EXPECT_EQ(Differences(b, dib), "") << "the banded page";
    EXPECT_EQ(PdfPages(dir / "banded.pdf"), 1);
}

// A page printed at 300 dpi in bands of 128 rows and read back at the resolutions a person
// views a PDF at, which are no whole fraction of the printer's: white paper stays pure white
// (around a picture, and in the gap between a picture and what lies below it), a picture's
// colour is even across it (no lighter columns), and a line across the page keeps one row
// (it does not step where one picture of the page meets another).
namespace reading {

// Rectangles are in printer pixels at 300 dpi, right and bottom excluded. With bands of 128 rows
// this one, rows 303 to 899, crosses the band edges at 384, 512, 640, 768 and 896, where seams
// could appear.
constexpr RECT kPicture{300, 303, 1500, 900};  // a sky-blue picture
// The band of rows 896 to 1023 holds the last four rows of the picture, the white gap and this
// mark. The gap is thus paper between two pieces of ink in one band.
constexpr RECT kBelow{400, 1000, 1400, 1010};  // a mark under it, white between
// Shares the band of rows 1280 to 1407 with the line, so that the ink in this band reaches higher
// at the left end than along the rest of the line. Moving either rectangle into another band would
// lose that case.
constexpr RECT kSquare{250, 1303, 290, 1340};  // ink above the line at its left end only
constexpr RECT kLine{200, 1366, 2300, 1370};   // a line across the page
constexpr COLORREF kSky = RGB(135, 206, 250);

void Draw(HDC dc, int, int, int)
{
    // PrintBanded calls this once for each band, so the brush is made and deleted in each call.
    // The size and page arguments are ignored because the rectangles are fixed for a Letter page
    // at 300 dpi.
    HBRUSH sky = CreateSolidBrush(kSky);
    FillRect(dc, &kPicture, sky);
    DeleteObject(sky);
    for (const RECT& r : {kBelow, kSquare, kLine})
        PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, BLACKNESS);
}

}  // namespace reading

// The parameter is the resolution of the reader; the printer stays at 300 dpi in each case.
class PdfReadAtAnotherResolution : public ::testing::TestWithParam<int> {};

TEST_P(PdfReadAtAnotherResolution, ShowsNoPictureEdgesOnThePage)
{
    using namespace reading;
    const int dpi = GetParam();
    TempDir dir;
    HDC dc = PdfPrinterDC(dir / "page.pdf", PdfMode(300));
    ASSERT_TRUE(dc);
    // 3300 rows make 25 bands of 128 and a last one of 100, so the page is put together from 26
    // bands.
    gdi::SetPrinterBandHeight(dc, 128);
    int bands = 0;
    ASSERT_EQ(PrintBanded(dc, &bands, Draw), 1) << gdi::LastPrintError();
    DeleteDC(dc);
    const Picture pic = RenderPdf(dir / "page.pdf", 1, dpi, dir / "render");
    ASSERT_GT(pic.width, 0) << "pdftoppm failed";
    // A pixel read back covers these printer pixels; `margin` more reader pixels around it.
    auto footprint = [&](int x, int y, int margin) {
        // The division rounds down, and the added 1 pushes the excluded right and bottom edges
        // outwards, so no touched printer pixel is left out. At 72 dpi, x = 100 with margin 2
        // gives left 98 * 300 / 72 = 408 and right 103 * 300 / 72 + 1 = 430.
        return RECT{(x - margin) * 300 / dpi, (y - margin) * 300 / dpi, (x + 1 + margin) * 300 / dpi + 1,
                    (y + 1 + margin) * 300 / dpi + 1};
    };
    // Edges are half open: rectangles that merely touch, with a.right equal to b.left, do not
    // meet.
    auto meets = [](const RECT& a, const RECT& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    auto inside = [](const RECT& a, const RECT& b) {
        return a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
    };
    int offWhite = 0, firstX = -1, firstY = -1;
    // The extremes start reversed. If no pixel fell inside the picture, low would stay at 255, and
    // the comparison with the sky colour below would fail for each channel: 255 is more than 3
    // away from 135, 206 and 250.
    int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            const COLORREF c = pic.at(x, y);
            // Two reader pixels of margin sort the page into three kinds: clear of all ink, which
            // must be pure white; well inside the picture, which must be even; and the rest near
            // an edge, where the reader may blend ink and paper and nothing is checked in this
            // loop.
            const RECT near = footprint(x, y, 2);
            if (!meets(near, kPicture) && !meets(near, kBelow) && !meets(near, kSquare) && !meets(near, kLine)) {
                // The count goes up only for a pixel that is not white, and the post-increment
                // lets just the first of them record its place. The message can then name one spot
                // for any number of bad pixels.
                if (c != RGB(255, 255, 255) && offWhite++ == 0)
                    firstX = x, firstY = y;
            } else if (inside(near, kPicture)) {
                const int v[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
                for (int k = 0; k < 3; ++k)
                    low[k] = std::min(low[k], v[k]), high[k] = std::max(high[k], v[k]);
            }
        }
    EXPECT_EQ(offWhite, 0) << "paper not white, first at " << firstX << "," << firstY;
    const int sky[3] = {GetRValue(kSky), GetGValue(kSky), GetBValue(kSky)};
    for (int k = 0; k < 3; ++k) {
        // The spread catches lighter columns or rows within the picture, while the comparison
        // after it catches a picture that is even but has the wrong colour as a whole.
        EXPECT_LE(high[k] - low[k], 2) << "channel " << k << " of the picture runs from " << low[k] << " to " << high[k];
        EXPECT_NEAR(low[k], sky[k], 3) << "channel " << k;
    }
    // Each column that the line crosses (away from the square and the line's ends) shows the
    // same rows of it.
    const int from = kLine.top * dpi / 300 - 3, to = kLine.bottom * dpi / 300 + 3;
    // Holds the first usable column, which the later ones are compared with. The rows from..to
    // reach 3 reader pixels beyond the line on both sides: at 72 dpi that is 324 to 331, with the
    // line itself near row 328.
    std::vector<COLORREF> first;
    for (int x = 0; x < pic.width; ++x) {
        // Only the left and right of this footprint matter. The square ends at 290, beyond the
        // line's start at 200, so one test on the left clears both. At 72 dpi columns 72 to 548
        // remain.
        const RECT near = footprint(x, from, 2);
        if (near.left < kSquare.right || near.right > kLine.right)
            continue;
        std::vector<COLORREF> column;
        for (int y = from; y <= to; ++y)
            column.push_back(pic.at(x, y));
        if (first.empty()) {
            first = column;
            continue;
        }
        for (size_t k = 0; k < column.size(); ++k) {
            const COLORREF a = first[k], b = column[k];
            // Red alone is enough because the line is black on white. The check is fatal, so a
            // line that steps gives one message for its first bad column instead of one for each
            // pixel.
            ASSERT_LE(std::abs(GetRValue(a) - GetRValue(b)), 2)
                << "column " << x << " row " << from + static_cast<int>(k) << ": the line steps";
        }
    }
    // Had each column been skipped, the loop above would have compared nothing and passed.
    ASSERT_FALSE(first.empty());
    // And about as dark as its four rows of ink cover (the reader stretches each picture to
    // whole pixels): not paled where the reader averages it with the paper left out.
    double ink = 0;
    for (COLORREF c : first)
        ink += 255 - GetRValue(c);
    // The darkness one column should hold if the ink were spread exactly: at 72 dpi 255 * 4 * 72 /
    // 300 = 244.8, so the sum may lie between about 147 and 343.
    const double covered = 255.0 * (kLine.bottom - kLine.top) * dpi / 300;
    EXPECT_GE(ink, covered * 0.6);
    EXPECT_LE(ink, covered * 1.4);
}

// One reader pixel covers 6, about 4.17 and about 3.09 printer pixels, so the edges of the printed
// rectangles fall at different places within the reader's pixels.
INSTANTIATE_TEST_SUITE_P(Readers, PdfReadAtAnotherResolution, ::testing::Values(50, 72, 97),
                         [](const auto& info) { return std::to_string(info.param) + "dpi"; });

TEST(PrinterBands, StartPageOnABandingContextDrawsThePageWhole)
{
    TempDir dir;
    HDC dc = PdfPrinterDC(dir / "p.pdf", PdfMode(100));
    ASSERT_TRUE(dc);
    // Read through NEXTBAND, this page of 1100 rows would come in 17 bands of 64 and one of 12. A
    // program that calls StartPage instead draws just once, so the band height must not cut off
    // what it draws.
    gdi::SetPrinterBandHeight(dc, 64);
    ASSERT_EQ(PrintPages(dc, 1), 1);
    int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
    DeleteDC(dc);
    DibPage dib(w, h);
    DrawTestPage(dib.dc, w, h, 0);
    EXPECT_EQ(Differences(RenderPdf(dir / "p.pdf", 1, 100, dir / "r"), dib), "");
}

TEST(PrinterDocument, PagesOfADocumentAndTheirSize)
{
    TempDir dir;
    HDC dc = PdfPrinterDC(dir / "two.pdf", PdfMode(100));
    ASSERT_TRUE(dc);
    ASSERT_EQ(PrintPages(dc, 2), 1);
    // Counted before DeleteDC: the file has to be complete as soon as EndDoc returns, not only
    // when the context goes away.
    EXPECT_EQ(PdfPages(dir / "two.pdf"), 2);
    std::string info = RunCommand("pdfinfo '" + (dir / "two.pdf") + "'");
    // PDF sizes are in points, 72 to the inch, so Letter is 8.5 * 72 = 612 by 11 * 72 = 792
    // whatever the printer's resolution. The title is the default argument of PrintPages.
    EXPECT_NE(info.find("612 x 792 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           Test"), std::string::npos) << info;
    // Only the finished file is left.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"two.pdf"});
    // The context prints a second document after the first.
    ASSERT_EQ(PrintPages(dc, 1), 1);
    // The context still has the same port, so the second document replaces the first: one page,
    // not three.
    EXPECT_EQ(PdfPages(dir / "two.pdf"), 1);
    DeleteDC(dc);
}

// White paper is not written: a blank page holds no picture, a dot a picture of itself.
TEST(PrinterDocument, OnlyInkIsWritten)
{
    TempDir dir;
    HDC dc = PdfPrinterDC(dir / "ink.pdf", PdfMode(300));
    ASSERT_TRUE(dc);
    DOCINFO doc;
    ASSERT_EQ(StartDoc(dc, &doc), 1);
    ASSERT_EQ(StartPage(dc), 1);
    ASSERT_EQ(EndPage(dc), 1);
    ASSERT_EQ(StartPage(dc), 1);
    // The first page was ended without any drawing and this one gets a single pixel, so each
    // picture in the list must name page 2.
    SetPixel(dc, 1000, 2000, RGB(10, 20, 30));
    ASSERT_EQ(EndPage(dc), 1);
    ASSERT_EQ(EndDoc(dc), 1);
    DeleteDC(dc);
    std::string list = RunCommand("pdfimages -list '" + (dir / "ink.pdf") + "'");
    // Header, rule, then one line per picture and one per picture's mask of its ink: page 2,
    // one pixel wide, one high.
    std::istringstream lines(list);
    std::string line;
    int pictures = 0, masks = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        int page = 0, num = 0, width = 0, height = 0;
        std::string type;
        // The header begins with a word and the rule with dashes, so reading a number fails and
        // the line is passed over. On the other lines the first five columns are page, number,
        // type, width and height.
        if (!(fields >> page >> num >> type >> width >> height))
            continue;  // the header and the rule
        pictures += type == "image";
        masks += type == "smask";
        EXPECT_EQ(page, 2) << line;
        EXPECT_EQ(width, 1) << line;
        EXPECT_EQ(height, 1) << line;
    }
    EXPECT_EQ(pictures, 1) << list;
    EXPECT_EQ(masks, 1) << list;
    Picture pic = RenderPdf(dir / "ink.pdf", 2, 300, dir / "r");
    // Rendered at the printer's own 300 dpi, the picture must be 2550 wide for the coordinates
    // below to mean printer pixels. The check also stops the test before it reads pixels of a
    // failed rendering.
    ASSERT_EQ(pic.width, 2550);
    EXPECT_EQ(pic.at(1000, 2000), RGB(10, 20, 30));
    // The neighbours to the right and below show that the one-pixel picture is neither stretched
    // nor shifted.
    EXPECT_EQ(pic.at(1001, 2000), RGB(255, 255, 255));
    EXPECT_EQ(pic.at(1000, 2001), RGB(255, 255, 255));
}

TEST(PrinterDocument, OutputFileOfTheDocumentWinsOverThePort)
{
    TempDir dir;
    HDC dc = PdfPrinterDC(dir / "port.pdf", PdfMode(100));
    ASSERT_TRUE(dc);
    std::string chosen = dir / "chosen.pdf";
    DOCINFO doc;
    doc.lpszDocName = "Chosen";
    // Only the pointer is stored in doc, so the string has to live until StartDoc has read it. The
    // exact list of entries below also shows that port.pdf was not created beside the chosen file.
    doc.lpszOutput = chosen.c_str();
    ASSERT_EQ(StartDoc(dc, &doc), 1);
    ASSERT_EQ(StartPage(dc), 1);
    ASSERT_EQ(EndPage(dc), 1);
    ASSERT_EQ(EndDoc(dc), 1);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"chosen.pdf"});
    DeleteDC(dc);
}

// Ways a document ends before EndDoc; none may leave a file, finished or not.
enum class Ending { AbortDoc, AbortEscape, AbortProcAtEndPage, AbortProcBetweenBands, DeleteDC };

// An abort procedure is a plain function that gets only the context and a code, so its count and
// its limit have to be globals. The test sets both anew for each case.
int g_abortCalls = 0;
int g_abortAfter = 0;
// Says go on for the first g_abortAfter calls and stop from then on. With a limit of 1 the first
// call returns TRUE and the second FALSE; with 0 the first call already stops the document.
BOOL StopAfter(HDC, int) { return ++g_abortCalls <= g_abortAfter ? TRUE : FALSE; }

std::string EndingName(Ending e)
{
    // Indexed by the enum's value, so the order here must follow that of Ending, and a new ending
    // needs its name at the same place.
    static const char* const names[] = {"AbortDoc", "AbortEscape", "AbortProcAtEndPage", "AbortProcBetweenBands",
                                        "DeleteDC"};
    return names[static_cast<int>(e)];
}

void PrintTo(Ending e, std::ostream* os) { *os << "ending " << static_cast<int>(e); }

class AbortedDocument : public ::testing::TestWithParam<Ending> {};

TEST_P(AbortedDocument, LeavesNoFileAndNoOpenDocument)
{
    TempDir dir;
    std::string file = dir / "out.pdf";
    HDC dc = PdfPrinterDC(file, PdfMode(100));
    ASSERT_TRUE(dc);
    g_abortCalls = 0;
    g_abortAfter = 1;
    DOCINFO doc;
    doc.lpszDocName = "Aborted";
    ASSERT_EQ(StartDoc(dc, &doc), 1);
    ASSERT_EQ(StartPage(dc), 1);
    // One finished page comes before each ending, so the document already has content when it is
    // broken off and there is something to clean up.
    DrawTestPage(dc, 800, 1000);
    ASSERT_EQ(EndPage(dc), 1);
    switch (GetParam()) {
    case Ending::AbortDoc:
        ASSERT_EQ(StartPage(dc), 1);
        EXPECT_EQ(AbortDoc(dc), 1);
        break;
    case Ending::AbortEscape: EXPECT_EQ(Escape(dc, ABORTDOC, 0, nullptr, nullptr), 1); break;
    case Ending::AbortProcAtEndPage:
        // Installed only now, so the page already ended did not use up a call. EndPage asks the
        // procedure once for each page here: call 1 is within the limit, call 2 is not.
        SetAbortProc(dc, &StopAfter);
        ASSERT_EQ(StartPage(dc), 1);
        EXPECT_EQ(EndPage(dc), 1);  // the first call says go on
        ASSERT_EQ(StartPage(dc), 1);
        EXPECT_EQ(EndPage(dc), SP_APPABORT);
        break;
    case Ending::AbortProcBetweenBands: {
        gdi::SetPrinterBandHeight(dc, 200);
        // The limit of 0 makes the very first question stop the document. The first NEXTBAND
        // succeeds because it has no finished band behind it and does not ask; the second one
        // does, which the count of 1 confirms.
        g_abortAfter = 0;
        SetAbortProc(dc, &StopAfter);
        RECT band;
        EXPECT_EQ(Escape(dc, NEXTBAND, 0, nullptr, &band), 1);
        EXPECT_EQ(Escape(dc, NEXTBAND, 0, nullptr, &band), SP_APPABORT);
        EXPECT_EQ(g_abortCalls, 1);
        break;
    }
    case Ending::DeleteDC:
        ASSERT_EQ(StartPage(dc), 1);
        DeleteDC(dc);
        // The handle is dead after DeleteDC. Clearing it skips the block below, which uses the
        // context again and would delete it a second time.
        dc = HDC();
        break;
    }
    if (dc) {
        // Nothing is open: pages and the end are refused, and a new document starts.
        EXPECT_LT(StartPage(dc), 0);
        EXPECT_LT(EndDoc(dc), 0);
        // StopAfter is past its limit in the cases that installed it and would stop the next
        // document as well, so it is taken out before the context is tried again.
        SetAbortProc(dc, nullptr);
        ASSERT_EQ(StartDoc(dc, &doc), 1);
        // Ended by AbortDoc and not EndDoc, since a finished document would leave its file and
        // break the check on the directory below.
        EXPECT_EQ(AbortDoc(dc), 1);
        DeleteDC(dc);
    }
    // front() is evaluated only when the check fails, and then the list has at least one entry.
    EXPECT_TRUE(dir.entries().empty()) << dir.entries().front();
}

INSTANTIATE_TEST_SUITE_P(Endings, AbortedDocument,
                         ::testing::Values(Ending::AbortDoc, Ending::AbortEscape, Ending::AbortProcAtEndPage,
                                           Ending::AbortProcBetweenBands, Ending::DeleteDC),
                         [](const auto& info) { return EndingName(info.param); });

TEST(PrinterDocument, WithoutAChosenFileTheTitleNamesANewFileInTheDocumentsFolder)
{
    TempDir dir;
    const char* old = std::getenv("XDG_DOCUMENTS_DIR");
    // Copied before setenv, which may make the pointer from getenv invalid. After that, old only
    // tells whether the variable was set, so that it is either restored or removed for later tests
    // in this process.
    std::string saved = old ? old : "";
    setenv("XDG_DOCUMENTS_DIR", dir.path().c_str(), 1);
    HDC dc = CreateDC(gdi::kPdfDriver, gdi::kPdfPrinterName, "FILE:", nullptr);
    ASSERT_TRUE(dc);
    // The same title is printed twice. The first document becomes "Card 1_2.pdf"; the second finds
    // that name taken and becomes "Card 1_2 (2).pdf".
    for (int i = 0; i < 2; ++i) {
        DOCINFO doc;
        doc.lpszDocName = "Card 1/2";
        ASSERT_EQ(StartDoc(dc, &doc), 1);
        ASSERT_EQ(StartPage(dc), 1);
        ASSERT_EQ(EndPage(dc), 1);
        ASSERT_EQ(EndDoc(dc), 1);
    }
    DeleteDC(dc);
    if (old)
        setenv("XDG_DOCUMENTS_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_DOCUMENTS_DIR");
    // An existing file is never overwritten; the title's slash cannot make a folder.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Card 1_2 (2).pdf", "Card 1_2.pdf"}));
}

TEST(PrinterDocument, CallsOutOfOrderFailWithoutOpeningADocument)
{
    TempDir dir;
    HDC dc = PdfPrinterDC(dir / "x.pdf", PdfMode(100));
    ASSERT_TRUE(dc);
    EXPECT_EQ(StartPage(dc), SP_ERROR);
    EXPECT_EQ(EndPage(dc), SP_ERROR);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    RECT band;
    EXPECT_EQ(Escape(dc, NEXTBAND, 0, nullptr, &band), SP_ERROR);
    DOCINFO doc;
    ASSERT_EQ(StartDoc(dc, &doc), 1);
    EXPECT_EQ(StartDoc(dc, &doc), SP_ERROR);  // a second start fails the first document too
    // The second StartDoc has closed the document the first one opened, so there is nothing to end
    // here, and the StartDoc after this line succeeds again.
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    ASSERT_EQ(StartDoc(dc, &doc), 1);
    ASSERT_EQ(StartPage(dc), 1);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);  // inside a page
    EXPECT_FALSE(gdi::LastPrintError().empty());
    DeleteDC(dc);
    EXPECT_TRUE(dir.entries().empty());
    // Not a printer context.
    EXPECT_EQ(StartDoc(HDC(), &doc), SP_ERROR);
    EXPECT_EQ(EndDoc(CreateCompatibleDC(HDC())), SP_ERROR);
}

TEST(PrinterDocument, DirectoryThatCannotHoldTheFileFailsAtStart)
{
    TempDir dir;
    HDC dc = PdfPrinterDC(dir / "missing/out.pdf", PdfMode(100));
    // Creating the context succeeds although the folder does not exist: the port's path is first
    // tried by StartDoc, so the failure comes before any page is drawn.
    ASSERT_TRUE(dc);
    DOCINFO doc;
    EXPECT_EQ(StartDoc(dc, &doc), SP_ERROR);
    EXPECT_NE(gdi::LastPrintError().find("cannot be written"), std::string::npos) << gdi::LastPrintError();
    EXPECT_EQ(StartPage(dc), SP_ERROR);
    DeleteDC(dc);
    EXPECT_TRUE(dir.entries().empty());
}

// In a child whose files may not grow beyond a few kilobytes: the disk is full.
TEST(PrinterDocument, FullDiskReportsOutOfDiskAndLeavesNoFile)
{
    TempDir dir;
    std::string file = dir / "big.pdf";
    // The limit set below holds for a whole process, and a lowered hard limit cannot be raised
    // again without privilege. In a child it leaves the other tests alone.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The parent waits without a time limit, so a child that hangs must end itself; the
        // alarm's signal then shows up in the WIFEXITED check.
        alarm(60);
        signal(SIGXFSZ, SIG_IGN);  // writes past the limit fail with EFBIG instead
        rlimit limit{16384, 16384};
        setrlimit(RLIMIT_FSIZE, &limit);
        HDC dc = PdfPrinterDC(file, PdfMode(150));
        if (!dc)
            _exit(10);
        DOCINFO doc;
        if (StartDoc(dc, &doc) != 1)
            _exit(11);
        // Where the limit strikes depends on how much has been written by then, so any EndPage or
        // EndDoc may be the one that fails. The loop stops at the first failure and keeps its code
        // in r.
        int r = 1;
        for (int page = 0; page < 3 && r > 0; ++page) {
            if (StartPage(dc) != 1)
                _exit(12);
            DrawTestPage(dc, 1275, 1650, page);
            r = EndPage(dc);
        }
        if (r > 0)
            r = EndDoc(dc);
        // Read before the StartPage on the next line, because that call is meant to fail and may
        // put its own message in place of this one.
        bool named = gdi::LastPrintError().find("disk is full") != std::string::npos;
        bool closed = StartPage(dc) == SP_ERROR;
        DeleteDC(dc);
        // _exit leaves without running destructors or googletest's closing work, so the child does
        // not touch the directory that the parent still examines. The codes 10 to 12 tell which
        // step was refused, and 20 stands for a wrong outcome of the failure itself.
        _exit(r == SP_OUTOFDISK && named && closed ? 0 : 20);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(dir.entries().empty());
}

// One broken setting: fields names the member in dmFields, set gives it the bad value, and says is
// a piece of the message that must come back. The setters capture nothing and so convert to plain
// function pointers.
struct BadMode {
    const char* name;
    DWORD fields;
    void (*set)(DEVMODE&);
    const char* says;
};

void PrintTo(const BadMode& m, std::ostream* os) { *os << m.name; }

class ImpossibleDeviceMode : public ::testing::TestWithParam<BadMode> {};

TEST_P(ImpossibleDeviceMode, IsRefusedWithAMessage)
{
    DEVMODE mode;
    mode.dmSize = sizeof mode;
    // Only the member under test is flagged, so the refusal can be traced to it and not to another
    // member of the mode.
    mode.dmFields = GetParam().fields;
    GetParam().set(mode);
    HDC dc = CreateDC(gdi::kPdfDriver, gdi::kPdfPrinterName, "FILE:", &mode);
    EXPECT_FALSE(dc);
    EXPECT_NE(gdi::LastPrintError().find(GetParam().says), std::string::npos) << gdi::LastPrintError();
    if (dc)
        DeleteDC(dc);
    // The same mode is refused between documents too, and the context stays as it was.
    HDC good = CreateDC(gdi::kPdfDriver, gdi::kPdfPrinterName, "FILE:", nullptr);
    ASSERT_TRUE(good);
    EXPECT_FALSE(ResetDC(good, &mode));
    // 2550 is 8.5 inches at 300 dpi, the width of a context opened without a mode. It must be
    // unchanged, so a refused ResetDC may not apply part of the mode first.
    EXPECT_EQ(GetDeviceCaps(good, HORZRES), 2550);
    DeleteDC(good);
}

// Paper sizes are in tenths of a millimetre: -2794 is Letter's length with the sign turned, and
// 32767, over three metres, is the largest value a 16-bit member holds. Two copies are refused
// because this driver makes one. DMPAPER_USER is refused because neither width nor length is
// flagged with it.
INSTANTIATE_TEST_SUITE_P(
    Modes, ImpossibleDeviceMode,
    ::testing::Values(
        BadMode{"ZeroWidth", DM_PAPERWIDTH, [](DEVMODE& m) { m.dmPaperWidth = 0; }, "cannot be printed"},
        BadMode{"NegativeLength", DM_PAPERLENGTH, [](DEVMODE& m) { m.dmPaperLength = -2794; }, "cannot be printed"},
        BadMode{"HugeWidth", DM_PAPERWIDTH, [](DEVMODE& m) { m.dmPaperWidth = 32767; }, "cannot be printed"},
        BadMode{"UnknownPaper", DM_PAPERSIZE, [](DEVMODE& m) { m.dmPaperSize = 999; }, "no paper of size 999"},
        BadMode{"UserPaperWithoutSize", DM_PAPERSIZE, [](DEVMODE& m) { m.dmPaperSize = DMPAPER_USER; }, "no paper"},
        BadMode{"NoCopies", DM_COPIES, [](DEVMODE& m) { m.dmCopies = 0; }, "copies"},
        BadMode{"MoreCopiesThanTheDriverMakes", DM_COPIES, [](DEVMODE& m) { m.dmCopies = 2; }, "copies"},
        BadMode{"OddResolution", DM_PRINTQUALITY, [](DEVMODE& m) { m.dmPrintQuality = 123; }, "123 dots"},
        BadMode{"OddOrientation", DM_ORIENTATION, [](DEVMODE& m) { m.dmOrientation = 3; }, "orientation"},
        BadMode{"OddDuplex", DM_DUPLEX, [](DEVMODE& m) { m.dmDuplex = 9; }, "double-sided"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrinterContext, UnknownPrinterOrDriverGivesNoContext)
{
    // A context needs a known device together with the driver that serves it. The cases break this
    // one part at a time: unknown device, driver of another printer, unknown driver, no device
    // name, and the unknown device again for an information context.
    EXPECT_FALSE(CreateDC(gdi::kPdfDriver, "no such printer", "FILE:", nullptr));
    EXPECT_NE(gdi::LastPrintError().find("\"no such printer\" is not known"), std::string::npos);
    EXPECT_FALSE(CreateDC(gdi::kCupsDriver, gdi::kPdfPrinterName, nullptr, nullptr));  // wrong driver
    EXPECT_FALSE(CreateDC("NOSUCH", gdi::kPdfPrinterName, nullptr, nullptr));
    EXPECT_FALSE(CreateDC(gdi::kPdfDriver, nullptr, nullptr, nullptr));
    EXPECT_FALSE(CreateIC(gdi::kPdfDriver, "no such printer", nullptr, nullptr));
}

TEST(PrinterContext, DeviceCapsFollowTheDeviceMode)
{
    struct Case {
        DEVMODE mode;
        int horz, vert, dpi;
    };
    DEVMODE a4 = PdfMode(300);
    a4.dmPaperSize = DMPAPER_A4;
    DEVMODE user = PdfMode(150);
    // A user-defined paper needs both of its dimensions flagged; DMPAPER_USER alone is refused, as
    // the case UserPaperWithoutSize shows.
    user.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
    user.dmPaperSize = DMPAPER_USER;
    user.dmPaperWidth = 1000;  // 10 cm by 20 cm
    user.dmPaperLength = 2000;
    for (const Case& c : {Case{PdfMode(300), 2550, 3300, 300}, Case{PdfMode(300, true), 3300, 2550, 300},
                          Case{PdfMode(600), 5100, 6600, 600}, Case{a4, 2480, 3508, 300}, Case{user, 591, 1181, 150}}) {
        // Pixels are tenths of a millimetre times dpi over 254, rounded to nearest. A4 at 300 dpi:
        // 2100 * 300 / 254 = 2480.3 gives 2480 and 2970 * 300 / 254 = 3507.9 gives 3508. The user
        // paper at 150 dpi: 590.6 gives 591 and 1181.1 gives 1181.
        HDC dc = CreateIC(gdi::kPdfDriver, gdi::kPdfPrinterName, nullptr, &c.mode);
        ASSERT_TRUE(dc) << gdi::LastPrintError();
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.horz);
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.vert);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), c.dpi);
        EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES), 24);
        // GDI answers -1 for a device with more than 8 bits a pixel, where the number of colours
        // is not counted.
        EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), -1);
        EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_BITBLT, 0);
        EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_STRETCHDIB, 0);
        // The scale starts at 9 so that the zeros expected below must have been written by the
        // escape. They are exponents of two, so 0 means that no scaling is needed.
        POINT phys, offset, scale{9, 9};
        EXPECT_EQ(Escape(dc, GETPHYSPAGESIZE, 0, nullptr, &phys), 1);
        EXPECT_EQ(Escape(dc, GETPRINTINGOFFSET, 0, nullptr, &offset), 1);
        EXPECT_EQ(Escape(dc, GETSCALINGFACTOR, 0, nullptr, &scale), 1);
        EXPECT_EQ(phys.x, c.horz);  // the PDF page has no unprintable border
        EXPECT_EQ(phys.y, c.vert);
        EXPECT_EQ(offset.x, 0);
        EXPECT_EQ(offset.y, 0);
        EXPECT_EQ(scale.x, 0);
        EXPECT_EQ(scale.y, 0);
        // An information context draws nothing and prints nothing.
        DOCINFO doc;
        EXPECT_EQ(StartDoc(dc, &doc), SP_ERROR);
        DeleteDC(dc);
    }
    // Colour off: a black-and-white page.
    DEVMODE mono = PdfMode(100);
    mono.dmFields |= DM_COLOR;
    mono.dmColor = DMCOLOR_MONOCHROME;
    HDC dc = CreateIC(gdi::kPdfDriver, gdi::kPdfPrinterName, nullptr, &mono);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 1);
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), 2);
    DeleteDC(dc);
}

TEST(PrinterContext, ResetDCBetweenPagesTurnsThePage)
{
    TempDir dir;
    HDC dc = PdfPrinterDC(dir / "turn.pdf", PdfMode(100));
    ASSERT_TRUE(dc);
    DOCINFO doc;
    ASSERT_EQ(StartDoc(dc, &doc), 1);
    ASSERT_EQ(StartPage(dc), 1);
    DEVMODE land = PdfMode(100, true);
    EXPECT_FALSE(ResetDC(dc, &land));  // not inside a page
    ASSERT_EQ(EndPage(dc), 1);
    // ResetDC hands back the same handle on success, so the open document goes on. The new mode
    // holds from the next page, while the page already ended keeps its size, as pdfinfo shows
    // below.
    EXPECT_TRUE(ResetDC(dc, &land) == dc);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1100);
    ASSERT_EQ(StartPage(dc), 1);
    ASSERT_EQ(EndPage(dc), 1);
    ASSERT_EQ(EndDoc(dc), 1);
    DeleteDC(dc);
    std::string info = RunCommand("pdfinfo -f 1 -l 2 '" + (dir / "turn.pdf") + "'");
    EXPECT_NE(info.find("Page    1 size:  612 x 792"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    2 size:  792 x 612"), std::string::npos) << info;
}

TEST(PrinterEscapes, QueryEscSupportAndCopyCount)
{
    HDC dc = CreateDC(gdi::kPdfDriver, gdi::kPdfPrinterName, "FILE:", nullptr);
    ASSERT_TRUE(dc);
    struct Case {
        int16_t escape;
        int supported;
    };
    // BANDINFO is 0 here because no band height was set on this context; the test of banded pages
    // sees it become 1. The question is a 16-bit escape number, hence the input size of 2.
    for (Case c : {Case{SETCOPYCOUNT, 1}, Case{NEXTBAND, 1}, Case{GETPHYSPAGESIZE, 1}, Case{GETPRINTINGOFFSET, 1},
                   Case{GETSCALINGFACTOR, 1}, Case{QUERYESCSUPPORT, 1}, Case{NEWFRAME, 1}, Case{BANDINFO, 0},
                   Case{EPSPRINTING, 0}, Case{SETCOLORTABLE, 0}}) {
        EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, 2, reinterpret_cast<LPCSTR>(&c.escape), nullptr), c.supported)
            << c.escape;
    }
    // The PDF printer makes one copy; asking for more answers what it makes.
    int16_t want = 5, got = 0;
    EXPECT_EQ(Escape(dc, SETCOPYCOUNT, 2, reinterpret_cast<LPCSTR>(&want), &got), 1);
    EXPECT_EQ(got, 1);
    // A screen context supports none.
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    int16_t copy = SETCOPYCOUNT;
    EXPECT_EQ(Escape(screen, QUERYESCSUPPORT, 2, reinterpret_cast<LPCSTR>(&copy), nullptr), 0);
    DeleteDC(screen);
    DeleteDC(dc);
}

TEST(PrinterEscapes, OldDocumentEscapesPrintPages)
{
    TempDir dir;
    HDC dc = PdfPrinterDC(dir / "old.pdf", PdfMode(100));
    ASSERT_TRUE(dc);
    const char title[] = "Old";
    // The count of 3 is the length of "Old" without its terminating zero, so the title has to be
    // taken by length.
    ASSERT_EQ(Escape(dc, STARTDOC, 3, title, nullptr), 1);
    // Pages are pictures, so EPS data is not taken: the escape answers "not done" and
    // leaves the document as it was.
    int16_t eps = 1;
    EXPECT_EQ(Escape(dc, EPSPRINTING, 2, reinterpret_cast<LPCSTR>(&eps), nullptr), 0);
    // No StartPage is called on this road: drawing goes straight to the open page, and NEWFRAME
    // ends it and makes way for the next. The ENDDOC right after the second NEWFRAME must not add
    // an empty third page.
    DrawTestPage(dc, 850, 1100);
    ASSERT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 1);
    DrawTestPage(dc, 850, 1100, 1);
    ASSERT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 1);
    ASSERT_EQ(Escape(dc, ENDDOC, 0, nullptr, nullptr), 1);
    DeleteDC(dc);
    EXPECT_EQ(PdfPages(dir / "old.pdf"), 2);
}

TEST(DriverCapabilities, PdfPrinterAnswersAsItsDriverModule)
{
    HINSTANCE module = LoadLibrary("PDFFILE.DRV");
    ASSERT_TRUE(module);
    using Caps = DWORD (*)(LPCSTR, LPCSTR, WORD, LPSTR, const DEVMODE*);
    auto caps = reinterpret_cast<Caps>(GetProcAddress(module, "DeviceCapabilities"));
    ASSERT_TRUE(caps);
    EXPECT_EQ(caps(gdi::kPdfPrinterName, "FILE:", DC_COPIES, nullptr, nullptr), 1u);
    EXPECT_EQ(caps(gdi::kPdfPrinterName, "FILE:", DC_ORIENTATION, nullptr, nullptr), 90u);
    // With a null buffer the function returns how many entries there are, and with a buffer it
    // fills them in. It is not told the buffer's size, so the count has to be checked before the
    // single WORD below is passed.
    DWORD bins = caps(gdi::kPdfPrinterName, "FILE:", DC_BINS, nullptr, nullptr);
    ASSERT_EQ(bins, 1u);
    WORD bin = 0;
    caps(gdi::kPdfPrinterName, "FILE:", DC_BINS, reinterpret_cast<LPSTR>(&bin), nullptr);
    EXPECT_EQ(bin, WORD(DMBIN_AUTO));  // no tractor
    DWORD papers = caps(gdi::kPdfPrinterName, "FILE:", DC_PAPERS, nullptr, nullptr);
    ASSERT_GE(papers, 2u);
    // Codes and sizes are parallel lists of the same length: entry i of one describes entry i of
    // the other. Sizes are in tenths of a millimetre, so Letter is 2159 by 2794.
    std::vector<WORD> codes(papers);
    std::vector<POINT> sizes(papers);
    caps(gdi::kPdfPrinterName, "FILE:", DC_PAPERS, reinterpret_cast<LPSTR>(codes.data()), nullptr);
    caps(gdi::kPdfPrinterName, "FILE:", DC_PAPERSIZE, reinterpret_cast<LPSTR>(sizes.data()), nullptr);
    EXPECT_EQ(codes[0], WORD(DMPAPER_LETTER));
    EXPECT_EQ(sizes[0].x, 2159);
    EXPECT_EQ(sizes[0].y, 2794);
    EXPECT_NE(std::find(codes.begin(), codes.end(), WORD(DMPAPER_A4)), codes.end());
    EXPECT_EQ(caps(gdi::kPdfPrinterName, "FILE:", DC_SIZE, nullptr, nullptr), sizeof(DEVMODE));
    EXPECT_EQ(caps(gdi::kPdfPrinterName, "FILE:", DC_DUPLEX, nullptr, nullptr), 0u);
    // DWORD(-1) is the answer for failure, both for an unknown printer and for an unknown
    // question, and differs from 0, which is a valid answer such as the one for DC_DUPLEX.
    EXPECT_EQ(caps("no such printer", "FILE:", DC_COPIES, nullptr, nullptr), DWORD(-1));
    EXPECT_EQ(caps(gdi::kPdfPrinterName, "FILE:", 999, nullptr, nullptr), DWORD(-1));
    FreeLibrary(module);
}

TEST(PrinterList, PdfPrinterIsAlwaysListed)
{
    std::vector<gdi::PrinterDescription> printers = gdi::EnumPrinters();
    ASSERT_FALSE(printers.empty());
    // The PDF printer comes last, after any queues a scheduler on the machine may offer, so the
    // test does not depend on how many there are.
    const gdi::PrinterDescription& pdf = printers.back();
    EXPECT_EQ(pdf.device, gdi::kPdfPrinterName);
    EXPECT_EQ(pdf.driver, gdi::kPdfDriver);
    EXPECT_EQ(pdf.defaults.dmPaperSize, DMPAPER_LETTER);
    EXPECT_EQ(pdf.defaults.dmSize, sizeof(DEVMODE));
    EXPECT_STREQ(pdf.defaults.dmDeviceName, gdi::kPdfPrinterName);
    // Counts the defaults without asking which printer it is, since a scheduler's queue may hold
    // that place; there must be exactly one.
    int defaults = 0;
    for (const auto& p : printers)
        defaults += p.isDefault;
    EXPECT_EQ(defaults, 1);
    EXPECT_TRUE(gdi::FindPrinter(gdi::kPdfPrinterName).has_value());
    EXPECT_FALSE(gdi::FindPrinter("no such printer").has_value());
}

TEST(PrinterHandles, DeviceNamesAndModeGoIntoFreshBlocksAndBack)
{
    gdi::PrinterDescription pdf = *gdi::FindPrinter(gdi::kPdfPrinterName);
    HGLOBAL names = gdi::NewDevNamesHandle(pdf);
    ASSERT_TRUE(names);
    gdi::DeviceNames read;
    ASSERT_TRUE(gdi::ReadDevNames(names, read));
    EXPECT_EQ(read.driver, gdi::kPdfDriver);
    EXPECT_EQ(read.device, gdi::kPdfPrinterName);
    EXPECT_EQ(read.port, "FILE:");
    EXPECT_EQ(read.isDefault, pdf.isDefault);
    // The names open the printer.
    HGLOBAL mode = gdi::NewDevModeHandle(PdfMode(150, true));
    auto* dm = static_cast<DEVMODE*>(GlobalLock(mode));
    ASSERT_TRUE(dm);
    EXPECT_EQ(dm->dmSize, sizeof(DEVMODE));
    // dm points into the global block, so the block stays locked until the context has been made
    // from it. The width of 1650 below is 11 inches at 150 dpi and shows that the landscape mode
    // arrived.
    HDC dc = CreateIC(read.driver.c_str(), read.device.c_str(), read.port.c_str(), dm);
    GlobalUnlock(mode);
    ASSERT_TRUE(dc);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1650);
    DeleteDC(dc);
    GlobalFree(mode);
    // A block whose strings run past its end is refused.
    auto* head = static_cast<DEVNAMES*>(GlobalLock(names));
    // The block's size as an offset points at the first byte behind it, the smallest offset that
    // is out of range, so the reader must check against the size before it looks for a string.
    head->wOutputOffset = static_cast<WORD>(GlobalSize(names));
    GlobalUnlock(names);
    EXPECT_FALSE(gdi::ReadDevNames(names, read));
    // Both blocks belong to the caller: reading the names frees nothing, even when it refuses
    // them.
    GlobalFree(names);
    EXPECT_FALSE(gdi::ReadDevNames(HGLOBAL(), read));
}

}  // namespace
