// Printing labels and envelopes in the program, as a person does it: File > Print on a label
// project shows the label print dialog with the copies of each label and the start label;
// Start Label picks the fifth label of the sheet by a click; the PDF printer then prints the
// design into every cell from there on, over as many sheets as it takes. An envelope prints
// where the printer takes envelopes in. The ink is looked for on the printed pages where the
// sheet's own grid (and the envelope's size on the paper) puts it.
#include "app/core/printerinfo.h"
#include "app/dialogs/envelopedialogs.h"
#include "app/dialogs/labeldialogs.h"
#include "controls/dialogs/saveprojectdialog.h"
#include "app/core/projecttypes.h"
#include "app/document/projectdocs.h"
#include "pageobjects/pageobjectlist.h"
#include "pageobjects/shapeobject.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "storage/labelsheetlayout.h"
#include "storage/styles.h"
#include "view/backgrounds/pagebackground.h"
#include "tests/app/support/program_fixture.h"
#include "tests/app/support/dialog_steps.h"
#include "tests/platform/gdi/print_support.h"
#include "view/types/sheetviews.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kDpi = 36;
constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255);
// A rendered pixel as ink or paper: the PDF reader may give black a shade above 0 and white
// one below 255.
COLORREF Ink(COLORREF c)
{
    const int lo = std::min({GetRValue(c), GetGValue(c), GetBValue(c)});
    const int hi = std::max({GetRValue(c), GetGValue(c), GetBValue(c)});
    return hi < 24 ? kBlack : lo > 231 ? kWhite : c;
}

class SheetPrintingTest : public ::testing::Test, public ProgramFixture {
protected:
    std::string Fixture(const std::string& name) const
    {
        return std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/" + name;
    }
    // A black box over the whole page of the active project: its design's ink.
    void FillThePage()
    {
        COrvDoc* doc = ActiveProject();
        ASSERT_TRUE(doc);
        RECT page{};
        doc->GetPageBounds(&page);
        auto* box = static_cast<CRectangleObject*>(doc->GetDatabase()->CreateObjectOfType(OBJECT_RECTANGLE, 0));
        ASSERT_TRUE(box);
        SetFillStyle(&box->m_shape.m_fill, static_cast<LONG>(0xFF000000), 0);
        box->SetRect(page.left, page.top, page.right, page.bottom);
        doc->GetCurrentObjectList()->AddTail(box);
    }
    // 16.16 inches to pixels of the rendered pages.
    static int Pixels(int64_t v) { return static_cast<int>((v * kDpi + 32768) / 65536); }
    // How far from x the row stays as dark (or as light) as it is at x; -1 to the page's edge.
    static int RunLength(const printtest::Picture& p, int x, int y)
    {
        auto dark = [&](int i) { return GetGValue(p.at(i, y)) < 128; };
        const bool start = dark(x);
        for (int i = x; i < p.width; ++i)
            if (dark(i) != start)
                return i - x;
        return -1;
    }
};

// A cell of the sheet from its grid alone: the origin, the pitches and the gap row.
RECT GridCell(const CLabelSheetLayout& l, int n)
{
    const int64_t column = n % l.m_columns, row = n / l.m_columns;
    const int64_t left = l.m_originX + column * l.m_pitchX;
    const int64_t top = l.m_originY + row * l.m_pitchY + (l.m_gapRow && row >= l.m_gapRow ? l.m_extraGap : 0);
    return RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(left + l.m_cellWidth),
                static_cast<LONG>(top + l.m_cellHeight)};
}

