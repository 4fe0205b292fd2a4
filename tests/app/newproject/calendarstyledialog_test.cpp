// The calendar style dialog from the program's own resources: it opens on the calendar's
// style, its choices go back into the description (answering whether anything changed),
// Defaults puts back a new calendar's style, and the colour dialog's Cancel keeps the colour.
#include "app/newproject/calendarstyledialog.h"

#include "tests/platform/winframework/framework_dialog_fixture.h"
#include "tests/app/support/dialog_steps.h"
#include "tests/support/png_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using D = CCalendarStyleDialog;

class CalendarStyleDialogTest : public dlgtest::FrameworkDialogFixture {
protected:
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        UseProgramResources();
    }
    static int Checked(HWND dlg, int first, int count)
    {
        for (int i = 0; i < count; ++i)
            if (IsDlgButtonChecked(dlg, first + i) == BST_CHECKED)
                return i;
        return -1;
    }
    void ClickButton(HWND dlg, int id)
    {
        RECT r{};
        GetWindowRect(GetDlgItem(dlg, id), &r);
        driver.Click(POINT{r.left + 4, (r.top + r.bottom) / 2});
    }
    static CCalendarInfo Styled()
    {
        CCalendarInfo info;
        InitCalendarInfo(CALENDAR_MONTH, info);
        info.gridLines = 1, info.weekdayBand = 2, info.outline = 1, info.shadow = 5, info.nameForm = 0;
        info.colour = 0x00FF0000;  // cyan
        return info;
    }
};

TEST_F(CalendarStyleDialogTest, OpensOnTheCalendarsStyleAndTakesTheChoicesBack)
{
    CCalendarInfo info = Styled();
    D dialog(info);
    int grid = -9, band = -9, names = -9, shadow = -9, shadows = 0;
    bool frame = false;
    Script({[&](HWND dlg) {
                grid = Checked(dlg, D::IDC_GRID_LINES, 3);
                band = Checked(dlg, D::IDC_BAND, 3);
                names = Checked(dlg, D::IDC_NAME_FORM, 3);
                frame = IsDlgButtonChecked(dlg, D::IDC_OUTLINE) == BST_CHECKED;
                shadow = static_cast<int>(SendDlgItemMessage(dlg, D::IDC_SHADOW, CB_GETCURSEL, 0, 0));
                shadows = static_cast<int>(SendDlgItemMessage(dlg, D::IDC_SHADOW, CB_GETCOUNT, 0, 0));
                EXPECT_TRUE(TestDriver::Screenshot(dlg, files.Picture("calendar_style.png")));
                // Across and down, no band, the whole names, no frame, the shadow in the colour.
                ClickButton(dlg, D::IDC_GRID_LINES + 2);
                ClickButton(dlg, D::IDC_BAND);
                ClickButton(dlg, D::IDC_NAME_FORM + 2);
                ClickButton(dlg, D::IDC_OUTLINE);
                // Once the clicks are done, the shadow list by its label's letter and the arrows.
                driver.Then([this] {
                    driver.KeyWith(VK_MENU, 'S');
                    driver.Key(VK_HOME);
                    for (int i = 0; i < 4; ++i)
                        driver.Key(VK_DOWN);
                    driver.Then([this] { driver.Key(VK_RETURN); });
                });
            }});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(grid, 1);
    EXPECT_EQ(band, 2);
    EXPECT_EQ(names, 0);
    EXPECT_TRUE(frame);
    EXPECT_EQ(shadow, 5);
    EXPECT_EQ(shadows, 7) << "none and the six shadows";
    orvtest::ExpectPngMatchesFixture(files.Picture("calendar_style.png"),
                                     ORV_SOURCE_DIR "/tests/app/newproject/fixtures/calendar_style.png");
    EXPECT_TRUE(dialog.ApplyTo(info));
    EXPECT_EQ(info.gridLines, 2);
    EXPECT_EQ(info.weekdayBand, 0);
    EXPECT_EQ(info.nameForm, 2);
    EXPECT_EQ(info.outline, 0);
    EXPECT_EQ(info.shadow, 4);
    EXPECT_EQ(info.colour, 0x00FF0000u);
    // Applied again, nothing changes.
    EXPECT_FALSE(dialog.ApplyTo(info));
}

TEST_F(CalendarStyleDialogTest, DefaultsPutBackANewCalendarsStyleAndColourCancelKeepsTheColour)
{
    CCalendarInfo info = Styled();
    D dialog(info);
    bool colourDialog = false;
    // Each step when another dialog comes up: the style dialog, the colour dialog over it,
    // the style dialog again.
    std::vector<std::function<void(HWND)>> steps{[&](HWND dlg) { ClickButton(dlg, D::IDC_COLOUR); },
                                                 [&](HWND h) {
                                                     colourDialog = true;
                                                     ClickButton(h, IDCANCEL);
                                                 },
                                                 [&](HWND dlg) {
                                                     ClickButton(dlg, D::IDC_DEFAULTS);
                                                     ClickButton(dlg, IDOK);
                                                 }};
    orvtest::ScriptDialogsInTurn(std::move(steps));
    ASSERT_EQ(dialog.DoModal(), IDOK);
    SetModalDialogHook(nullptr);
    EXPECT_TRUE(colourDialog);
    EXPECT_TRUE(dialog.ApplyTo(info));
    CCalendarInfo fresh;
    InitCalendarInfo(CALENDAR_MONTH, fresh);
    EXPECT_EQ(info.gridLines, fresh.gridLines);
    EXPECT_EQ(info.weekdayBand, fresh.weekdayBand);
    EXPECT_EQ(info.outline, fresh.outline);
    EXPECT_EQ(info.shadow, fresh.shadow);
    EXPECT_EQ(info.nameForm, fresh.nameForm);
    EXPECT_EQ(info.colour, fresh.colour);

    // A calendar already in the defaults: OK changes nothing.
    D again(info);
    Script({[&](HWND) { driver.Key(VK_RETURN); }});
    ASSERT_EQ(again.DoModal(), IDOK);
    EXPECT_FALSE(again.ApplyTo(info));
}

}  // namespace
