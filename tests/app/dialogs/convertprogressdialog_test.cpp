// The conversion window: made at once over its parent, shown by the caller, centred on the
// parent, with the product's name in its text, and gone when destroyed.
#include "app/dialogs/convertprogressdialog.h"

#include "app/core/producttexts.h"
#include "platform/user/testdriver.h"
#include "tests/app/core/services_fixture.h"
#include "tests/support/png_fixture.h"
#include "winkit/basedialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Points the framework's resource handle at the test's module and installs the product texts, so
// that the dialog finds its template and the product's name when it is built. Both settings are
// global to the process. TearDown therefore undoes them in the reverse order, before the base
// fixture takes its own services away.
class ConvertProgressDialogTest : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        previous = AfxGetResourceHandle();
        AfxSetResourceHandle(module);
        // What is handed over is the address of a member of this fixture, so TearDown must take it
        // back before the fixture dies.
        SetProductTexts(&texts);
    }
    void TearDown() override
    {
        SetProductTexts(nullptr);
        AfxSetResourceHandle(previous);
        ServicesTest::TearDown();
    }
    TestDriver driver;
    HINSTANCE previous{};
    CProductTexts texts;
};

TEST_F(ConvertProgressDialogTest, ShowsCentredOnItsParentUntilDestroyed)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, "STATIC", "Main", WS_POPUP | WS_VISIBLE | WS_CAPTION, 100, 60, 600, 400, HWND(),
                                HMENU()));
    // Kept outside the inner block, because the handle is asked about once more after the dialog's
    // destructor has run.
    HWND window = HWND();
    {
        CConvertProgressDialog dialog(&parent);
        window = dialog.GetSafeHwnd();
        ASSERT_TRUE(window);
        EXPECT_FALSE(IsWindowVisible(window)) << "the caller shows it";
        dialog.ShowWindow(SW_SHOW);
        driver.RunUntilIdle();
        RECT box{}, over{};
        GetWindowRect(window, &box);
        GetWindowRect(parent.GetSafeHwnd(), &over);
        // Midpoints are compared, not corners. The parent spans 100 to 700 and 60 to 460, so its
        // middle is (400, 260). One pixel of slack allows for halving an odd sum.
        EXPECT_LE(std::abs((box.left + box.right) / 2 - (over.left + over.right) / 2), 1);
        EXPECT_LE(std::abs((box.top + box.bottom) / 2 - (over.top + over.bottom) / 2), 1);
        EXPECT_EQ(SendMessage(window, CBaseDialog::kHelpHitTest, 0, MAKELPARAM(10, 10)), 0);
        CTestDirectory pictures{"orv-convert"};
        const std::string shot = pictures.File("convert_progress.png");
        // The picture has to be taken inside the block, while the window still exists.
        ASSERT_TRUE(TestDriver::Screenshot(window, shot));
        orvtest::ExpectPngMatchesFixture(shot, ORV_SOURCE_DIR "/tests/app/dialogs/fixtures/convert_progress.png");
    }
    EXPECT_FALSE(IsWindow(window)) << "destroyed with its object";
    parent.DestroyWindow();
}

}  // namespace
