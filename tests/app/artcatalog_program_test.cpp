// The art catalog as a person prints it: File > Art Catalog, several picture files chosen at
// once in the Open dialog, a grid picked in the catalog's print dialog, and the PDF printer's
// pages, where each picture lies fitted into its cell with its caption under it. A file that is
// no picture keeps its cell's caption. The grid arithmetic, the captions and the dialog's answer
// of several files are checked on their own below.
#include "app/catalogcommand.h"
#include "platform/commdlg/commdlg.h"
#include "platform/commdlg/dlgs.h"
#include "platform/kernel/dosfs.h"
#include "platform/user/messagebox.h"
#include "tests/app/support/dialog_steps.h"
#include "tests/app/support/picture_files.h"
#include "tests/app/support/program_fixture.h"
#include "tests/platform/gdi/print_support.h"
#include "tests/support/png_fixture.h"
#include "view/types/artcatalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

// ---- the arithmetic ---------------------------------------------------------------------------

TEST(ArtCatalogGrid, ALetterPageOfFourByFiveCells)
{
    // 8.5 by 11 inches at 1800 units an inch.
    const CatalogGrid g = CatalogGridFor(15300, 19800, 4, 5);
    EXPECT_EQ(g.cellWidth, 3825);
    EXPECT_EQ(g.cellHeight, 3960);
    EXPECT_EQ(g.pictureWidth, 3442);
    EXPECT_EQ(g.pictureHeight, 2772);
    EXPECT_EQ(g.lineHeight, 594);
    EXPECT_EQ(g.captionPoints, 12) << "14 points would fit; 12 is the most";
    // Small cells take small captions.
    EXPECT_EQ(CatalogGridFor(15300, 19800, 8, 8).captionPoints, 8);
}

TEST(ArtCatalogGrid, PagesHoldAsManyFilesAsCells)
{
    EXPECT_EQ(CatalogPageCount(20, 4, 5), 1);
    EXPECT_EQ(CatalogPageCount(21, 4, 5), 2);
    EXPECT_EQ(CatalogPageCount(1, 1, 1), 1);
    EXPECT_EQ(CatalogPageCount(0, 2, 2), 0);
    EXPECT_EQ(CatalogPageCount(65, 8, 8), 2);
}

