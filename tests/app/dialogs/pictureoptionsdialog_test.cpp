// The picture options over pictures of a document database of the test's own: a raster
// picture (BMP) and a vector one (one of the program's own metafiles), and one whose graphic
// is gone.
#include "app/dialogs/pictureoptionsdialog.h"

#include "app/core/resourcestring.h"
#include "app/core/systemcolors.h"
#include "storage/color.h"
#include "tests/app/dialogs/picture_document.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"
#include "tests/support/png_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using D = CPictureOptionsDialog;

// Runs the dialog modally over pictures imported into a fresh document, then checks what its
// controls showed and what its members hold after closing. The fixture swaps the shared colour
// list for two known entries, so the picker's lines are predictable: 0 is no colour, 1 red, 2
// blue. A test sets the picture's stored fields first, builds the dialog on it, queues steps with
// Script and calls DoModal. The steps send real clicks and copy control states into locals,
// because the controls are gone once DoModal returns.
constexpr DWORD kRed = 0x0000FFFF, kBlue = 0x00FFFF00;

class PictureOptionsTest : public dlgtest::FrameworkDialogFixture {
protected:
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        UseProgramResources();
        SetResourceLibrary(AfxGetResourceHandle());
        ASSERT_TRUE(document.Open());
        // The list is shared by whatever uses system colours, so it is copied here and put back in
        // TearDown; otherwise later tests would see only these two entries.
        saved = GetSystemColorList();
        GetSystemColorList() = {{kRed, "Basic-Red"}, {kBlue, "Basic-Blue"}};
    }
    void TearDown() override
    {
        GetSystemColorList() = saved;
        SetResourceLibrary(HINSTANCE());
        FrameworkDialogFixture::TearDown();
    }
    std::unique_ptr<CPictureObject> Bmp() { return document.ImportGreyBmp(TempDir() + "/grey.bmp"); }
    std::unique_ptr<CPictureObject> Wmf()
    {
        const std::string path = TempDir() + "/poster.wmf";
        // The import works on a copy in the test's own directory, not on the file in the source
        // tree. Without options copy_file throws when the target exists, so this can be called
        // once per directory.
        std::filesystem::copy_file(ORV_SOURCE_DIR "/resources/newproject/previews/POSTERPWMF.wmf", path);
        return document.Import(path);
    }
    static bool Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)); }
    void ChoosePickerLine(HWND dlg, int index)
    {
        HWND combo = GetDlgItem(dlg, D::IDC_COLOR);
        SetFocus(combo);
        // CB_SETCURSEL sends the parent no CBN_SELCHANGE, so the dialog learns of the choice only
        // by reading the combo itself.
        SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    void ClickItem(HWND window, int id)
    {
        RECT r{};
        GetWindowRect(GetDlgItem(window, id), &r);
        // Four pixels in from the left edge hits the box or circle of a check or radio button
        // however long its label is. An item with left 100, top 50 and bottom 66 is clicked at
        // (104, 58).
        driver.Click(POINT{r.left + 4, (r.top + r.bottom) / 2});
    }

    CPictureDocument document;
    CSystemColorList saved;
};

TEST_F(PictureOptionsTest, ARasterPictureOffersItsDitheringAndTakesAColour)
{
    std::unique_ptr<CPictureObject> picture = Bmp();
    ASSERT_NE(picture, nullptr);
    picture->m_picture.m_option2 = 1;
    picture->m_picture.m_color = static_cast<LONG>(D::kNoColor);
    D dialog(picture.get());
    // Each local starts at a value the checks below reject, so a script that never ran fails the
    // test. -9 also differs from CB_ERR, which is -1.
    bool vectorOn = true, orderedOn = false;
    int diffusion = -1;
    LRESULT colourLine = -9;
    Script({[&](HWND dlg) {
                vectorOn = Enabled(dlg, D::IDC_VECTOR_OPTION);
                orderedOn = Enabled(dlg, D::IDC_ORDERED) && Enabled(dlg, D::IDC_RASTER_LABEL);
                diffusion = static_cast<int>(IsDlgButtonChecked(dlg, D::IDC_DIFFUSION));
                colourLine = SendDlgItemMessage(dlg, D::IDC_COLOR, CB_GETCURSEL, 0, 0);
                ClickItem(dlg, D::IDC_ORDERED);
                ChoosePickerLine(dlg, 2);  // blue
            },
            [&](HWND dlg) { ClickItem(dlg, IDOK); }});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_FALSE(vectorOn);
    EXPECT_TRUE(orderedOn);
    EXPECT_EQ(diffusion, BST_CHECKED);
    EXPECT_EQ(colourLine, 0) << "no colour, the first line";
    EXPECT_EQ(dialog.m_rasterOption, 0);
    EXPECT_EQ(dialog.m_color, kBlue);
}

