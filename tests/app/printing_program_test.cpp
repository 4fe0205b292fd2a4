// Printing in the program itself, as a person does it: File > Print (or Ctrl+P) on a project,
// the print dialog with its scale and poster lines, the print scale dialog, and the PDF printer
// writing the sheets into the user's documents folder.
#include "app/core/projecttypes.h"
#include "tests/app/support/program_fixture.h"
#include "tests/platform/gdi/print_support.h"
#include "platform/user/messagebox.h"
#include "tests/support/png_fixture.h"
#include "view/printing/printdialog.h"
#include "view/printing/printscaledialog.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

class PrintProgram : public ::testing::Test, public ProgramFixture {
protected:
    std::string Fixture(const std::string& name) const
    {
        return std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/" + name;
    }
    static std::string ItemText(HWND dialog, int id)
    {
        char text[256] = {};
        ::GetDlgItemText(dialog, id, text, sizeof text);
        return text;
    }
    // The PDF files the printer wrote into the documents folder (the home folder here).
    std::vector<std::string> Printed() const
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir.File("home")))
            if (entry.path().extension() == ".pdf")
                files.push_back(entry.path().string());
        return files;
    }
};

TEST_F(PrintProgram, CtrlPPrintsTheProjectOnTheSheetsOfItsScale)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_POSTER);
    ASSERT_TRUE(ActiveProject());
    std::string scaleBefore, posterBefore, scaleAfter, posterAfter, scaleDialog;
    HWND printDialog{}, scale{};
    std::function<void()> back;
    const BOOL modified = ActiveProject()->IsModified();
    ScriptModalDialogs({[&](HWND h) {
                            printDialog = h;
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
                            // Back in the print dialog once the scale dialog has gone.
                            scale = h;
                            back = [&] {
                                if (::IsWindow(scale)) {
                                    driver.Then(back);
                                    return;
                                }
                                scaleAfter = ItemText(printDialog, COrvPrintDialog::kScaleText);
                                posterAfter = ItemText(printDialog, COrvPrintDialog::kPosterText);
                                TestDriver::Screenshot(printDialog, dir.Picture("program_print_poster.png"));
                                driver.Key(VK_RETURN);
                            };
                            driver.Then(back);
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
    driver.Then([this] { driver.Key('P'); });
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

}  // namespace