TEST_F(SheetPrintingTest, ASheetOfLabelsPrintsFromTheStartLabelOnAndRunsOntoTheNextSheet)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_LABELS);
    ASSERT_TRUE(ActiveProject());
    ASSERT_TRUE(dynamic_cast<CLabelView*>(ActiveView()));
    FillThePage();
    const CLabelSheetLayout sheet = *ActiveProject()->GetPaperInfo();
    const int cells = sheet.m_columns * sheet.m_rows;
    ASSERT_GT(cells, 5);

    std::string copies, startBefore, startAfter, caption;
    BOOL collateEnabled = TRUE;
    HWND startDialog{};
    std::vector<ModalDialogHook> steps{
        [&](HWND h) {
            caption = Text(h);
            copies = ItemText(h, CLabelPrintDialog::kCopies);
            startBefore = ItemText(h, CLabelPrintDialog::kStartText);
            collateEnabled = ::IsWindowEnabled(::GetDlgItem(h, CLabelPrintDialog::kCollate));
            TestDriver::Screenshot(h, dir.Picture("label_print.png"));
            ClickItem(h, CLabelPrintDialog::kStartButton);
        },
        [&](HWND h) {
            startDialog = h;
            HWND item = ::GetDlgItem(h, CStartLabelDialog::IDC_PREVIEW);
            auto* preview = dynamic_cast<CLabelPreview*>(CWnd::FromHandlePermanent(item));
            ASSERT_TRUE(preview);
            const RECT fifth = preview->CellRect(4);
            driver.Click(TestDriver::At(item, (fifth.left + fifth.right) / 2, (fifth.top + fifth.bottom) / 2));
            // The sheet as it shows once the click and its painting are done.
            driver.Then([this, h] {
                driver.Then([this, h] {
                    ::UpdateWindow(h);
                    TestDriver::Screenshot(h, dir.Picture("start_label.png"));
                    driver.Key(VK_RETURN);
                });
            });
        },
        [&](HWND h) {
            startAfter = ItemText(h, CLabelPrintDialog::kStartText);
            driver.Key(VK_RETURN);
        }};
    orvtest::ScriptDialogsInTurn(std::move(steps));
    driver.KeyWith(VK_CONTROL, 'P');
    Idle();
    SetModalDialogHook(nullptr);

    EXPECT_EQ(caption, "Print Labels");
    EXPECT_EQ(copies, std::to_string(cells)) << "one sheet of one label unless asked otherwise";
    EXPECT_EQ(startBefore, "1");
    EXPECT_FALSE(collateEnabled) << "nothing to collate without merge records";
    EXPECT_TRUE(startDialog);
    EXPECT_EQ(startAfter, "5");
    const std::vector<std::string> files = Printed();
    ASSERT_EQ(files.size(), 1u);
    // The cells from the fifth on take the first sheet; the four left over go on a second.
    ASSERT_EQ(printtest::PdfPages(files[0]), 2);
    for (int page = 1; page <= 2; ++page) {
        const printtest::Picture p = printtest::RenderPdf(files[0], page, kDpi, dir.File("page"));
        ASSERT_GT(p.width, 0);
        EXPECT_NEAR(p.width, Pixels(sheet.m_sheetWidth), 1);
        for (int n = 0; n < cells; ++n) {
            const RECT c = GridCell(sheet, n);
            const bool inked = page == 1 ? n >= 4 : n < 4;
            EXPECT_EQ(Ink(p.at(Pixels((c.left + c.right) / 2), Pixels((c.top + c.bottom) / 2))), inked ? kBlack : kWhite)
                << "sheet " << page << " cell " << n + 1;
        }
    }
    // The fifth label's ink begins at its cell's printable edge and spans its printable width.
    const printtest::Picture first = printtest::RenderPdf(files[0], 1, kDpi, dir.File("first"));
    ASSERT_GT(first.width, 0);
    const RECT fifth = GridCell(sheet, 4);
    const int y = Pixels((fifth.top + fifth.bottom) / 2);
    const int from = Pixels(fifth.left - 65536 / 8);
    ASSERT_EQ(Ink(first.at(from, y)), kWhite);
    const int white = RunLength(first, from, y);
    EXPECT_NEAR(from + white, Pixels(fifth.left + sheet.m_effective[0]), 1);
    EXPECT_NEAR(RunLength(first, from + white, y),
                Pixels(sheet.m_cellWidth - sheet.m_effective[0] - sheet.m_effective[2]), 1);
    orvtest::ExpectPngMatchesFixture(dir.Picture("label_print.png"), Fixture("label_print.png"));
    orvtest::ExpectPngMatchesFixture(dir.Picture("start_label.png"), Fixture("start_label.png"));
}

// Where ink of a colour lies on a rendered page.
struct InkBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
    double sumX = 0, sumY = 0;
    // The ink's centre of mass (steadier than its box's for a turned edge's partial pixels).
    double CentreX() const { return sumX / std::max(1, count) + 0.5; }
    double CentreY() const { return sumY / std::max(1, count) + 0.5; }
};

template <class Is>
InkBox FindInk(const printtest::Picture& p, Is is)
{
    InkBox b;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (is(p.at(x, y))) {
                b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
                b.sumX += x, b.sumY += y;
                ++b.count;
            }
    return b;
}

// An envelope of each size, fed where the position dialog puts it: chosen with File >
// Envelope Size, the feed's picture clicked in the position dialog, then printed. Its ink lies
// in the envelope's place on the landscape page, worked out from the envelope's size alone.
struct FeedCase {
    const char* name;
    const char* envelope;
    int sizeLine;  // in the envelope size list
    int picture;   // of the position dialog
    int across;    // 0 left, 1 centre, 2 right
};
void PrintTo(const FeedCase& c, std::ostream* os) { *os << c.name; }

class EnvelopeFeedTest : public SheetPrintingTest, public ::testing::WithParamInterface<FeedCase> {};