TEST_F(PictureOptionsTest, AVectorPictureOffersItsOptionAndNoColourStoresNone)
{
    std::unique_ptr<CPictureObject> picture = Wmf();
    ASSERT_NE(picture, nullptr);
    picture->m_picture.m_option1 = 1;
    picture->m_picture.m_color = static_cast<LONG>(kRed);
    D dialog(picture.get());
    bool rasterOn = true;
    int vectorChecked = -1;
    LRESULT colourLine = -9;
    Script({[&](HWND dlg) {
                // Joined with "or", so a single raster control left enabled is enough to fail the
                // check.
                rasterOn = Enabled(dlg, D::IDC_ORDERED) || Enabled(dlg, D::IDC_DIFFUSION) ||
                           Enabled(dlg, D::IDC_RASTER_LABEL);
                vectorChecked = static_cast<int>(IsDlgButtonChecked(dlg, D::IDC_VECTOR_OPTION));
                colourLine = SendDlgItemMessage(dlg, D::IDC_COLOR, CB_GETCURSEL, 0, 0);
                ClickItem(dlg, D::IDC_VECTOR_OPTION);
                ChoosePickerLine(dlg, 0);  // no colour
            },
            [&](HWND dlg) { ClickItem(dlg, IDOK); }});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_FALSE(rasterOn);
    EXPECT_EQ(vectorChecked, BST_CHECKED);
    EXPECT_EQ(colourLine, 1) << "red";
    EXPECT_EQ(dialog.m_vectorOption, 0);
    // The raster option does not apply to a vector picture and reads -1, which keeps it apart from
    // 0, the value that ordered dithering gives.
    EXPECT_EQ(dialog.m_rasterOption, -1);
    EXPECT_EQ(dialog.m_color, D::kNoColor);
}

TEST_F(PictureOptionsTest, APictureWhoseGraphicIsGoneClosesTheDialogAtOnce)
{
    std::unique_ptr<CPictureObject> picture = Bmp();
    ASSERT_NE(picture, nullptr);
    picture->m_picture.m_graphic = 0;
    bool shown = false;
    Script({[&](HWND) { shown = true; }});
    EXPECT_EQ(D(picture.get()).DoModal(), D::kPictureMissing);
    EXPECT_FALSE(shown);
    // The queued step was never used up. Clearing the hook keeps it from running in a later dialog
    // with a reference to a local that is gone.
    SetModalDialogHook(nullptr);
    EXPECT_EQ(D(nullptr).DoModal(), D::kPictureMissing);
}

TEST_F(PictureOptionsTest, LooksAsAUserSeesIt)
{
    std::unique_ptr<CPictureObject> picture = Bmp();
    ASSERT_NE(picture, nullptr);
    picture->m_picture.m_color = static_cast<LONG>(kRed);
    const std::string shot = TempDir() + "/picture_options.png";
    Script({[&](HWND dlg) {
        EXPECT_TRUE(TestDriver::Screenshot(dlg, shot));
        ClickItem(dlg, IDCANCEL);
    }});
    EXPECT_EQ(D(picture.get()).DoModal(), IDCANCEL);
    orvtest::ExpectPngMatchesFixture(shot, ORV_SOURCE_DIR "/tests/app/dialogs/fixtures/picture_options.png");
}

}  // namespace
