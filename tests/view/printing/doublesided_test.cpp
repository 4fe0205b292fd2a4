// Both sides of the paper through the PDF printer: the fronts are one printed document and the
// backs a second one, each page read back with pdftoppm and recognised by comparing it with the
// project's pages drawn through the printing context; the instruction page (text and arrow),
// the feed page (blank, or a speck) and their places follow the printer's double-sided type.
#include "tests/view/printing/print_fixture.h"

#include "app/core/printerinfo.h"
#include "app/core/projecttypes.h"
#include "app/document/documentcontext.h"
#include "platform/user/dialog.h"
#include "platform/user/messagebox.h"
#include "tests/support/scoped_environment.h"

#include <filesystem>
#include <ostream>
#include <sstream>

namespace {

constexpr int kDpi = 75;

struct SideCase {
    const char* name;
    int pages;
    WORD type;
    int instructions;
    // What the two documents hold, sheet by sheet: a page number, 'I' the instruction page,
    // 'F' the feed page.
    const char* fronts;
    const char* backs;
};
void PrintTo(const SideCase& c, std::ostream* os) { *os << c.name; }

class DoubleSided : public PrintTest, public ::testing::WithParamInterface<SideCase> {
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        env.Set("XDG_DOCUMENTS_DIR", dir.File(""));
        for (int i = 0; i < 2; ++i) {
            printers[i].m_index = static_cast<int16_t>(i);
            GetDocumentContext().printerInfo[i] = &printers[i];
        }
    }
    void TearDown() override
    {
        SetModalDialogHook(nullptr);
        GetDocumentContext().printerInfo[0] = GetDocumentContext().printerInfo[1] = nullptr;
        PrintTest::TearDown();
    }

    std::unique_ptr<COrvDoc> MakeDocument(int pages)
    {
        std::unique_ptr<COrvDoc> doc = NewDocument(PROJECT_NEWSLETTER, 0);
        if (!doc)
            return doc;
        while (doc->GetPageCount() < pages)
            doc->InsertPage(-1);
        while (doc->GetPageCount() > pages)
            doc->GetDirectory()->DeletePage(doc->GetPageRecordAt(doc->GetPageCount() - 1));
        for (LONG i = 0; i < doc->GetPageCount(); ++i) {
            doc->GotoPageIndex(i, FALSE);
            AddShapes(doc.get(), static_cast<int>(i) * 5 + 1);
        }
        doc->GotoPageIndex(0, FALSE);
        doc->SetTitle("Sides");
        doc->SetModifiedFlag(FALSE);
        return doc;
    }

    // Each page of the document drawn as it prints, to recognise the sheets by.
    std::vector<std::unique_ptr<Canvas>> PagesAsPrinted(COrvDoc* doc, HDC printer, int w, int h)
    {
        std::vector<std::unique_ptr<Canvas>> pages;
        CProjectPrinter drawer(nullptr, doc);
        RECT bounds{};
        doc->GetPageBounds(&bounds);
        for (LONG i = 0; i < doc->GetPageCount(); ++i) {
            auto canvas = std::make_unique<Canvas>(w, h, 24);
            CPrintedSheet sheet;
            sheet.page = i + 1;
            sheet.tile = RECT{0, 0, bounds.right, bounds.bottom};
            drawer.Job().poster = ComputePosterTiles(doc, 1.0);
            DrawSheet(drawer, sheet, printer, canvas->dc(), w, h);
            pages.push_back(std::move(canvas));
        }
        doc->GotoPageIndex(0, FALSE);
        return pages;
    }

    // The sheets of a printed file as the characters of SideCase.
    std::string Recognise(const std::string& file, const std::vector<std::unique_ptr<Canvas>>& pages, int w, int h,
                          std::string* arrows)
    {
        std::string seen;
        const int count = printtest::PdfPages(file);
        for (int n = 1; n <= count; ++n) {
            const printtest::Picture pic = printtest::RenderPdf(file, n, kDpi, dir.File("render"));
            char which = '?';
            for (size_t p = 0; p < pages.size() && which == '?'; ++p) {
                long differ = 0;
                for (int y = 0; y < h && differ == 0; ++y)
                    for (int x = 0; x < w; ++x)
                        differ += pic.at(x, y) != pages[p]->at(x, y);
                if (differ == 0)
                    which = static_cast<char>('1' + p);
            }
            if (which == '?') {
                const size_t ink = InkPixels(pic);
                if (ink == 0)
                    which = 'F';
                else if (ink <= 4)
                    which = 'f';  // the feed page's speck
                else {
                    which = 'I';
                    // Where the arrow stands: ink in the top or the bottom inch's middle.
                    auto inkIn = [&](int top) {
                        long k = 0;
                        for (int y = top; y < top + kDpi; ++y)
                            for (int x = w / 2 - kDpi / 4; x < w / 2 + kDpi / 4; ++x)
                                k += pic.at(x, y) != RGB(255, 255, 255);
                        return k;
                    };
                    if (arrows)
                        *arrows += inkIn(kDpi / 2) > 0 ? 'T' : inkIn(pic.height - 3 * kDpi / 2) > 0 ? 'B' : '?';
                }
            }
            seen += which;
        }
        return seen;
    }

    ScopedEnvironment env;
    CPrinterInfo printers[2];
};