TEST_P(EnvelopeFeedTest, TheEnvelopePrintsWhereThePositionDialogPutsIt)
{
    const FeedCase& c = GetParam();
    ASSERT_TRUE(Start());
    NewProject(PROJECT_ENVELOPE);
    ASSERT_TRUE(ActiveProject());
    ScriptModalDialogs({[&](HWND h) {
        ::SetFocus(::GetDlgItem(h, CEnvelopeSizeDialog::IDC_LIST));
        driver.Key(VK_HOME);
        for (int i = 0; i < c.sizeLine; ++i)
            driver.Key(VK_DOWN);
        driver.Key(VK_RETURN);
    }});
    driver.KeyWith(VK_MENU, 'F');
    driver.Then([this] { driver.Key('Z'); });
    Idle();
    SetModalDialogHook(nullptr);
    ASSERT_STREQ(static_cast<LPCSTR>(ActiveProject()->GetDirectory()->GetLabelSheetLayout()->m_name), c.envelope);
    FillThePage();
    const CLabelSheetLayout envelope = *ActiveProject()->GetPaperInfo();
    std::vector<ModalDialogHook> steps{
        [&](HWND h) { ClickItem(h, CEnvelopePrintDialog::kPositionButton); },
        [&](HWND h) {
            ClickItem(h, c.picture);
            driver.Then([this] { driver.Key(VK_RETURN); });
        },
        [&](HWND) { driver.Key(VK_RETURN); }};
    orvtest::ScriptDialogsInTurn(std::move(steps));
    driver.KeyWith(VK_CONTROL, 'P');
    Idle();
    SetModalDialogHook(nullptr);
    const CPrinterInfo* printer = app->GetPrinterInfo(0);
    ASSERT_TRUE(printer);
    ASSERT_EQ((printer->m_envelopePosition >> 1) & 3, c.across) << "the position dialog's choice";
    const std::vector<std::string> files = Printed();
    ASSERT_EQ(files.size(), 1u);
    const printtest::Picture p = printtest::RenderPdf(files[0], 1, kDpi, dir.File("envelope"));
    ASSERT_GT(p.width, p.height) << "a landscape page";
    const InkBox ink = FindInk(p, [](COLORREF k) { return Ink(k) == kBlack; });
    ASSERT_GT(ink.count, 0) << "nothing printed";
    // Its length along the page from the far end of the path, its width across from the side
    // the position names (the printer's face-down feed keeps left on the page's top).
    const int length = Pixels(envelope.m_sheetHeight), width = Pixels(envelope.m_sheetWidth);
    const BOOL mirrored = !(printer->m_envelopePosition & 0x10) != (printer->m_useReverseLandscape != 0);
    const int side = c.across == 1 ? 1 : (c.across == 0) != (mirrored != 0) ? 0 : 2;
    const int boxLeft = p.width - length;
    const int boxTop = side == 0 ? 0 : side == 1 ? (p.height - width) / 2 : p.height - width;
    EXPECT_GE(ink.left, boxLeft - 1);
    EXPECT_LE(ink.right, boxLeft + length + 1);
    EXPECT_GE(ink.top, boxTop - 1);
    EXPECT_LE(ink.bottom, boxTop + width + 1);
    EXPECT_NEAR((ink.left + ink.right) / 2, boxLeft + length / 2, 2);
    EXPECT_NEAR((ink.top + ink.bottom) / 2, boxTop + width / 2, 2);
}

INSTANTIATE_TEST_SUITE_P(Sizes, EnvelopeFeedTest,
                         ::testing::Values(FeedCase{"business_centre", "Business envelope (#10)", 0, 432, 1},
                                           FeedCase{"personal_left", "Personal envelope (#6 3/4)", 2, 417, 0},
                                           FeedCase{"square_right", "Square envelope", 7, 418, 2},
                                           FeedCase{"dl_left", "DL envelope", 9, 417, 0},
                                           FeedCase{"c6_right", "C6 envelope", 11, 418, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sheet of business cards from one design: every card of the sheet printed, each where the
// sheet's grid puts it, its ink starting at its cell's printable corner.
TEST_F(SheetPrintingTest, ASheetOfBusinessCardsPutsTheDesignInEveryCell)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_BUSINESS_CARDS);
    ASSERT_TRUE(dynamic_cast<CBizCardView*>(ActiveView()));
    FillThePage();
    const CLabelSheetLayout sheet = *ActiveProject()->GetPaperInfo();
    const int cells = sheet.m_columns * sheet.m_rows;
    ASSERT_GT(cells, 1);
    std::string caption;
    ScriptModalDialogs({[&](HWND h) {
        caption = Text(h);
        driver.Key(VK_RETURN);
    }});
    driver.KeyWith(VK_CONTROL, 'P');
    Idle();
    SetModalDialogHook(nullptr);
    EXPECT_EQ(caption, "Print Business Cards");
    const std::vector<std::string> files = Printed();
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(printtest::PdfPages(files[0]), 1) << "one sheet of one card";
    const printtest::Picture p = printtest::RenderPdf(files[0], 1, kDpi, dir.File("cards"));
    ASSERT_GT(p.width, 0);
    // Each card's printable part is inked to its corners; the cards may abut, so the ink of
    // the whole sheet is the union of the cards' printable parts, from the first card's
    // printable corner to the last one's.
    RECT all{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int n = 0; n < cells; ++n) {
        const RECT c = GridCell(sheet, n);
        const RECT in{c.left + sheet.m_effective[0], c.top + sheet.m_effective[1], c.right - sheet.m_effective[2],
                      c.bottom - sheet.m_effective[3]};
        all = RECT{std::min(all.left, in.left), std::min(all.top, in.top), std::max(all.right, in.right),
                   std::max(all.bottom, in.bottom)};
        EXPECT_EQ(Ink(p.at(Pixels((in.left + in.right) / 2), Pixels((in.top + in.bottom) / 2))), kBlack) << "card " << n + 1;
        for (const POINT corner : {POINT{Pixels(in.left) + 1, Pixels(in.top) + 1}, POINT{Pixels(in.right) - 2, Pixels(in.top) + 1},
                                   POINT{Pixels(in.left) + 1, Pixels(in.bottom) - 2},
                                   POINT{Pixels(in.right) - 2, Pixels(in.bottom) - 2}})
            EXPECT_EQ(Ink(p.at(corner.x, corner.y)), kBlack) << "card " << n + 1 << " at " << corner.x << "," << corner.y;
    }
    const InkBox ink = FindInk(p, [](COLORREF c) { return Ink(c) == kBlack; });
    EXPECT_NEAR(ink.left, Pixels(all.left), 1);
    EXPECT_NEAR(ink.top, Pixels(all.top), 1);
    EXPECT_NEAR(ink.right + 1, Pixels(all.right), 1);
    EXPECT_NEAR(ink.bottom + 1, Pixels(all.bottom), 1);
}

// A hundred copies are refused with the range, and the dialog stays open; Cancel prints nothing.
TEST_F(SheetPrintingTest, CopiesOfEachLabelAreHeldFromOneToNinetyNine)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_BUSINESS_CARDS);
    ASSERT_TRUE(dynamic_cast<CBizCardView*>(ActiveView()));
    std::vector<std::string> said;
    SetMessageBoxAnswerer([&](const MessageBoxRequest& r) {
        said.push_back(r.text);
        return IDOK;
    });
    std::string caption;
    bool stillOpen = false;
    ScriptModalDialogs({[&](HWND h) {
        caption = Text(h);
        Type(h, CLabelPrintDialog::kCopies, "100");
        driver.Key(VK_RETURN);
        driver.Then([&, h] {
            stillOpen = ::IsWindow(h) && ::IsWindowVisible(h);
            driver.Key(VK_ESCAPE);
        });
    }});
    driver.KeyWith(VK_CONTROL, 'P');
    Idle();
    SetModalDialogHook(nullptr);
    SetMessageBoxAnswerer(nullptr);
    EXPECT_EQ(caption, "Print Business Cards");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("99"), std::string::npos) << said[0];
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(Printed().empty());
}

