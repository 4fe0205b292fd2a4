// Printing in the program itself, as a person does it: File > Print (or Ctrl+P) on a project,
// the print dialog with its scale and poster lines, the print scale dialog, and the PDF printer
// writing the sheets into the user's documents folder.
#include "app/core/printerinfo.h"
#include "app/core/projecttypes.h"
#include "app/doublesidedwizard.h"
#include "controls/status/statusgadgets.h"
#include "pageobjects/fillobject.h"
#include "pageobjects/pageobjectlist.h"
#include "storage/documentdatabase.h"
#include "tests/app/support/program_fixture.h"
#include "tests/platform/gdi/print_support.h"
#include "platform/user/messagebox.h"
#include "tests/support/png_fixture.h"
#include "platform/winframework/afxprint.h"
#include "view/printing/alignmentdialog.h"
#include "view/printing/gammadialog.h"
#include "view/printing/pagesprintdialogs.h"
#include "view/printing/previewview.h"
#include "view/printing/postertiledialog.h"
#include "view/printing/printdialog.h"
#include "view/printing/printscaledialog.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

class PrintProgram : public ::testing::Test, public ProgramFixture {
protected:
    std::string Fixture(const std::string& name) const
    {
        return std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/" + name;
    }
    // A coloured block on the project's current page; false when it could not be made.
    static bool AddBlock(COrvDoc* doc, const RECT& rect, LONG ink)
    {
        FillDescription d;
        d.m_rect = rect;
        d.m_color = ink;
        auto* object =
            static_cast<CPageObject*>(doc->GetDatabase()->CreateObjectOfType(OBJECT_FILL, reinterpret_cast<LPARAM>(&d)));
        if (!object)
            return false;
        doc->GetCurrentObjectList()->AddTail(object);
        return true;
    }
};

TEST_F(PrintProgram, CtrlPPrintsTheProjectOnTheSheetsOfItsScale)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_POSTER);
    ASSERT_TRUE(ActiveProject());
    std::string scaleBefore, posterBefore, scaleAfter, posterAfter, scaleDialog;
    const BOOL modified = ActiveProject()->IsModified();
    // Each step runs when another dialog comes up (the print dialog again after the scale's).
    ScriptModalDialogs({[&](HWND h) {
                            scaleBefore = ItemText(h, COrvPrintDialog::kScaleText);
                            posterBefore = ItemText(h, COrvPrintDialog::kPosterText);
                            TestDriver::Screenshot(h, dir.Picture("program_print.png"));
                            ClickItem(h, COrvPrintDialog::kScaleButton);
                        },
                        [&](HWND h) {
                            scaleDialog = ItemText(h, CPrintScaleDialog::kScale);
                            TestDriver::Screenshot(h, dir.Picture("program_print_scale.png"));
                            Type(h, CPrintScaleDialog::kScale, "200");
                            driver.Key(VK_RETURN);
                        },
                        [&](HWND h) {
                            scaleAfter = ItemText(h, COrvPrintDialog::kScaleText);
                            posterAfter = ItemText(h, COrvPrintDialog::kPosterText);
                            TestDriver::Screenshot(h, dir.Picture("program_print_poster.png"));
                            driver.Key(VK_RETURN);
                        }});
    driver.KeyWith(VK_CONTROL, 'P');
    Idle();
    SetModalDialogHook(nullptr);
    EXPECT_EQ(scaleBefore, "100.0%");
    EXPECT_EQ(posterBefore, "The project prints on one sheet.");
    EXPECT_EQ(scaleDialog, "100.0");
    EXPECT_EQ(scaleAfter, "200.0%");
    EXPECT_EQ(posterAfter, "The project prints as a poster of 9 sheets, 3 across and 3 down.");
    const std::vector<std::string> files = Printed();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(printtest::PdfPages(files[0]), 9);
    EXPECT_NE(printtest::RunCommand("pdfinfo '" + files[0] + "'").find("612 x 792 pts"), std::string::npos);
    EXPECT_TRUE(::IsWindowEnabled(Frame()->GetSafeHwnd())) << "the main window comes back after the job";
    EXPECT_EQ(ActiveProject()->IsModified(), modified) << "printing changes nothing of the project";
    orvtest::ExpectPngMatchesFixture(dir.Picture("program_print.png"), Fixture("print.png"));
    orvtest::ExpectPngMatchesFixture(dir.Picture("program_print_scale.png"), Fixture("print_scale.png"));
    orvtest::ExpectPngMatchesFixture(dir.Picture("program_print_poster.png"), Fixture("print_poster.png"));
}