TEST_P(DoubleSided, TheSidesComeOutInTheOrderThePrinterNeeds)
{
    const SideCase& c = GetParam();
    std::unique_ptr<COrvDoc> doc = MakeDocument(c.pages);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->GetPageCount(), c.pages);
    for (CPrinterInfo& p : printers) {
        p.m_doubleSidedType = static_cast<int16_t>(c.type);
        p.m_printInstructions = static_cast<int16_t>(c.instructions);
    }
    // The printer's port is no file: each document goes into the documents folder by its title.
    Job job(doc.get(), "FILE:", kDpi, 0);
    ASSERT_TRUE(job.dc());
    auto* dialog = static_cast<COrvPrintDialog*>(job.info.m_pPD);
    dialog->m_doubleSided = TRUE;
    int asked = 0;
    ScriptModalDialogs({[&](HWND h) {
                            ++asked;
                            ::PostMessage(h, WM_COMMAND, IDOK, 0);
                        },
                        [&](HWND h) {
                            ++asked;
                            ::PostMessage(h, WM_COMMAND, IDOK, 0);
                        }});
    CProjectPrinter printer(nullptr, doc.get());
    ASSERT_EQ(printer.PrintDocument(&job.info), 0);
    EXPECT_EQ(asked, 2) << "one pause before the fronts and one before the backs";
    const std::string fronts = dir.File("Sides.pdf"), backs = dir.File("Sides (2).pdf");
    ASSERT_TRUE(std::filesystem::exists(fronts));
    ASSERT_TRUE(std::filesystem::exists(backs));
    const int w = ::GetDeviceCaps(job.dc(), HORZRES), h = ::GetDeviceCaps(job.dc(), VERTRES);
    const auto pages = PagesAsPrinted(doc.get(), job.dc(), w, h);
    std::string arrows;
    EXPECT_EQ(Recognise(fronts, pages, w, h, &arrows), c.fronts);
    EXPECT_EQ(Recognise(backs, pages, w, h, nullptr), c.backs);
    if (c.instructions) {
        EXPECT_EQ(arrows, c.type & kArrowTurned ? "B" : "T") << "the arrow points at the edge that goes in first";
    }
    EXPECT_EQ(doc->GetPageCount(), c.pages) << "the instruction pages are gone again";
    EXPECT_FALSE(doc->IsModified());
}

INSTANTIATE_TEST_SUITE_P(
    Types, DoubleSided,
    ::testing::Values(SideCase{"ForwardFourPages", 4, 0x01, 1, "I13", "F24"},
                      SideCase{"FrontsReversed", 4, 0x03, 1, "I31", "F24"},
                      SideCase{"FiveBacksReversedFeedFirst", 5, 0x11, 1, "I135", "FF42"},
                      SideCase{"InstructionsAfterMarkedFeedAfterArrowTurned", 3, 0xE5, 1, "13I", "2f"},
                      SideCase{"NoInstructionsOddReverse", 5, 0x11, 0, "135", "F42"},
                      SideCase{"WizardAnswerEd", 4, 0xED, 1, "13I", "24f"}),
    [](const ::testing::TestParamInfo<SideCase>& info) { return std::string(info.param.name); });

// A single page, or both sides not asked for, prints the pages in order in one document
// without any pause.
TEST_F(DoubleSided, OnePageOrOneSidePrintsInOrderWithoutAPause)
{
    std::unique_ptr<COrvDoc> doc = MakeDocument(3);
    ASSERT_TRUE(doc);
    printers[0].m_doubleSidedType = 0x01;
    Job job(doc.get(), "FILE:", kDpi, 0);
    auto* dialog = static_cast<COrvPrintDialog*>(job.info.m_pPD);
    dialog->m_pd.Flags |= PD_PAGENUMS;
    dialog->m_pd.nFromPage = dialog->m_pd.nToPage = 2;
    dialog->m_doubleSided = TRUE;
    int pauses = 0;
    SetModalDialogHook([&](HWND h) {
        ++pauses;
        ::PostMessage(h, WM_COMMAND, IDCANCEL, 0);
    });
    CProjectPrinter printer(nullptr, doc.get());
    ASSERT_EQ(printer.PrintDocument(&job.info), 0);
    SetModalDialogHook(nullptr);
    EXPECT_EQ(pauses, 0);
    const int w = ::GetDeviceCaps(job.dc(), HORZRES), h = ::GetDeviceCaps(job.dc(), VERTRES);
    const auto pages = PagesAsPrinted(doc.get(), job.dc(), w, h);
    EXPECT_EQ(Recognise(dir.File("Sides.pdf"), pages, w, h, nullptr), "2");
    EXPECT_FALSE(std::filesystem::exists(dir.File("Sides (2).pdf")));
}

// Cancel at the pause between the sides leaves the fronts printed and no half document of the
// backs, without a failure message.
TEST_F(DoubleSided, CancelBetweenTheSidesKeepsTheFrontsAndStartsNoBacks)
{
    std::unique_ptr<COrvDoc> doc = MakeDocument(4);
    ASSERT_TRUE(doc);
    printers[0].m_doubleSidedType = 0x01;
    Job job(doc.get(), "FILE:", kDpi, 0);
    static_cast<COrvPrintDialog*>(job.info.m_pPD)->m_doubleSided = TRUE;
    std::vector<std::string> said;
    SetMessageBoxAnswerer([&](const MessageBoxRequest& r) {
        said.push_back(r.text);
        return IDOK;
    });
    ScriptModalDialogs({[&](HWND h) { ::PostMessage(h, WM_COMMAND, IDOK, 0); },
                        [&](HWND h) { ::PostMessage(h, WM_COMMAND, IDCANCEL, 0); }});
    CProjectPrinter printer(nullptr, doc.get());
    EXPECT_NE(printer.PrintDocument(&job.info), 0);
    SetMessageBoxAnswerer(nullptr);
    EXPECT_TRUE(said.empty()) << said.front();
    EXPECT_EQ(printtest::PdfPages(dir.File("Sides.pdf")), 3) << "instruction page and two fronts";
    EXPECT_FALSE(std::filesystem::exists(dir.File("Sides (2).pdf")));
    EXPECT_EQ(doc->GetPageCount(), 4);
}

}  // namespace