// An envelope fed short side first at its side of the paper path prints on a landscape page,
// the envelope lying along the page where that side of the path is.
TEST_F(SheetPrintingTest, AnEnvelopePrintsWhereThePrinterTakesItIn)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_ENVELOPE);
    ASSERT_TRUE(ActiveProject());
    ASSERT_TRUE(dynamic_cast<CEnvelopeView*>(ActiveView()));
    FillThePage();
    const CLabelSheetLayout envelope = *ActiveProject()->GetPaperInfo();
    const CPrinterInfo* printer = app->GetPrinterInfo(0);
    ASSERT_TRUE(printer);
    ASSERT_EQ(printer->m_envelopePosition & 1, 0) << "fed short side first";
    std::string caption, feed;
    ScriptModalDialogs({[&](HWND h) {
        caption = Text(h);
        feed = ItemText(h, CEnvelopePrintDialog::kPosition);
        TestDriver::Screenshot(h, dir.Picture("envelope_print.png"));
        driver.Key(VK_RETURN);
    }});
    driver.KeyWith(VK_CONTROL, 'P');
    Idle();
    SetModalDialogHook(nullptr);
    EXPECT_EQ(caption, "Print Envelope");
    EXPECT_NE(feed.find("short side first"), std::string::npos) << feed;
    const std::vector<std::string> files = Printed();
    ASSERT_EQ(files.size(), 1u);
    const printtest::Picture p = printtest::RenderPdf(files[0], 1, kDpi, dir.File("envelope"));
    ASSERT_GT(p.width, p.height) << "a landscape page";
    // The ink's box on the page.
    int left = p.width, top = p.height, right = -1, bottom = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (Ink(p.at(x, y)) == kBlack)
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    ASSERT_GE(right, 0) << "nothing printed";
    // The envelope's box: its length along the page from the far end of the path (the page is
    // turned a quarter), its width across from the side the position names.
    const int length = Pixels(envelope.m_sheetHeight), width = Pixels(envelope.m_sheetWidth);
    const int across = (printer->m_envelopePosition >> 1) & 3;
    const BOOL mirrored = !(printer->m_envelopePosition & 0x10) != (printer->m_useReverseLandscape != 0);
    int side = across == 1 ? 1 : (across == 0) != (mirrored != 0) ? 0 : 2;
    const int boxLeft = p.width - length;
    const int boxTop = side == 0 ? 0 : side == 1 ? (p.height - width) / 2 : p.height - width;
    EXPECT_GE(left, boxLeft - 1);
    EXPECT_LE(right, boxLeft + length + 1);
    EXPECT_GE(top, boxTop - 1);
    EXPECT_LE(bottom, boxTop + width + 1);
    // The ink sits in the middle of its envelope.
    EXPECT_NEAR((left + right) / 2, boxLeft + length / 2, 2);
    EXPECT_NEAR((top + bottom) / 2, boxTop + width / 2, 2);
    orvtest::ExpectPngMatchesFixture(dir.Picture("envelope_print.png"), Fixture("envelope_print.png"));
}