TEST_F(PrintProgram, FilePrintOnTheMenuAndCancelPrintNothing)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_CERTIFICATE);
    ASSERT_TRUE(ActiveProject());
    std::string caption;
    ScriptModalDialogs({[&](HWND h) {
        caption = Text(h);
        driver.Key(VK_ESCAPE);
    }});
    driver.KeyWith(VK_MENU, 'F');
    driver.Then([this] { driver.Key('I'); });
    Idle();
    SetModalDialogHook(nullptr);
    EXPECT_EQ(caption, "Print");
    EXPECT_TRUE(Printed().empty());

    // A scale the project cannot print at names the range and keeps the dialog open.
    std::vector<std::string> said;
    SetMessageBoxAnswerer([&](const MessageBoxRequest& r) {
        said.push_back(r.text);
        return IDOK;
    });
    bool stillOpen = false;
    ScriptModalDialogs({[&](HWND h) { ClickItem(h, COrvPrintDialog::kScaleButton); },
                        [&](HWND h) {
                            Type(h, CPrintScaleDialog::kScale, "99999");
                            driver.Key(VK_RETURN);
                            driver.Then([&, h] {
                                stillOpen = ::IsWindow(h) && ::IsWindowVisible(h);
                                driver.Key(VK_ESCAPE);
                                driver.Then([this] { driver.Key(VK_ESCAPE); });
                            });
                        }});
    driver.KeyWith(VK_CONTROL, 'P');
    Idle();
    SetModalDialogHook(nullptr);
    SetMessageBoxAnswerer(nullptr);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("Please type a value from ", 0), 0u) << said[0];
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(Printed().empty());
}

// At 200 percent a Letter poster takes 3 x 3 sheets; the sheets dialog marks the middle one by
// a click and the first row by a drag, and only those print.
TEST_F(PrintProgram, TheSheetsDialogChoosesWhichSheetsOfThePosterPrint)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_POSTER);
    ASSERT_TRUE(ActiveProject());
    HWND sheets{};
    std::string posterText;
    // One step each time another dialog comes up (the print dialog three times), so that a
    // dialog's later idle points wait for the input queued for it.
    std::vector<ModalDialogHook> steps{
        [&](HWND h) { ClickItem(h, COrvPrintDialog::kScaleButton); },
        [&](HWND h) {
            Type(h, CPrintScaleDialog::kScale, "200");
            driver.Key(VK_RETURN);
        },
        [&](HWND h) { ClickItem(h, COrvPrintDialog::kPosterButton); },
        [&](HWND h) {
            sheets = h;
            HWND picture = ::GetDlgItem(h, CPosterTileDialog::kPreview);
            RECT r{};
            ::GetClientRect(picture, &r);
            // The middle sheet, then a drag along the top row to its narrow last sheet.
            driver.Click(TestDriver::At(picture, r.right / 2, r.bottom / 2));
            driver.Press(TestDriver::At(picture, r.right / 8, r.bottom / 8));
            driver.MoveMouse(TestDriver::At(picture, r.right / 2, r.bottom / 8));
            driver.MoveMouse(TestDriver::At(picture, r.right - 3, r.bottom / 8));
            driver.Release(TestDriver::At(picture, r.right - 3, r.bottom / 8));
            // The picture as it shows once the input and its painting are done.
            driver.Then([this, h] {
                driver.Then([this, h] {
                    TestDriver::Screenshot(h, dir.Picture("program_print_sheets.png"));
                    driver.Key(VK_RETURN);
                });
            });
        },
        [&](HWND h) {
            posterText = ItemText(h, COrvPrintDialog::kPosterText);
            driver.Key(VK_RETURN);
        }};
    size_t next = 0;
    HWND last{};
    SetModalDialogHook([&](HWND h) {
        if (h == last || next >= steps.size())
            return;
        last = h;
        steps[next++](h);
    });
    driver.KeyWith(VK_CONTROL, 'P');
    Idle();
    SetModalDialogHook(nullptr);
    EXPECT_TRUE(sheets);
    EXPECT_EQ(posterText, "4 of the poster's 9 sheets are chosen.");
    const std::vector<std::string> files = Printed();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(printtest::PdfPages(files[0]), 4);
    orvtest::ExpectPngMatchesFixture(dir.Picture("program_print_sheets.png"), Fixture("print_sheets.png"));
}

