// The program hands the views' calendar commands its calendar style dialog: OK with a change
// answers the changed style, Cancel leaves the calendar's description as it was.
#include "app/newproject/calendarstyledialog.h"
#include "tests/app/support/program_fixture.h"
#include "view/types/calendarchooser.h"

namespace {

class CalendarStyleProgramTest : public ::testing::Test, public ProgramFixture {};

TEST_F(CalendarStyleProgramTest, TheCalendarCommandsReachTheStyleDialog)
{
    ASSERT_TRUE(Start());
    CCalendarInfo info;
    InitCalendarInfo(CALENDAR_MONTH, info);
    std::string caption;
    ScriptModalDialogs({[&](HWND h) {
        caption = Text(h);
        ClickItem(h, CCalendarStyleDialog::IDC_GRID_LINES);
        ClickItem(h, IDOK);
    }});
    EXPECT_TRUE(ChooseCalendarStyle(Frame(), info));
    SetModalDialogHook(nullptr);
    EXPECT_EQ(caption, "Calendar Style");
    EXPECT_EQ(info.gridLines, 0);

    ScriptModalDialogs({[&](HWND h) {
        ClickItem(h, CCalendarStyleDialog::IDC_BAND + 2);
        ClickItem(h, IDCANCEL);
    }});
    EXPECT_FALSE(ChooseCalendarStyle(Frame(), info));
    SetModalDialogHook(nullptr);
    EXPECT_EQ(info.weekdayBand, 1) << "Cancel keeps the band";
}

}  // namespace
