// The timing log's dialog from the program's own resources: it centres itself, shows
// every line without a selection, and its clear command empties the log and the list.
#include "winkit/timinglogdialog.h"

#include "platform/user/testdriver.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the dialog under a script: each step is a function that gets the open dialog's window,
// looks at it and presses the key that leads on.
class TimingLogDialogTest : public dlgtest::FrameworkDialogFixture {
protected:
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        UseProgramResources();
    }
    // Reads the list box through messages, as the user would see it, and not from the log.
    // LB_GETTEXT is given no length, so a line with its terminator has to fit the 128 bytes.
    static std::vector<std::string> ListLines(HWND dlg)
    {
        std::vector<std::string> out;
        HWND list = GetDlgItem(dlg, CTimingLogDialog::kLineList);
        for (int i = 0; i < SendMessage(list, LB_GETCOUNT, 0, 0); ++i) {
            char buffer[128] = {};
            SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
            out.emplace_back(buffer);
        }
        return out;
    }
};

}  // namespace

TEST_F(TimingLogDialogTest, ShowsTheLinesCentredAndClearsThem)
{
    CTestDirectory pictures{"orv-timinglog"};
    CTimingLog log;
    log.m_bEnabled = TRUE;
    // The list keeps the log's order, even when times are not in order.
    log.AddAt("Start", 10);
    // Times go in as milliseconds and are shown as seconds with three decimals: 1234 becomes
    // "1.234".
    log.AddAt("Fonts read", 1234);
    log.AddAt("Earlier by mistake", 500);
    std::vector<std::string> shown, afterClear;
    LRESULT selection = 0;
    RECT box{};
    // The steps run while the dialog is modal, and its window is gone once the call returns. They
    // therefore copy what they see into the locals outside, which are checked afterwards.
    Script({[&](HWND dlg) {
                shown = ListLines(dlg);
                selection = SendDlgItemMessage(dlg, CTimingLogDialog::kLineList, LB_GETCURSEL, 0, 0);
                GetWindowRect(dlg, &box);
                TestDriver::Screenshot(dlg, pictures.Picture("timing_log_dialog.png"));
                // Alt and C together press the clear command by its access key. The next step then
                // sees the emptied list.
                driver.KeyDown(VK_MENU);
                driver.Key('C');
                driver.KeyUp(VK_MENU);
            },
            [&](HWND dlg) {
                afterClear = ListLines(dlg);
                driver.Key(VK_RETURN);
            }});
    EXPECT_EQ(ShowTimingLogDialog(log, nullptr), IDOK);
    EXPECT_EQ(shown, (std::vector<std::string>{"0.010   Start", "1.234   Fonts read", "0.500   Earlier by mistake"}));
    // A single-selection list box answers LB_ERR when no line is selected.
    EXPECT_EQ(selection, LB_ERR);
    // One pixel is allowed for the halving of odd sizes.
    EXPECT_NEAR((box.left + box.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((box.top + box.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
    EXPECT_TRUE(afterClear.empty());
    // The dialog works on the caller's log, so clearing must reach that and not just the list on
    // the screen.
    EXPECT_EQ(log.Lines().GetSize(), 0);
}

TEST_F(TimingLogDialogTest, AnEmptyLogShowsAnEmptyList)
{
    CTimingLog log;
    // Starts at a value the list cannot show here, so the test fails if the script never runs.
    size_t count = 99;
    Script({[&](HWND dlg) {
        count = ListLines(dlg).size();
        driver.Key(VK_ESCAPE);
    }});
    CTimingLogDialog dlg(log);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(count, 0u);
}