// File > Printer Alignment: the vertical line measured a quarter inch right of the middle
// becomes the printer's left offset, kept in the printer settings file; Reset and OK take it
// out again.
TEST_F(PrintProgram, TheAlignmentDialogKeepsTheMeasuredOffsetsOfThePrinter)
{
    ASSERT_TRUE(Start());
    std::string across;
    ScriptModalDialogs({[&](HWND h) {
        across = ItemText(h, CPrinterAlignDialog::kAcross);
        // The field with the focus shows its distance in red in the picture.
        ::SetFocus(::GetDlgItem(h, CPrinterAlignDialog::kAcross));
        ::UpdateWindow(h);
        TestDriver::Screenshot(h, dir.Picture("program_alignment.png"));
        Type(h, CPrinterAlignDialog::kAcross, "4.5");
        driver.Key(VK_RETURN);
    }});
    driver.KeyWith(VK_MENU, 'F');
    driver.Then([this] { driver.Key('G'); });
    Idle();
    SetModalDialogHook(nullptr);
    EXPECT_EQ(across, "4.25");
    EXPECT_EQ(app->GetPrinterInfo(0)->m_offsets[0], -0x4000);
    std::string settings;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
        if (entry.path().filename() == "ORVPRINT.INI") {
            std::ifstream in(entry.path());
            settings.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    EXPECT_NE(settings.find("LeftOffset=-16384"), std::string::npos) << settings;

    ScriptModalDialogs({[&](HWND h) {
        ClickItem(h, CPrinterAlignDialog::kReset);
        ClickItem(h, IDOK);
    }});
    driver.KeyWith(VK_MENU, 'F');
    driver.Then([this] { driver.Key('G'); });
    Idle();
    SetModalDialogHook(nullptr);
    EXPECT_EQ(app->GetPrinterInfo(0)->m_offsets[0], 0);
    orvtest::ExpectPngMatchesFixture(dir.Picture("program_alignment.png"), Fixture("alignment.png"));
}

}  // namespace

namespace {

class PrintPreviewProgram : public PrintProgram {
protected:
    // File > Print Preview by keys: the preview in the active project window, null without one.
    COrvPreviewView* OpenPreview()
    {
        driver.KeyWith(VK_MENU, 'F');
        driver.Then([this] { driver.Key('V'); });
        Idle();
        CMDIChildWnd* child = Frame()->MDIGetActive();
        return child ? dynamic_cast<COrvPreviewView*>(child->GetActiveView()) : nullptr;
    }
};

// File > Print Preview: the project's page in the preview, drawn in the background, the bar of a
// one-page project; Print on the bar prints it and the view comes back.
TEST_F(PrintPreviewProgram, FilePrintPreviewShowsThePageAndItsPrintButtonPrints)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_CERTIFICATE);
    ASSERT_TRUE(ActiveProject());
    // Three coloured blocks on the page, so that the preview has something to show.
    static const LONG kInks[] = {0x00FF0000, 0x0000FF00, static_cast<LONG>(0xFF000000)};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(AddBlock(ActiveProject(), RECT{1800 + i * 3600, 1800 + i * 1800, 4500 + i * 3600, 5400 + i * 1800},
                             kInks[i]));
    COrvView* view = ActiveView();
    ASSERT_TRUE(view);
    COrvPreviewView* preview = OpenPreview();
    CMDIChildWnd* child = Frame()->MDIGetActive();
    ASSERT_TRUE(child);
    ASSERT_TRUE(preview) << "the preview takes the view's place";
    EXPECT_FALSE(::IsWindowVisible(view->GetSafeHwnd()));
    EXPECT_TRUE(preview->Pending().empty()) << "the page is drawn while the program is idle";
    HWND bar = ::GetDlgItem(Frame()->GetSafeHwnd(), AFX_IDW_PREVIEW_BAR);
    ASSERT_TRUE(bar);
    EXPECT_FALSE(::GetDlgItem(bar, AFX_ID_PREVIEW_NEXT)) << "one page: no page buttons";
    ExpectLooks("print_preview.png");

    std::string caption;
    ScriptModalDialogs({[&](HWND h) {
        caption = Text(h);
        driver.Key(VK_RETURN);
    }});
    ClickItem(bar, AFX_ID_PREVIEW_PRINT);
    Idle();
    SetModalDialogHook(nullptr);
    EXPECT_EQ(caption, "Print");
    const std::vector<std::string> files = Printed();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(printtest::PdfPages(files[0]), 1);
    EXPECT_EQ(child->GetActiveView(), static_cast<CView*>(view)) << "the view is back";
    EXPECT_TRUE(::IsWindowVisible(view->GetSafeHwnd()));
}