// A printer that turns its landscape pages upside down ("Landscape pages upside down" in the
// position dialog) gets the envelope turned halfway round within its place on the paper: each
// object lands where the envelope's centre mirrors it, a turned one too. The project itself is
// left as it was.
TEST_F(SheetPrintingTest, AnEnvelopeForAPrinterThatTurnsPagesUpsideDownPrintsTurnedHalfwayRound)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_ENVELOPE);
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc);
    const CLabelSheetLayout envelope = *doc->GetPaperInfo();
    const CPrinterInfo* printer = app->GetPrinterInfo(0);
    ASSERT_TRUE(printer);
    ASSERT_EQ(printer->m_envelopePosition & 7, 2) << "fed short side first in the middle of the path";
    ASSERT_FALSE(printer->m_useReverseLandscape);
    // A black box in one corner of the envelope and a red one (magenta and yellow ink), turned by
    // 30 degrees, in another.
    RECT page{};
    doc->GetPageBounds(&page);
    const LONG pw = page.right - page.left, ph = page.bottom - page.top;
    auto* black = static_cast<CRectangleObject*>(doc->GetDatabase()->CreateObjectOfType(OBJECT_RECTANGLE, 0));
    auto* red = static_cast<CRectangleObject*>(doc->GetDatabase()->CreateObjectOfType(OBJECT_RECTANGLE, 0));
    ASSERT_TRUE(black && red);
    SetFillStyle(&black->m_shape.m_fill, static_cast<LONG>(0xFF000000), 0);
    SetFillStyle(&red->m_shape.m_fill, static_cast<LONG>(0x0000FFFF), 0);
    black->SetRect(page.left + pw / 10, page.top + ph / 10, page.left + pw * 3 / 10, page.top + ph / 5);
    red->SetRect(page.left + pw * 6 / 10, page.top + ph * 6 / 10, page.left + pw * 8 / 10, page.top + ph * 7 / 10);
    red->m_common.m_angle = std::numbers::pi / 6;
    red->RecomputeBounds();
    doc->GetCurrentObjectList()->AddTail(black);
    doc->GetCurrentObjectList()->AddTail(red);
    const RECT blackRect = black->GetRect(), redRect = red->GetRect();

    const auto print = [&](bool upsideDown) {
        std::vector<ModalDialogHook> steps;
        if (upsideDown) {
            steps.push_back([&](HWND h) { ClickItem(h, CEnvelopePrintDialog::kPositionButton); });
            steps.push_back([&](HWND h) {
                ClickItem(h, CEnvelopePositionDialog::IDC_REVERSE);
                driver.Then([this] { driver.Key(VK_RETURN); });
            });
        }
        steps.push_back([&](HWND) { driver.Key(VK_RETURN); });
        orvtest::ScriptDialogsInTurn(std::move(steps));
        driver.KeyWith(VK_CONTROL, 'P');
        Idle();
        SetModalDialogHook(nullptr);
    };
    print(false);
    std::vector<std::string> files = Printed();
    ASSERT_EQ(files.size(), 1u);
    const std::string first = files[0];
    print(true);
    EXPECT_TRUE(app->GetPrinterInfo(0)->m_useReverseLandscape);
    files = Printed();
    ASSERT_EQ(files.size(), 2u);
    const std::string second = files[0] == first ? files[1] : files[0];

    const printtest::Picture before = printtest::RenderPdf(first, 1, kDpi, dir.File("before"));
    const printtest::Picture after = printtest::RenderPdf(second, 1, kDpi, dir.File("after"));
    ASSERT_GT(after.width, after.height) << "a landscape page";
    ASSERT_EQ(after.width, before.width);
    const auto isBlack = [](COLORREF c) { return Ink(c) == kBlack; };
    const auto isRed = [](COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) < 80 && GetBValue(c) < 80; };
    const InkBox blackBefore = FindInk(before, isBlack), blackAfter = FindInk(after, isBlack);
    const InkBox redBefore = FindInk(before, isRed), redAfter = FindInk(after, isRed);
    ASSERT_GT(blackBefore.count, 0);
    ASSERT_GT(redBefore.count, 0);
    ASSERT_GT(blackAfter.count, 0) << "nothing printed upside down";
    ASSERT_GT(redAfter.count, 0);
    // The envelope's place on the page, worked out from its size alone: its length from the far
    // end of the path, its width in the middle across.
    const int length = Pixels(envelope.m_sheetHeight), width = Pixels(envelope.m_sheetWidth);
    const double centreX = after.width - length / 2.0, centreY = after.height / 2.0;
    for (const auto& [name, was, is] : {std::tuple{"black", blackBefore, blackAfter}, std::tuple{"red", redBefore, redAfter}}) {
        EXPECT_NEAR(is.CentreX(), 2 * centreX - was.CentreX(), 1) << name;
        EXPECT_NEAR(is.CentreY(), 2 * centreY - was.CentreY(), 1) << name;
        // A turned box's sharp corners fill their pixels more or less where they fall.
        EXPECT_NEAR(is.right - is.left, was.right - was.left, 4) << name << " keeps its size";
        EXPECT_NEAR(is.bottom - is.top, was.bottom - was.top, 4) << name;
        EXPECT_NEAR(is.count, was.count, was.count / 10 + 2) << name;
        EXPECT_GE(is.left, after.width - length - 1) << name << " stays on the envelope";
        EXPECT_LE(is.top + 0.0, centreY + width / 2.0 + 1) << name;
    }
    // The black box lay off the envelope's middle, so that turning moved it.
    EXPECT_GT(std::abs(blackAfter.CentreX() - blackBefore.CentreX()), 10);
    EXPECT_GT(std::abs(blackAfter.CentreY() - blackBefore.CentreY()), 10);
    // The project is left as it was.
    EXPECT_EQ(black->GetRect().left, blackRect.left);
    EXPECT_EQ(black->GetRect().top, blackRect.top);
    EXPECT_EQ(red->GetRect().left, redRect.left);
    EXPECT_EQ(red->GetRect().bottom, redRect.bottom);
    EXPECT_DOUBLE_EQ(red->m_common.m_angle, std::numbers::pi / 6);
    EXPECT_FALSE(black->IsFlippedH() || black->IsFlippedV() || red->IsFlippedH() || red->IsFlippedV());
    // The page for people to look at.
    const std::string shot = dir.Picture("envelope_upside_down");
    int status = -1;
    printtest::RunCommand("pdftoppm -r " + std::to_string(kDpi) + " -png -singlefile '" + second + "' '" + shot + "'",
                          &status);
    ASSERT_EQ(status, 0);
    orvtest::ExpectPngMatchesFixture(shot + ".png", Fixture("envelope_upside_down.png"));
}