struct FitCase {
    const char* name;
    LONG w, h;              // the picture's natural size
    RECT expected;          // in a room of 3000 by 2000 at (100, 50)
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class ArtCatalogFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(ArtCatalogFit, ThePictureFillsItsRoomOneWayAndIsCentredTheOther)
{
    const FitCase& c = GetParam();
    const RECT r = FitIntoCatalogCell(c.w, c.h, 100, 50, 3000, 2000);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ArtCatalogFit,
                         ::testing::Values(FitCase{"wide", 600, 100, {100, 800, 3100, 1300}},
                                           FitCase{"tall", 100, 400, {1350, 50, 1850, 2050}},
                                           FitCase{"the_room_s_own_shape", 30, 20, {100, 50, 3100, 2050}},
                                           FitCase{"tiny_square_grows", 2, 2, {600, 50, 2600, 2050}},
                                           FitCase{"no_size", 0, 10, {100, 50, 100, 50}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArtCatalogCaption, TheDescriptionThenTheFileName)
{
    std::string first, second;
    CatalogCaption("/home/me/art/SUNSET.BMP", "A summer sunset", first, second);
    EXPECT_EQ(first, "A summer sunset");
    EXPECT_EQ(second, "SUNSET.BMP");
    // A description that only repeats the name, or none, leaves the first line blank.
    CatalogCaption("C:\\ART\\SUNSET.BMP", "SUNSET.BMP", first, second);
    EXPECT_EQ(first, " ");
    EXPECT_EQ(second, "SUNSET.BMP");
    CatalogCaption("LOOSE.GIF", nullptr, first, second);
    EXPECT_EQ(first, " ");
    EXPECT_EQ(second, "LOOSE.GIF");
    CatalogCaption("x.bmp", std::string(100, 'd').c_str(), first, second);
    EXPECT_EQ(first.size(), 63u) << "a description is cut to its stored length";
}

struct SplitCase {
    const char* name;
    std::string answer;
    size_t offset;
    std::vector<std::string> files;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class ArtCatalogSelection : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ArtCatalogSelection, TheDialogsAnswerGivesEachFileWithItsFolder)
{
    EXPECT_EQ(SplitFileSelection(GetParam().answer, GetParam().offset), GetParam().files);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ArtCatalogSelection,
    ::testing::Values(SplitCase{"one_file", "/art/a.bmp", 5, {"/art/a.bmp"}},
                      SplitCase{"several", "/art a.bmp b.gif", 5, {"/art/a.bmp", "/art/b.gif"}},
                      SplitCase{"quoted_names_with_spaces", "/art \"my cat.bmp\" dog.pcx \"x y\"", 5,
                                {"/art/my cat.bmp", "/art/dog.pcx", "/art/x y"}},
                      SplitCase{"a_folder_with_a_space", "/my art \"a.bmp\" \"b.bmp\"", 8,
                                {"/my art/a.bmp", "/my art/b.bmp"}},
                      SplitCase{"an_unclosed_quote", "/art \"a b", 5, {"/art/a b"}},
                      SplitCase{"nothing", "", 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- in the program ---------------------------------------------------------------------------

constexpr int kDpi = 36;

// A 24-bit BMP of w by h pixels at 200 dots per inch, all of one colour.
void WriteSolidBmp(const std::string& path, int w, int h, COLORREF colour)
{
    const uint32_t rgb = (uint32_t(GetRValue(colour)) << 16) | (uint32_t(GetGValue(colour)) << 8) | GetBValue(colour);
    orvtest::WriteBmp(path, w, h, rgb, rgb);
}

// Where a colour lies on a rendered page: its box, and how many pixels have it.
struct Found {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
    double CentreX() const { return (left + right + 1) / 2.0; }
    double CentreY() const { return (top + bottom + 1) / 2.0; }
};

Found FindColour(const printtest::Picture& p, COLORREF colour)
{
    Found f;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const COLORREF c = p.at(x, y);
            if (std::abs(GetRValue(c) - GetRValue(colour)) < 60 && std::abs(GetGValue(c) - GetGValue(colour)) < 60 &&
                std::abs(GetBValue(c) - GetBValue(colour)) < 60) {
                f.left = std::min(f.left, x), f.top = std::min(f.top, y);
                f.right = std::max(f.right, x), f.bottom = std::max(f.bottom, y);
                ++f.count;
            }
        }
    return f;
}

// Pixels of text (dark, or the grey of a small letter's edge) in a box of the page.
int DarkIn(const printtest::Picture& p, int left, int top, int right, int bottom)
{
    int n = 0;
    for (int y = std::max(0, top); y < std::min(p.height, bottom); ++y)
        for (int x = std::max(0, left); x < std::min(p.width, right); ++x) {
            const COLORREF c = p.at(x, y);
            n += GetRValue(c) < 180 && GetGValue(c) < 180 && GetBValue(c) < 180;
        }
    return n;
}

// Pixels that show on a box of the page (the writer's near-white specks aside).
int InkIn(const printtest::Picture& p, int left, int top, int right, int bottom)
{
    int n = 0;
    for (int y = std::max(0, top); y < std::min(p.height, bottom); ++y)
        for (int x = std::max(0, left); x < std::min(p.width, right); ++x)
            n += GetRValue(p.at(x, y)) < 240 || GetGValue(p.at(x, y)) < 240 || GetBValue(p.at(x, y)) < 240;
    return n;
}

class ArtCatalogInProgramTest : public ::testing::Test, public ProgramFixture {
protected:
    // A one-character edit typed over: its text selected, the digit typed in its place.
    static void TypeOver(HWND dialog, int id, char digit)
    {
        HWND edit = ::GetDlgItem(dialog, id);
        ::SetFocus(edit);
        ::SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
        ::SendMessage(edit, WM_CHAR, static_cast<BYTE>(digit), 1);
    }
    static int Px(double units) { return static_cast<int>(units * kDpi / 1800.0 + 0.5); }
    // A click on a name of the Open dialog's file list.
    void ClickListName(HWND dialog, const char* name)
    {
        HWND list = ::GetDlgItem(dialog, CDC_LST1);
        const LRESULT at =
            ::SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
        ASSERT_NE(at, LB_ERR) << name;
        ClickListRow(list, at);
    }
};

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 160, 0);

TEST_F(ArtCatalogInProgramTest, ChosenPicturesPrintFourToAPageWithTheirCaptions)
{
    // Named so that the list's order is the order of the cells.
    const std::string folder = DataPath("MYART");
    std::filesystem::create_directories(folder);
    WriteSolidBmp(folder + "/a_wide.bmp", 400, 100, kRed);
    WriteSolidBmp(folder + "/b_tall.bmp", 100, 400, kBlue);
    WriteSolidBmp(folder + "/c_square.bmp", 200, 200, kGreen);
    std::ofstream(folder + "/d_letter.bmp") << "Dear friend, this is no picture.\n";
    WriteSolidBmp(folder + "/e_last.bmp", 300, 300, kRed);
    ASSERT_TRUE(Start());

    std::string caption, afterPreset, presetChecked, customAfterTyping, afterFour, types;
    std::string columns, rows, namesAfterRange;
    bool previewAtFirst = true;
    double firstShape = 0, lastShape = 0;
    LRESULT selected = 0;
    const auto previewShape = [](HWND h) {
        RECT r{};
        ::GetWindowRect(::GetDlgItem(h, CCatalogFileDialog::IDC_PREVIEW), &r);
        return double(r.right - r.left - 2) / std::max<LONG>(1, r.bottom - r.top - 2);
    };
    orvtest::ScriptDialogsInTurn(
        {[&](HWND h) {
             // The Open dialog, over the picture types: to the pictures' folder, the first
             // picture clicked and looked at, the last one shift-clicked to take them all.
             types = ItemText(h, CDC_CMB1);
             Type(h, CDC_EDT1, HostPathToDos(folder));
             driver.Then([&, h] {
                 driver.Key(VK_RETURN);
                 driver.Then([&, h] {
                     previewAtFirst = ::IsWindowVisible(::GetDlgItem(h, CCatalogFileDialog::IDC_PREVIEW));
                     ClickListName(h, "a_wide.bmp");
                     driver.Then([&, h] {
                         firstShape = previewShape(h);
                         driver.KeyDown(VK_SHIFT);
                         ClickListName(h, "e_last.bmp");
                         driver.KeyUp(VK_SHIFT);
                         driver.Then([&, h] {
                             lastShape = previewShape(h);
                             selected = ::SendDlgItemMessage(h, CDC_LST1, LB_GETSELCOUNT, 0, 0);
                             namesAfterRange = ItemText(h, CDC_EDT1);
                             ::UpdateWindow(h);
                             TestDriver::Screenshot(h, dir.Picture("catalog_open.png"));
                             driver.Key(VK_RETURN);
                         });
                     });
                 });
             });
         },
         [&](HWND h) {
             caption = Text(h);
             ClickItem(h, CCatalogPrintDialog::kFirstGrid + 4);  // Twelve (3x4)
             driver.Then([&, h] {
                 driver.Then([&, h] {
                     columns = ItemText(h, CCatalogPrintDialog::kColumns);
                     rows = ItemText(h, CCatalogPrintDialog::kRows);
                     presetChecked = ::IsDlgButtonChecked(h, CCatalogPrintDialog::kFirstGrid + 4) ? "3x4" : "";
                     // Typing a number of one's own chooses one's own grid.
                     TypeOver(h, CCatalogPrintDialog::kColumns, '5');
                     driver.Then([&, h] {
                         customAfterTyping = ::IsDlgButtonChecked(h, CCatalogPrintDialog::kCustomGrid) ? "own" : "";
                         ClickItem(h, CCatalogPrintDialog::kFirstGrid + 1);  // Four (2x2)
                         driver.Then([&, h] {
                             afterFour = ItemText(h, CCatalogPrintDialog::kColumns) + "x" +
                                         ItemText(h, CCatalogPrintDialog::kRows);
                             ::UpdateWindow(h);
                             TestDriver::Screenshot(h, dir.Picture("catalog_print.png"));
                             driver.Key(VK_RETURN);
                         });
                     });
                 });
             });
         }});
    Menu('F', 'L');
    Idle();
    SetModalDialogHook(nullptr);

    EXPECT_EQ(types.rfind("Pictures (", 0), 0u) << types;
    EXPECT_FALSE(previewAtFirst) << "nothing is previewed before a picture is chosen";
    EXPECT_NEAR(firstShape, 4.0, 0.2) << "the wide picture's preview";
    EXPECT_NEAR(lastShape, 1.0, 0.1) << "the preview follows the file chosen last";
    EXPECT_EQ(selected, 5);
    EXPECT_EQ(namesAfterRange, "a_wide.bmp b_tall.bmp c_square.bmp d_letter.bmp e_last.bmp");
    orvtest::ExpectPngMatchesFixture(dir.Picture("catalog_open.png"),
                                     std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/catalog_open.png");
    EXPECT_EQ(caption, "Print Art Catalog");
    EXPECT_EQ(columns, "3");
    EXPECT_EQ(rows, "4");
    EXPECT_EQ(presetChecked, "3x4") << "the numbers a ready grid puts in leave it chosen";
    EXPECT_EQ(customAfterTyping, "own");
    EXPECT_EQ(afterFour, "2x2");
    orvtest::ExpectPngMatchesFixture(dir.Picture("catalog_print.png"),
                                     std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/catalog_print.png");
    EXPECT_EQ(LastCatalogPages(), (std::vector<int>{4, 1}));
    const std::vector<std::string> files = Printed();
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(printtest::PdfPages(files[0]), 2);
    // The printout, for people to look at.
    std::filesystem::copy_file(files[0], dir.Picture("catalog.pdf"), std::filesystem::copy_options::overwrite_existing);
    EXPECT_FALSE(ActiveProject()) << "the catalog's scratch document is never shown";

    // The cells of a letter page in two by two, worked out here on their own.
    const double W = 8.5 * 1800, H = 11 * 1800, cw = W / 2, ch = H / 2, pw = cw * 0.9, ph = ch * 0.7,
                 lh = (ch - ph) / 2;
    const auto fitted = [&](double w, double h) {
        const double s = std::min(pw / w, ph / h);
        return std::pair<double, double>{w * s, h * s};
    };
    const printtest::Picture one = printtest::RenderPdf(files[0], 1, kDpi, dir.File("page"));
    ASSERT_GT(one.width, 0);
    const Found red = FindColour(one, kRed), blue = FindColour(one, kBlue), green = FindColour(one, kGreen);
    ASSERT_GT(red.count, 0);
    ASSERT_GT(blue.count, 0);
    ASSERT_GT(green.count, 0);
    const auto [wideW, wideH] = fitted(4, 1);
    const auto [tallW, tallH] = fitted(1, 4);
    const auto [squareW, squareH] = fitted(1, 1);
    EXPECT_NEAR(red.right - red.left + 1, Px(wideW), 2);
    EXPECT_NEAR(red.bottom - red.top + 1, Px(wideH), 2);
    EXPECT_NEAR(blue.right - blue.left + 1, Px(tallW), 2);
    EXPECT_NEAR(blue.bottom - blue.top + 1, Px(tallH), 2);
    EXPECT_NEAR(green.right - green.left + 1, Px(squareW), 2);
    EXPECT_NEAR(green.bottom - green.top + 1, Px(squareH), 2);
    // Each is centred in its cell's picture room: one cell apart across, one down.
    EXPECT_NEAR(blue.CentreX() - red.CentreX(), Px(cw), 1.5);
    EXPECT_NEAR(blue.CentreY() - red.CentreY(), 0, 1.5);
    EXPECT_NEAR(green.CentreX() - red.CentreX(), 0, 1.5);
    EXPECT_NEAR(green.CentreY() - red.CentreY(), Px(ch), 1.5);
    // The page's corner, from the first picture's room.
    const double x0 = red.CentreX() - Px(pw / 2), y0 = red.CentreY() - Px(ph / 2);
    for (int cell = 0; cell < 4; ++cell) {
        const int left = int(x0 + Px((cell % 2) * cw)), top = int(y0 + Px((cell / 2) * ch));
        EXPECT_GT(DarkIn(one, left, top + Px(ph), left + Px(pw), top + Px(ph + 2 * lh)), 8)
            << "cell " << cell << " has its caption";
    }
    // The letter is no picture: its room stays white, its caption is there (above).
    const int letterLeft = int(x0 + Px(cw)), letterTop = int(y0 + Px(ch));
    EXPECT_EQ(InkIn(one, letterLeft + 1, letterTop + 1, letterLeft + Px(pw) - 1, letterTop + Px(ph) - 1), 0);

    const printtest::Picture two = printtest::RenderPdf(files[0], 2, kDpi, dir.File("page"));
    const Found last = FindColour(two, kRed);
    EXPECT_NEAR(last.CentreX(), red.CentreX(), 1.5) << "the fifth picture takes the first cell of page 2";
    EXPECT_NEAR(last.right - last.left + 1, Px(squareW), 2);
    EXPECT_EQ(FindColour(two, kBlue).count + FindColour(two, kGreen).count, 0);
}

// Columns or rows outside 1 to 8 are refused with the range and the dialog stays open; Cancel
// there, or in the Open dialog, prints nothing.
TEST_F(ArtCatalogInProgramTest, AGridBeyondEightIsRefusedAndCancelPrintsNothing)
{
    const std::string folder = DataPath("MYART");
    std::filesystem::create_directories(folder);
    WriteSolidBmp(folder + "/one.bmp", 20, 20, kRed);
    ASSERT_TRUE(Start());
    std::vector<std::string> said;
    SetMessageBoxAnswerer([&](const MessageBoxRequest& r) {
        said.push_back(r.text);
        return IDOK;
    });
    bool stillOpen = false, openAfterMissing = false;
    orvtest::ScriptDialogsInTurn({[&](HWND h) {
                                      // A name among several that is not there is told, and
                                      // the dialog waits for a better answer.
                                      Type(h, CDC_EDT1, HostPathToDos(folder));
                                      driver.Then([&, h] {
                                          driver.Key(VK_RETURN);
                                          driver.Then([&, h] {
                                              Type(h, CDC_EDT1, "one.bmp missing.bmp");
                                              driver.Then([&, h] {
                                                  driver.Key(VK_RETURN);
                                                  driver.Then([&, h] {
                                                      openAfterMissing = ::IsWindow(h) && ::IsWindowVisible(h);
                                                      Type(h, CDC_EDT1, "one.bmp");
                                                      driver.Then([this] { driver.Key(VK_RETURN); });
                                                  });
                                              });
                                          });
                                      });
                                  },
                                  [&](HWND h) {
                                      ClickItem(h, CCatalogPrintDialog::kCustomGrid);
                                      TypeOver(h, CCatalogPrintDialog::kRows, '9');
                                      driver.Then([&] { driver.Key(VK_RETURN); });
                                      driver.Then([&, h] {
                                          stillOpen = ::IsWindow(h) && ::IsWindowVisible(h);
                                          driver.Key(VK_ESCAPE);
                                      });
                                  }});
    Menu('F', 'L');
    Idle();
    SetModalDialogHook(nullptr);
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0].rfind("missing.bmp could not be found", 0), 0u) << said[0];
    EXPECT_TRUE(openAfterMissing);
    EXPECT_NE(said[1].find("8"), std::string::npos) << said[1];
    EXPECT_TRUE(stillOpen);
    // The Open dialog cancelled.
    ScriptModalDialogs({[&](HWND) { driver.Key(VK_ESCAPE); }});
    Menu('F', 'L');
    Idle();
    SetModalDialogHook(nullptr);
    SetMessageBoxAnswerer(nullptr);
    EXPECT_EQ(said.size(), 2u);
    EXPECT_TRUE(Printed().empty());
}

}  // namespace