// File > Print Preview of a banner three sheets long: a page for each tile it prints on, each
// with its own part of the banner and its crop marks; the bar's Next Page shows the middle
// tile, and Print on the bar prints as many sheets as the preview has pages.
TEST_F(PrintPreviewProgram, ABannersPreviewShowsEachTileItPrintsOn)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_BANNER);
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc);
    doc->GetDirectory()->m_pageWidth = 30 * 1800;
    const LONG height = doc->GetDirectory()->m_pageHeight;
    // A coloured block across the banner, changing colour every five inches.
    static const LONG kInks[] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(AddBlock(doc, RECT{i * 9000, height / 4, (i + 1) * 9000, height * 3 / 4}, kInks[i % 3]));
    COrvView* view = ActiveView();
    ASSERT_TRUE(view);
    const UINT tiles = view->GetPrintPageCount();
    EXPECT_GE(tiles, 3u);
    COrvPreviewView* preview = OpenPreview();
    ASSERT_TRUE(preview);
    HWND bar = ::GetDlgItem(Frame()->GetSafeHwnd(), AFX_IDW_PREVIEW_BAR);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(::GetDlgItem(bar, AFX_ID_PREVIEW_NEXT)) << "several pages: page buttons";
    ClickItem(bar, AFX_ID_PREVIEW_NEXT);
    Idle();
    EXPECT_EQ(preview->GetCurrentPage(), 2u);
    ExpectLooks("banner_preview.png");

    ScriptModalDialogs({[&](HWND) { driver.Key(VK_RETURN); }});
    ClickItem(bar, AFX_ID_PREVIEW_PRINT);
    Idle();
    SetModalDialogHook(nullptr);
    const std::vector<std::string> files = Printed();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(printtest::PdfPages(files[0]), static_cast<int>(tiles)) << "a sheet for every page previewed";
}

// The preview of a brochure's inside fills the project window while the bars are away, and
// leaves the program at rest: its bar's texts are set only when they change, so idle time does
// not repaint them for ever. Escape gives back the view, its bars and the status row's gadgets.
TEST_F(PrintPreviewProgram, ThePreviewFillsTheWindowRestsAndGivesBackTheViewsGadgets)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_BROCHURE);
    COrvView* view = ActiveView();
    ASSERT_TRUE(view);
    driver.KeyWith(VK_MENU, 'S');
    driver.Then([this] { driver.Key('I'); });
    Idle();
    HWND pageGadget = ::GetDlgItem(Frame()->GetSafeHwnd(), ID_PAGE_GADGET);
    ASSERT_TRUE(pageGadget);
    const auto width = [](HWND h) {
        RECT r{};
        ::GetWindowRect(h, &r);
        return r.right - r.left;
    };
    const LONG gadgetWidth = width(pageGadget);
    ASSERT_GT(gadgetWidth, 0) << "the brochure's side gadget shows before the preview";

    COrvPreviewView* preview = OpenPreview();
    CMDIChildWnd* child = Frame()->MDIGetActive();
    ASSERT_TRUE(child);
    ASSERT_TRUE(preview);
    RECT client{}, shown{};
    child->GetClientRect(&client);
    preview->GetWindowRect(&shown);
    EXPECT_EQ(shown.right - shown.left, client.right - client.left) << "the preview fills the window";
    EXPECT_EQ(shown.bottom - shown.top, client.bottom - client.top);
    app->OnIdle(0);
    MSG waiting;
    EXPECT_FALSE(::PeekMessage(&waiting, HWND(), 0, 0, PM_NOREMOVE)) << "idle time leaves nothing to do";

    driver.Key(VK_ESCAPE);
    Idle();
    EXPECT_EQ(child->GetActiveView(), static_cast<CView*>(view));
    EXPECT_TRUE(::IsWindowVisible(pageGadget));
    EXPECT_EQ(width(pageGadget), gadgetWidth) << "the side gadget is back";
    EXPECT_EQ(Text(::GetDlgItem(pageGadget, ID_GADGET_LABEL)), "Inside");
}