// Position in the envelope print dialog opens the position dialog on the printer's feed; a
// click on the short-side-first picture at the right and the other end first go into both
// printers' settings and their file, the print dialog shows the new feed, and the envelope's
// page turns with it.
TEST_F(SheetPrintingTest, ThePositionDialogSetsHowThePrinterTakesEnvelopesIn)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_ENVELOPE);
    ASSERT_TRUE(ActiveProject());
    const WORD before = WORD(app->GetPrinterInfo(0)->m_envelopePosition);
    ASSERT_EQ(before, app->GetPrinterInfo(0)->m_defaultEnvelopePosition);
    ASSERT_EQ(ActiveProject()->GetPrinterIndex(), 1) << "fed short side first: a landscape page";
    int selectedBefore = -1;
    bool faceDown = false, defaultEnabledBefore = true, defaultEnabledAfter = false;
    std::string feedAfter;
    std::vector<ModalDialogHook> steps{
        [&](HWND h) {
            TestDriver::Screenshot(h, dir.Picture("envelope_print_picture.png"));
            ClickItem(h, CEnvelopePrintDialog::kPositionButton);
        },
        [&](HWND h) {
            for (int id : CEnvelopePositionDialog::kPictures)
                if (CEnvelopePreview* p = GetEnvelopePreview(CWnd::FromHandle(h), id); p && p->m_highlight)
                    selectedBefore = id;
            faceDown = ::IsDlgButtonChecked(h, CEnvelopePositionDialog::IDC_FACE_DOWN) == BST_CHECKED;
            defaultEnabledBefore = ::IsWindowEnabled(::GetDlgItem(h, CEnvelopePositionDialog::IDC_DEFAULT));
            ClickItem(h, 424);
            ClickItem(h, CEnvelopePositionDialog::IDC_OTHER_END);
            driver.Then([this, h, &defaultEnabledAfter] {
                driver.Then([this, h, &defaultEnabledAfter] {
                    defaultEnabledAfter = ::IsWindowEnabled(::GetDlgItem(h, CEnvelopePositionDialog::IDC_DEFAULT));
                    ::UpdateWindow(h);
                    TestDriver::Screenshot(h, dir.Picture("envelope_position.png"));
                    driver.Key(VK_RETURN);
                });
            });
        },
        [&](HWND h) {
            feedAfter = ItemText(h, CEnvelopePrintDialog::kPosition);
            driver.Key(VK_ESCAPE);
        }};
    orvtest::ScriptDialogsInTurn(std::move(steps));
    driver.KeyWith(VK_CONTROL, 'P');
    Idle();
    SetModalDialogHook(nullptr);

    // The printer's own feed: short side first in the middle, face down.
    EXPECT_EQ(selectedBefore, 432);
    EXPECT_TRUE(faceDown);
    EXPECT_FALSE(defaultEnabledBefore) << "the printer's feed is its default";
    EXPECT_TRUE(defaultEnabledAfter);
    // Turned, long side first (bit 0), at the right (4), face down (0x10), the other end first (0x20).
    const WORD chosen = WORD(0x20 | 0x10 | 4 | 1);
    EXPECT_EQ(app->GetPrinterInfo(0)->m_envelopePosition, chosen);
    EXPECT_EQ(app->GetPrinterInfo(1)->m_envelopePosition, chosen);
    EXPECT_EQ(feedAfter, "The envelope goes in long side first at the right of the paper path.");
    EXPECT_EQ(ActiveProject()->GetPrinterIndex(), 0) << "fed turned, long side first: a portrait page";
    EXPECT_TRUE(Printed().empty()) << "Cancel in the print dialog prints nothing";
    std::string settings;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
        if (entry.path().filename() == "ORVPRINT.INI") {
            std::ifstream in(entry.path());
            settings.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    EXPECT_NE(settings.find("EnvelopePosition=" + std::to_string(chosen)), std::string::npos) << settings;
    orvtest::ExpectPngMatchesFixture(dir.Picture("envelope_print_picture.png"), Fixture("envelope_print.png"));
    orvtest::ExpectPngMatchesFixture(dir.Picture("envelope_position.png"), Fixture("envelope_position.png"));
}