// Both sides of a newsletter of three pages on a printer not yet set up: the wizard prints its
// two test sheets, takes the two answers and keeps the printer's type; the fronts come out as one
// document, the backs as a second after the pause; the next double-sided job asks no more.
TEST_F(PrintPreviewProgram, BothSidesRunTheSetUpWizardOnceThenPrintTheFrontsAndTheBacks)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_NEWSLETTER);
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc);
    while (doc->GetPageCount() < 3)
        ASSERT_TRUE(doc->InsertPage(-1));
    // A black block on each page, each page's in its own place.
    for (LONG i = 0; i < 3; ++i) {
        doc->GotoPageIndex(i, FALSE);
        ASSERT_TRUE(AddBlock(doc, RECT{1800 + 900 * i, 1800, 3600 + 900 * i, 3600}, LONG(0xFF000000)));
    }
    doc->GotoPageIndex(0, FALSE);
    int wizards = 0, pauses = 0;
    bool finished = false, instructionsOffered = false;
    int visits = 0;
    // The wizard has a loop of its own: a step at each of its idle points presses on.
    std::function<void()> drive = [&] {
        if (finished || ++visits > 4000)
            return;
        HWND sheet = TestDriver::FindByText("Double-Sided Printing Set-Up");
        auto* wizard = sheet ? dynamic_cast<CDoubleSidedWizard*>(CWnd::FromHandlePermanent(sheet)) : nullptr;
        if (wizard) {
            static bool printedA = false, printedB = false;
            if (visits == 1)
                printedA = printedB = false;
            HWND page = wizard->GetActivePage() ? wizard->GetActivePage()->m_hWnd : HWND{};
            switch (wizard->GetActiveIndex()) {
            case 1:
            case 3: {
                bool& printed = wizard->GetActiveIndex() == 1 ? printedA : printedB;
                if (!printed) {
                    printed = true;
                    ClickItem(page, CDoubleSidedWizard::kTestButton);
                } else {
                    ClickItem(sheet, COrvWizardPropertySheet::ID_NEXT);
                }
                break;
            }
            case 2:
                if (wizard->m_first.Chosen() != 1)
                    ClickItem(page, 489);
                else
                    ClickItem(sheet, COrvWizardPropertySheet::ID_NEXT);
                break;
            case 4:
                if (wizard->m_second.Chosen() != 2) {
                    ClickItem(page, 493);
                } else {
                    ::UpdateWindow(sheet);
                    TestDriver::Screenshot(sheet, dir.Picture("program_duplex_wizard.png"));
                    ClickItem(sheet, COrvWizardPropertySheet::ID_NEXT);
                }
                break;
            case 5:
                finished = true;
                ++wizards;
                ClickItem(sheet, COrvWizardPropertySheet::ID_NEXT);
                return;
            default:
                ClickItem(sheet, COrvWizardPropertySheet::ID_NEXT);
                break;
            }
        }
        driver.Then(drive);
    };
    HWND printDialog{};
    int printStep = 0;
    const auto printing = [&](HWND h) {
        const std::string caption = Text(h);
        if (caption == "Print") {
            if (h != printDialog) {
                printDialog = h;
                printStep = 0;
            }
            if (printStep == 0) {
                // The newsletter's dialog offers both sides already; the box is ticked either way.
                if (::IsDlgButtonChecked(h, COrvPrintDialog::kDoubleSided) != BST_CHECKED)
                    ClickItem(h, COrvPrintDialog::kDoubleSided);
            } else if (printStep == 1) {
                instructionsOffered = ::IsWindowEnabled(::GetDlgItem(h, COrvPrintDialog::kInstructions)) &&
                                      ::IsDlgButtonChecked(h, COrvPrintDialog::kInstructions);
                ClickItem(h, IDOK);
                driver.Then(drive);
            }
            ++printStep;
        } else if (caption == "Double-Sided Printing") {
            ++pauses;
            ClickItem(h, IDOK);
        }
    };
    SetModalDialogHook(printing);
    driver.KeyWith(VK_CONTROL, 'P');
    Idle();
    EXPECT_TRUE(instructionsOffered) << "the instruction pages' box comes on with both sides";
    EXPECT_EQ(wizards, 1);
    EXPECT_EQ(pauses, 2) << "before the fronts and before the backs";
    EXPECT_EQ(app->GetPrinterInfo(0)->m_doubleSidedType, 0xED) << "the second picture, then the third";
    std::string settings;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
        if (entry.path().filename() == "ORVPRINT.INI") {
            std::ifstream in(entry.path());
            settings.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    EXPECT_NE(settings.find("DoubleSidedType=237"), std::string::npos) << settings;

    std::map<std::string, int> pages;
    for (const std::string& file : Printed())
        pages[std::filesystem::path(file).filename().string()] = printtest::PdfPages(file);
    const std::string title = static_cast<LPCSTR>(doc->GetTitle());
    EXPECT_EQ(pages["Double-sided test, first sheet.pdf"], 2);
    EXPECT_EQ(pages["Double-sided test, second sheet.pdf"], 2);
    // Fronts: pages 1 and 3, then the instruction page; backs: page 2, then the marked feed page.
    EXPECT_EQ(pages[title + ".pdf"], 3);
    EXPECT_EQ(pages[title + " (2).pdf"], 2);
    EXPECT_EQ(pages.size(), 4u);

    // The printer prints a quarter inch left of where it should and an eighth high: File >
    // Printer Alignment takes where the test page's cross landed (4 inches across, 5 3/8 down).
    ScriptModalDialogs({[&](HWND h) {
        Type(h, CPrinterAlignDialog::kAcross, "4");
        Type(h, CPrinterAlignDialog::kDown, "5.375");
        ClickItem(h, IDOK);
    }});
    driver.KeyWith(VK_MENU, 'F');
    driver.Then([this] { driver.Key('G'); });
    Idle();
    EXPECT_EQ(app->GetPrinterInfo(0)->m_offsets[0], 0x4000);
    EXPECT_EQ(app->GetPrinterInfo(0)->m_offsets[1], 0x2000);

    // Set up now: the next double-sided job goes straight to the pauses.
    printDialog = HWND{};
    finished = true;
    SetModalDialogHook(printing);
    driver.KeyWith(VK_CONTROL, 'P');
    Idle();
    SetModalDialogHook(nullptr);
    EXPECT_EQ(wizards, 1);
    EXPECT_EQ(pauses, 4);
    EXPECT_EQ(Printed().size(), 6u);
    // Every sheet of the second job, the instruction and feed pages too, is the first job's
    // moved a quarter inch right and an eighth down (18 and 9 pixels at 72 dots an inch).
    const auto inkBox = [](const printtest::Picture& p) {
        RECT box{p.width, p.height, -1, -1};
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (p.at(x, y) != RGB(255, 255, 255)) {
                    box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x), box.bottom = std::max<LONG>(box.bottom, y);
                }
        return box;
    };
    const std::string folder = std::filesystem::path(Printed().front()).parent_path().string() + "/";
    for (const auto& [before, after] : {std::pair<std::string, std::string>{title + ".pdf", title + " (3).pdf"},
                                        std::pair<std::string, std::string>{title + " (2).pdf", title + " (4).pdf"}}) {
        ASSERT_EQ(printtest::PdfPages(folder + after), printtest::PdfPages(folder + before)) << after;
        for (int n = 1; n <= printtest::PdfPages(folder + before); ++n) {
            const RECT a = inkBox(printtest::RenderPdf(folder + before, n, 72, dir.File("a")));
            const RECT b = inkBox(printtest::RenderPdf(folder + after, n, 72, dir.File("b")));
            ASSERT_GE(a.right, a.left) << before << " page " << n << " has ink";
            EXPECT_NEAR(b.left - a.left, 18, 1) << after << " page " << n;
            EXPECT_NEAR(b.top - a.top, 9, 1) << after << " page " << n;
            EXPECT_NEAR(b.right - a.right, 18, 1) << after << " page " << n;
            EXPECT_NEAR(b.bottom - a.bottom, 9, 1) << after << " page " << n;
        }
    }
    orvtest::ExpectPngMatchesFixture(dir.Picture("program_duplex_wizard.png"), Fixture("duplex_wizard.png"));
}

}  // namespace

namespace {

class PrintSetUpProgram : public PrintProgram {
protected:
    std::string Settings()
    {
        std::string settings;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
            if (entry.path().filename() == "ORVPRINT.INI") {
                std::ifstream in(entry.path());
                settings.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        return settings;
    }
};

// The print dialog's Gamma button: the right arrow of the pictures' bar steps one, a click in
// the outlines' bar left of its thumb steps fifty; OK keeps both in the printer's settings.
TEST_F(PrintSetUpProgram, TheGammaDialogOfThePrintDialogKeepsBothGammas)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_POSTER);
    ASSERT_TRUE(ActiveProject());
    std::string pictureBefore, outlineBefore, picture, outline;
    ScriptModalDialogs({[&](HWND h) { ClickItem(h, COrvPrintDialog::kGamma); },
                        [&](HWND h) {
                            pictureBefore = ItemText(h, CGammaDialog::kPictureText);
                            outlineBefore = ItemText(h, CGammaDialog::kOutlineText);
                            RECT bar{};
                            ::GetWindowRect(::GetDlgItem(h, CGammaDialog::kPictureBar), &bar);
                            driver.Click(POINT{bar.right - 3, (bar.top + bar.bottom) / 2});
                            ::GetWindowRect(::GetDlgItem(h, CGammaDialog::kOutlineBar), &bar);
                            driver.Click(POINT{bar.left + (bar.right - bar.left) * 2 / 5, (bar.top + bar.bottom) / 2});
                        },
                        [&](HWND h) {
                            picture = ItemText(h, CGammaDialog::kPictureText);
                            outline = ItemText(h, CGammaDialog::kOutlineText);
                            TestDriver::Screenshot(h, dir.Picture("program_gamma.png"));
                            ClickItem(h, IDOK);
                        },
                        [&](HWND h) { ClickItem(h, IDCANCEL); }});
    driver.KeyWith(VK_CONTROL, 'P');
    Idle();
    SetModalDialogHook(nullptr);
    // The fast pictures of the PDF printer print at their gamma of 1000; outlines at 1000 too.
    EXPECT_EQ(pictureBefore, "1000");
    EXPECT_EQ(outlineBefore, "1000");
    EXPECT_EQ(picture, "1001");
    EXPECT_EQ(outline, "950");
    EXPECT_EQ(app->GetPrinterInfo(0)->GetGamma(), 1001);
    EXPECT_EQ(GetPrinterOutlineGamma(), 950);
    const std::string settings = Settings();
    EXPECT_NE(settings.find("FastBitmapGammaValue=1001"), std::string::npos) << settings;
    EXPECT_NE(settings.find("OutlineGammaValue=950"), std::string::npos) << settings;
    EXPECT_TRUE(Printed().empty());
    orvtest::ExpectPngMatchesFixture(dir.Picture("program_gamma.png"), Fixture("gamma.png"));
}