struct PictureCase {
    const char* name;
    WORD flags;
    int index;
    UINT normal, tractor;
};
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class EnvelopePictureTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(EnvelopePictureTest, EachFeedHasItsPictureInBothSets)
{
    const PictureCase& c = GetParam();
    EXPECT_EQ(CEnvelopePreview::PictureIndex(c.flags), c.index);
    EXPECT_EQ(CEnvelopePreview::PictureId(c.flags, FALSE), c.normal);
    EXPECT_EQ(CEnvelopePreview::PictureId(c.flags, TRUE), c.tractor);
}

INSTANTIATE_TEST_SUITE_P(
    Feeds, EnvelopePictureTest,
    ::testing::Values(PictureCase{"long_side_left_face_down", 0x10, 0, 180, 204},
                      PictureCase{"long_side_left_face_up", 0x00, 6, 188, 211},
                      PictureCase{"turned_centre_face_down", 0x13, 13, 192, 217},
                      PictureCase{"turned_right_face_up_other_end", 0x25, 23, 202, 225},
                      PictureCase{"long_side_right_face_down_other_end", 0x34, 5, 182, 207}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A round label shows round: the view draws the label in its own shape on the workspace, white
// inside the circle and the workspace's grey at the corners of the square around it.
TEST_F(SheetPrintingTest, ARoundLabelShowsInItsOwnShape)
{
    ASSERT_TRUE(Start());
    ScriptModalDialogs({[this](HWND) {
                            driver.Key(VK_HOME);
                            for (int i = 0; i < PickerLine(PROJECT_LABELS); ++i)
                                driver.Key(VK_DOWN);
                            driver.Key(VK_RETURN);
                        },
                        [this](HWND h) {
                            HWND list = ::GetDlgItem(h, CLabelTypeDialog::IDC_LIST);
                            const LRESULT round = ::SendMessage(list, LB_FINDSTRING, WPARAM(-1),
                                                                reinterpret_cast<LPARAM>("Round labels"));
                            ASSERT_GE(round, 0);
                            ::SetFocus(list);
                            driver.Key(VK_HOME);
                            for (LRESULT i = 0; i < round; ++i)
                                driver.Key(VK_DOWN);
                            driver.Key(VK_RETURN);
                        },
                        [this](HWND) { driver.Key(VK_ESCAPE); }});
    driver.KeyWith(VK_CONTROL, 'N');
    Idle();
    SetModalDialogHook(nullptr);
    COrvView* view = ActiveView();
    ASSERT_TRUE(dynamic_cast<CLabelView*>(view));
    ASSERT_EQ(ActiveProject()->GetPaperInfo()->m_shape, 2) << "a round label";
    ::UpdateWindow(view->GetSafeHwnd());
    ExpectLooks("round_label.png");

    // The white of the label along the view's middle row and column: a circle's box.
    HDC dc = ::GetDC(view->GetSafeHwnd());
    RECT client{};
    ::GetClientRect(view->GetSafeHwnd(), &client);
    const auto white = [&](int x, int y) { return ::GetPixel(dc, x, y) == RGB(255, 255, 255); };
    // The longest white run along a line of n pixels: its first and last pixel.
    const auto longest = [](int n, const auto& isWhite, int& first, int& last) {
        first = last = -1;
        for (int i = 0, run = 0, best = 0; i <= n; ++i) {
            if (i < n && isWhite(i)) {
                ++run;
                continue;
            }
            if (run > best)
                best = run, first = i - run, last = i - 1;
            run = 0;
        }
    };
    // The label's middle: the longest white run of the middle row, then of its column.
    int left, right, top, bottom;
    longest(client.right, [&](int x) { return white(x, client.bottom / 2); }, left, right);
    ASSERT_GT(right - left, 40);
    const int midX = (left + right) / 2;
    longest(client.bottom, [&](int y) { return white(midX, y); }, top, bottom);
    EXPECT_NEAR(bottom - top, right - left, 3) << "as tall as it is wide";
    const int inset = (right - left) / 10;
    EXPECT_TRUE(white(midX, (top + bottom) / 2));
    EXPECT_FALSE(white(left + inset, top + inset)) << "the square's corners are not the label's";
    EXPECT_FALSE(white(right - inset, bottom - inset));
    ::ReleaseDC(view->GetSafeHwnd(), dc);
}

// The label in the view, from the page and the label's insets, in the view's pixels.
RECT LabelOnScreen(COrvView* view)
{
    COrvDoc* doc = view->GetProjectDocument();
    RECT page{};
    doc->GetPageBounds(&page);
    const LONG* in = doc->GetPaperInfo()->m_effectiveUnits;
    const CRenderContext& rc = view->GetRenderContext();
    return RECT{rc.DocToDeviceX(page.left - in[0]), rc.DocToDeviceY(page.top - in[1]),
                rc.DocToDeviceX(page.right + in[2]), rc.DocToDeviceY(page.bottom + in[3])};
}

// A rounded label's outline is its own all the way round: no square corner of the page's
// outline sticks out past the rounded ones.
TEST_F(SheetPrintingTest, ARoundedLabelShowsNoSquareCorners)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_LABELS);
    COrvView* view = ActiveView();
    ASSERT_TRUE(dynamic_cast<CLabelView*>(view));
    const CLabelSheetLayout& layout = *ActiveProject()->GetPaperInfo();
    ASSERT_EQ(layout.m_shape, CLabelSheetLayout::RoundedRectangle);
    ASSERT_GT(layout.m_cornerRadius, 0);
    Idle();
    ::UpdateWindow(view->GetSafeHwnd());
    const RECT r = LabelOnScreen(view);
    HDC dc = ::GetDC(view->GetSafeHwnd());
    const COLORREF workspace = CPageBackground::kWorkspace & 0xFFFFFF;
    // The corners' own pixels and their neighbours along the edges lie outside the arcs.
    const POINT corners[4] = {{r.left, r.top}, {r.right - 1, r.top}, {r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}};
    for (int i = 0; i < 4; ++i) {
        const POINT c = corners[i];
        const int dx = i % 2 ? -1 : 1, dy = i < 2 ? 1 : -1;
        for (const POINT p : {c, POINT{c.x + dx, c.y}, POINT{c.x, c.y + dy}, POINT{c.x + 2 * dx, c.y}})
            EXPECT_EQ(::GetPixel(dc, p.x, p.y), workspace) << "corner " << i << " at " << p.x << "," << p.y;
    }
    // The straight edges between the corners are the label's black outline.
    const int midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
    EXPECT_EQ(::GetPixel(dc, midX, r.top), RGB(0, 0, 0));
    EXPECT_EQ(::GetPixel(dc, r.left, midY), RGB(0, 0, 0));
    EXPECT_EQ(::GetPixel(dc, midX, r.bottom - 1), RGB(0, 0, 0));
    EXPECT_EQ(::GetPixel(dc, r.right - 1, midY), RGB(0, 0, 0));
    ::ReleaseDC(view->GetSafeHwnd(), dc);
    ExpectLooks("rounded_label.png");
}