struct AlignmentCase {
    const char* name;
    bool landscape;
    int width, height;  // the sheet at 100 dots an inch
    const char* picture;
};
void PrintTo(const AlignmentCase& c, std::ostream* os) { *os << c.name; }

class AlignmentTestPage : public PrintSetUpProgram, public ::testing::WithParamInterface<AlignmentCase> {};

// The alignment dialog's Test Page prints the cross of hairlines through the middle of the
// paper, turned the way the dialog's orientation says: read back from the PDF, the ink runs
// down the sheet's middle column and across its middle row, with the letter A above the row
// and right of the column and nothing above and left of them.
TEST_P(AlignmentTestPage, PrintsItsCrossThroughTheMiddleOfThePaper)
{
    const AlignmentCase& c = GetParam();
    ASSERT_TRUE(Start());
    ScriptModalDialogs({[&](HWND h) {
                            if (c.landscape)
                                ClickItem(h, CPrinterAlignDialog::kLandscape);
                        },
                        [&](HWND h) {
                            TestDriver::Screenshot(h, dir.Picture(std::string("program_") + c.picture));
                            ClickItem(h, CPrinterAlignDialog::kTestPage);
                        },
                        [&](HWND h) { ClickItem(h, IDCANCEL); }});
    driver.KeyWith(VK_MENU, 'F');
    driver.Then([this] { driver.Key('G'); });
    Idle();
    SetModalDialogHook(nullptr);
    const std::vector<std::string> files = Printed();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find("Printer alignment test page"), std::string::npos) << files[0];
    ASSERT_EQ(printtest::PdfPages(files[0]), 1);
    constexpr int kDpi = 100;
    const printtest::Picture pic = printtest::RenderPdf(files[0], 1, kDpi, dir.File("render"));
    ASSERT_EQ(pic.width, c.width);
    ASSERT_EQ(pic.height, c.height);
    auto dark = [](COLORREF k) { return GetRValue(k) < 128 && GetGValue(k) < 128 && GetBValue(k) < 128; };
    // The column and the row with the most ink.
    int bestColumn = -1, bestRow = -1, columnInk = 0, rowInk = 0;
    for (int x = 0; x < pic.width; ++x) {
        int n = 0;
        for (int y = 0; y < pic.height; ++y)
            n += dark(pic.at(x, y));
        if (n > columnInk)
            columnInk = n, bestColumn = x;
    }
    for (int y = 0; y < pic.height; ++y) {
        int n = 0;
        for (int x = 0; x < pic.width; ++x)
            n += dark(pic.at(x, y));
        if (n > rowInk)
            rowInk = n, bestRow = y;
    }
    EXPECT_NEAR(bestColumn, c.width / 2, 1) << "the vertical line at half the paper's width";
    EXPECT_NEAR(bestRow, c.height / 2, 1) << "the horizontal line at half its height";
    EXPECT_GT(columnInk, pic.height * 8 / 10) << "the line runs down the printed page";
    EXPECT_GT(rowInk, pic.width * 8 / 10);
    // Ink of the quarter of the sheet above the row, left or right of the column.
    auto inkAbove = [&](bool right) {
        int n = 0;
        for (int y = 0; y < bestRow - 3; ++y)
            for (int x = right ? bestColumn + 3 : 0; x < (right ? pic.width : bestColumn - 3); ++x)
                n += dark(pic.at(x, y));
        return n;
    };
    EXPECT_GT(inkAbove(true), 0) << "the A above and right of the crossing";
    EXPECT_EQ(inkAbove(false), 0);
    orvtest::ExpectPngMatchesFixture(dir.Picture(std::string("program_") + c.picture), Fixture(c.picture));
}

INSTANTIATE_TEST_SUITE_P(Orientations, AlignmentTestPage,
                         ::testing::Values(AlignmentCase{"Portrait", false, 850, 1100, "alignment_test.png"},
                                           AlignmentCase{"Landscape", true, 1100, 850, "alignment_test_landscape.png"}),
                         [](const ::testing::TestParamInfo<AlignmentCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

class PagesPrintProgram : public PrintSetUpProgram {};

// The brochure's print dialog: the inside alone prints its second page on one sheet, and the
// both-sides box is kept for the printer as the user left it.
TEST_F(PagesPrintProgram, TheBrochurePrintsTheSideChosenAndKeepsTheBothSidesChoice)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_BROCHURE);
    ASSERT_TRUE(ActiveProject());
    ASSERT_EQ(ActiveProject()->GetPageCount(), 2);
    bool tickedFirst = false, tickedAgain = true;
    std::string from, to;
    ScriptModalDialogs({[&](HWND h) {
                            tickedFirst = ::IsDlgButtonChecked(h, COrvPrintDialog::kDoubleSided) == BST_CHECKED;
                            ClickItem(h, CBrochurePrintDialog::kInside);
                            ClickItem(h, COrvPrintDialog::kDoubleSided);
                        },
                        [&](HWND h) {
                            from = ItemText(h, 1152);
                            to = ItemText(h, 1153);
                            TestDriver::Screenshot(h, dir.Picture("program_brochure_print.png"));
                            ClickItem(h, IDOK);
                        }});
    driver.KeyWith(VK_CONTROL, 'P');
    Idle();
    SetModalDialogHook(nullptr);
    EXPECT_TRUE(tickedFirst) << "both sides are on for a printer that was never asked";
    EXPECT_EQ(from, "2");
    EXPECT_EQ(to, "2");
    std::vector<std::string> files = Printed();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(printtest::PdfPages(files[0]), 1) << "the inside alone";
    EXPECT_NE(Settings().find("DoubleSided=0"), std::string::npos) << Settings();

    ScriptModalDialogs({[&](HWND h) {
        tickedAgain = ::IsDlgButtonChecked(h, COrvPrintDialog::kDoubleSided) == BST_CHECKED;
        ClickItem(h, IDCANCEL);
    }});
    driver.KeyWith(VK_CONTROL, 'P');
    Idle();
    SetModalDialogHook(nullptr);
    EXPECT_FALSE(tickedAgain) << "the box is as the user left it";
    orvtest::ExpectPngMatchesFixture(dir.Picture("program_brochure_print.png"), Fixture("brochure_print.png"));
}

// The newsletter's print dialog prints the range of pages typed, one sheet each.
TEST_F(PagesPrintProgram, TheNewsletterPrintsTheRangeOfPagesTyped)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_NEWSLETTER);
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc);
    while (doc->GetPageCount() < 4)
        ASSERT_TRUE(doc->InsertPage(-1));
    std::string all;
    bool ticked = false;
    ScriptModalDialogs({[&](HWND h) {
                            all = ItemText(h, 1056);
                            ticked = ::IsDlgButtonChecked(h, COrvPrintDialog::kDoubleSided) == BST_CHECKED;
                            // One side only this time.
                            ClickItem(h, COrvPrintDialog::kDoubleSided);
                            Type(h, 1152, "2");
                        },
                        [&](HWND h) { Type(h, 1153, "3"); },
                        [&](HWND h) { ClickItem(h, IDOK); }});
    driver.KeyWith(VK_CONTROL, 'P');
    Idle();
    SetModalDialogHook(nullptr);
    EXPECT_EQ(all, "&All pages");
    EXPECT_TRUE(ticked) << "both sides are on for a printer that was never asked";
    std::vector<std::string> files = Printed();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(printtest::PdfPages(files[0]), 2) << "pages 2 and 3";
}

}  // namespace