// The text of a label stays drawn behind the print dialog after a save: the view repaints
// what the dialogs uncover with the frame's text in it.
TEST_F(SheetPrintingTest, ALabelsTextShowsBehindThePrintDialogAfterASave)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_LABELS);
    COrvView* view = ActiveView();
    ASSERT_TRUE(dynamic_cast<CLabelView*>(view));
    const RECT label = LabelOnScreen(view);
    // A frame over the label's right half, beyond where the print dialog lies.
    const POINT from{(label.left + label.right) / 2 + 20, label.top + 20}, to{label.right - 20, label.bottom - 20};
    ASSERT_TRUE(DrawTextFrame(view, from, to));
    TypeText(view, "Ada\nLovelace");
    driver.Click(TestDriver::At(view->GetSafeHwnd(), label.left + 10, label.bottom + 15));
    Idle();
    const RECT text{from.x + 2, from.y + 2, to.x - 2, to.y - 2};
    const auto dark = [&] {
        HDC dc = ::GetDC(view->GetSafeHwnd());
        int n = 0;
        for (int y = text.top; y < text.bottom; ++y)
            for (int x = text.left; x < text.right; ++x)
                n += GetGValue(::GetPixel(dc, x, y)) < 100;
        ::ReleaseDC(view->GetSafeHwnd(), dc);
        return n;
    };
    ::UpdateWindow(view->GetSafeHwnd());
    const int typed = dark();
    ASSERT_GT(typed, 40) << "the typed text shows";
    ScriptModalDialogs({[this](HWND h) { Type(h, CSaveProjectDialog::IDC_FILE_NAME, "ADDRESS"); },
                        [this](HWND) { driver.Key(VK_RETURN); }});
    driver.KeyWith(VK_CONTROL, 'S');
    Idle();
    SetModalDialogHook(nullptr);
    int behind = -1;
    RECT dialog{};
    ScriptModalDialogs({[&](HWND h) {
        ::GetWindowRect(h, &dialog);
        ::UpdateWindow(view->GetSafeHwnd());
        behind = dark();
        TestDriver::Screenshot(dir.Picture("label_behind_print.png"));
        driver.Key(VK_ESCAPE);
    }});
    driver.KeyWith(VK_CONTROL, 'P');
    Idle();
    SetModalDialogHook(nullptr);
    POINT corner{text.left, text.top};
    ::ClientToScreen(view->GetSafeHwnd(), &corner);
    ASSERT_GE(corner.x, dialog.right) << "the text lies beside the dialog";
    EXPECT_NEAR(behind, typed, typed / 10) << "the text behind the print dialog";
    ::UpdateWindow(view->GetSafeHwnd());
    EXPECT_NEAR(dark(), typed, typed / 10) << "the text once the dialog is gone";
}

}  // namespace
