// File New in the program, driven by keys and clicks as a person goes through it: the
// project-type picker, the orientation step of the types that have one, and the new project
// of every type with its page, orientation and panels; Back and Cancel; what the flow keeps
// for the next time; the calendar of today; the preferences from the View menu; and what
// the picker, the orientation step and the preferences look like.
#include "tests/app/support/program_fixture.h"

#include "app/dialogs/preferencessheet.h"
#include "app/docframe.h"
#include "app/document/projectdocs.h"
#include "pageobjects/groupobject.h"
#include "app/newproject/filenew.h"
#include "pageobjects/pageobjectlist.h"
#include "platform/framework/ctime.h"
#include "tests/support/png_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

namespace {

using D = COrientationDialog;

// The PDF printer's Letter sheet, printed to its edges (document units of 1/1800 inch).
constexpr LONG kLetterWidth = 1800 * 17 / 2, kLetterHeight = 1800 * 11;

class FileNewFixture : public ::testing::Test, public ProgramFixture {
protected:
    std::string Fixture(const std::string& name) const
    {
        return std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/" + name;
    }
    std::string UserSettings() const
    {
        std::ifstream in(DataPath("ORV/USER001/USER.INI"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

struct NewCase {
    const char* name;
    INT16 type;
    std::vector<std::vector<int>> later;  // the buttons clicked in each dialog after the picker
    std::vector<std::string> seen;
    INT16 variant;
    INT16 orientation;  // the project's
    LONG width, height;
    int16_t panels;
    LONG pages;
    INT16 paperAfter;  // the paper index File New keeps for the next time
};
void PrintTo(const NewCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kPickerOnly{"picker"};
const std::vector<std::string> kPickerThenOrientation{"picker", "orientation"};
const std::vector<std::string> kPickerOrientationDate{"picker", "orientation", "calendar date"};

class FileNewTypeTest : public FileNewFixture, public ::testing::WithParamInterface<NewCase> {};

TEST_P(FileNewTypeTest, ReachesAnEmptyProjectOfTheTypeWithItsPageOrientationAndPanels)
{
    const NewCase& c = GetParam();
    ASSERT_TRUE(Start());
    EXPECT_EQ(NewProject(c.type, c.later), c.seen);
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->GetProjectInfo().m_type, c.type);
    EXPECT_EQ(doc->GetProjectInfo().m_variant, c.variant);
    EXPECT_EQ(doc->GetPrinterIndex(), c.orientation);
    RECT page;
    doc->GetPageBounds(&page);
    EXPECT_EQ(page.right - page.left, c.width);
    EXPECT_EQ(page.bottom - page.top, c.height);
    EXPECT_EQ(doc->GetProjectInfo().m_panelCount, c.panels);
    EXPECT_EQ(doc->GetPageCount(), c.pages);
    // Empty but for what the type itself holds on its first page: a card's panel groups
    // (the half-fold card's inside is on the other side), a banner's text, a calendar.
    ASSERT_TRUE(doc->GetCurrentObjectList());
    const int own = c.type == PROJECT_CARD || c.type == PROJECT_NOTE_CARD ? 3
                    : c.type == PROJECT_HALF_FOLD_CARD                     ? 2
                    : c.type == PROJECT_BANNER || c.type == PROJECT_CALENDAR ? 1
                                                                             : 0;
    if (auto* card = dynamic_cast<CCardDoc*>(doc)) {
        // The card opens on its front: what is made or picked is the front's.
        ASSERT_TRUE(card->GetPanelGroup(0));
        EXPECT_EQ(doc->GetCurrentObjectList(), &card->GetPanelGroup(0)->m_members);
        EXPECT_EQ(doc->GetCurrentObjectList()->GetCount(), 0);
        CCardPanelScope sheet(doc, -2);
        EXPECT_EQ(doc->GetCurrentObjectList()->GetCount(), own);
    } else {
        EXPECT_EQ(doc->GetCurrentObjectList()->GetCount(), own);
    }
    EXPECT_EQ(app->GetNewProjectSettings().m_type, c.type);
    EXPECT_EQ(app->GetNewProjectSettings().m_paperIndex, c.paperAfter);
    EXPECT_EQ(app->CountOpenDocuments(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    EveryType, FileNewTypeTest,
    ::testing::Values(
        NewCase{"poster", PROJECT_POSTER, {{}}, kPickerThenOrientation, 0, 0, kLetterWidth, kLetterHeight, 1, 1, 0},
        NewCase{"poster_wide", PROJECT_POSTER, {{D::IDC_SECOND_ORIENTATION}}, kPickerThenOrientation, 0, 1,
                kLetterHeight, kLetterWidth, 1, 1, 1},
        NewCase{"card", PROJECT_CARD, {{}}, kPickerThenOrientation, 1, 0, kLetterWidth, kLetterHeight, 3, 1, 0},
        NewCase{"card_second_fold", PROJECT_CARD, {{D::IDC_SECOND_FOLD}}, kPickerThenOrientation, 2, 0, kLetterWidth,
                kLetterHeight, 3, 1, 0},
        // A half-fold card lies across the other sheet, and the flow keeps that one.
        NewCase{"half_fold_card", PROJECT_HALF_FOLD_CARD, {{}}, kPickerThenOrientation, 1, 1, kLetterHeight,
                kLetterWidth, 3, 2, 1},
        NewCase{"half_fold_card_wide", PROJECT_HALF_FOLD_CARD, {{D::IDC_SECOND_ORIENTATION}}, kPickerThenOrientation,
                2, 0, kLetterWidth, kLetterHeight, 3, 2, 0},
        // A banner asks nothing more: the wide sheet at once.
        NewCase{"banner", PROJECT_BANNER, {}, kPickerOnly, 0, 1, kLetterHeight, kLetterWidth, 1, 1, 1},
        // A calendar asks its date after its orientation.
        NewCase{"calendar", PROJECT_CALENDAR, {{}, {}}, kPickerOrientationDate, 0, 0, kLetterWidth, kLetterHeight, 1,
                1, 0},
        NewCase{"calendar_wide", PROJECT_CALENDAR, {{D::IDC_SECOND_ORIENTATION}, {}}, kPickerOrientationDate, 0, 1,
                kLetterHeight, kLetterWidth, 1, 1, 1},
        // One label of the program's first sheet, 2 5/8 by 1 inch.
        NewCase{"labels", PROJECT_LABELS, {{}}, {"picker", "label sheet"}, 0, 0, 1800 * 21 / 8, 1800, 1, 1, 0},
        // The first envelope size, 9 1/2 by 4 1/8 inches, on the wide sheet.
        NewCase{"envelope", PROJECT_ENVELOPE, {{}}, {"picker", "envelope size"}, 0, 1, 1800 * 19 / 2, 1800 * 33 / 8, 1,
                1, 1},
        // One card of the sheet of ten, 3.5 by 2 inches, across the other orientation (the
        // flow keeps the one chosen): every card lies inside what the PDF printer prints, so
        // no margin of the sheet is kept.
        NewCase{"business_cards", PROJECT_BUSINESS_CARDS, {{}}, kPickerThenOrientation, 0, 0, 1800 * 7 / 2,
                1800 * 2, 1, 1, 1},
        NewCase{"certificate", PROJECT_CERTIFICATE, {{}}, kPickerThenOrientation, 0, 0, kLetterWidth, kLetterHeight,
                1, 1, 0},
        NewCase{"note_card_second_fold", PROJECT_NOTE_CARD, {{D::IDC_SECOND_FOLD}}, kPickerThenOrientation, 2, 0,
                kLetterWidth, kLetterHeight, 3, 1, 0},
        NewCase{"fax_cover", PROJECT_FAX_COVER, {{}}, kPickerThenOrientation, 0, 0, kLetterWidth, kLetterHeight, 1,
                1, 0},
        NewCase{"stationery", PROJECT_STATIONERY, {{}}, kPickerThenOrientation, 0, 0, kLetterWidth, kLetterHeight, 1,
                1, 0},
        NewCase{"newsletter", PROJECT_NEWSLETTER, {{}}, kPickerThenOrientation, 0, 0, kLetterWidth, kLetterHeight, 1,
                1, 0},
        // Three panels: layout 2 plus the choice; the brochure lies across the other sheet.
        NewCase{"brochure_three_panels", PROJECT_BROCHURE, {{D::IDC_THREE_PANELS}}, kPickerThenOrientation, 3, 1,
                kLetterHeight, kLetterWidth, 1, 2, 0}),
    [](const ::testing::TestParamInfo<NewCase>& info) { return std::string(info.param.name); });

// Back in the orientation step shows the picker again on the type chosen; Cancel there or
// in the picker makes nothing, and the choices made so far stay for the next time.
TEST_F(FileNewFixture, BackReturnsToThePickerAndCancelMakesNothing)
{
    ASSERT_TRUE(Start());
    std::vector<std::string> seen;
    int chosenLine = -1;
    ScriptModalDialogs({[&](HWND h) {
                            seen.push_back(DialogKind(h));
                            driver.Key(VK_HOME);
                            driver.Key(VK_DOWN);  // the greeting card
                            driver.Key(VK_RETURN);
                        },
                        [&](HWND h) {
                            seen.push_back(DialogKind(h));
                            ClickItem(h, D::IDC_SECOND_FOLD);
                            ClickItem(h, CBackdropDialog::IDC_BACK);
                        },
                        [&](HWND h) {
                            seen.push_back(DialogKind(h));
                            chosenLine = static_cast<int>(
                                ::SendDlgItemMessage(h, CProjectTypeDialog::IDC_TYPES, LB_GETCURSEL, 0, 0));
                            driver.Key(VK_RETURN);
                        },
                        [&](HWND h) {
                            seen.push_back(DialogKind(h));
                            driver.Key(VK_ESCAPE);
                        }});
    driver.KeyWith(VK_CONTROL, 'N');
    Idle();
    SetModalDialogHook(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"picker", "orientation", "picker", "orientation"}));
    EXPECT_EQ(chosenLine, PickerLine(PROJECT_CARD));
    EXPECT_EQ(app->CountOpenDocuments(), 0);
    EXPECT_EQ(app->GetNewProjectSettings().m_type, PROJECT_CARD);

    // Cancel in the picker.
    seen.clear();
    ScriptModalDialogs({[&](HWND h) {
        seen.push_back(DialogKind(h));
        driver.Key(VK_ESCAPE);
    }});
    driver.KeyWith(VK_CONTROL, 'N');
    Idle();
    SetModalDialogHook(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"picker"}));
    EXPECT_EQ(app->CountOpenDocuments(), 0);
}

// The picker lists the program's templates by the type each knows, whatever its resource:
// the scratch template is a newsletter's, and not offered.
TEST_F(FileNewFixture, ThePickerTakesEachTemplatesOwnType)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(app->GetScratchTemplate());
    EXPECT_EQ(GetTemplateProjectType(app->GetScratchTemplate()), PROJECT_NEWSLETTER);
    std::vector<CDocTemplate*> list = GetTemplateList(app.get());
    ASSERT_EQ(list.size(), 14u);
    for (INT16 type = PROJECT_FIRST_TYPE; type <= PROJECT_LAST_TYPE; ++type)
        EXPECT_EQ(GetTemplateProjectType(list[PickerLine(type)]), type) << type;
}

// A picture handed over for a new project goes with the next File New only, also when that
// one is cancelled.
TEST_F(FileNewFixture, AHandedPictureIsTakenByOneFileNewOnly)
{
    ASSERT_TRUE(Start());
    app->SetPendingPicture(CPendingPicture{"[[A]]\\PICTURES\\SUN.BMP", "C:\\ART\\SUN.BMP", 7});
    ScriptModalDialogs({[&](HWND) { driver.Key(VK_ESCAPE); }});
    driver.KeyWith(VK_CONTROL, 'N');
    Idle();
    SetModalDialogHook(nullptr);
    EXPECT_FALSE(app->GetPendingPicture().IsSet());

    app->SetPendingPicture(CPendingPicture{"[[A]]\\PICTURES\\SUN.BMP", "", 0});
    NewProject(PROJECT_POSTER);
    EXPECT_TRUE(ActiveProject());
    EXPECT_FALSE(app->GetPendingPicture().IsSet());
}

// A new calendar is of this month, on the week row of today, with every weekday.
TEST_F(FileNewFixture, ANewCalendarIsOfThisMonth)
{
    ASSERT_TRUE(Start());
    const CTime before = CTime::GetCurrentTime();
    NewProject(PROJECT_CALENDAR, {{}, {}});
    const CTime after = CTime::GetCurrentTime();
    ASSERT_TRUE(ActiveProject());
    const CNewProjectSettings& settings = app->GetNewProjectSettings();
    ASSERT_EQ(settings.m_pCalendar, &app->GetCalendarInfo());
    const CCalendarInfo& info = *settings.m_pCalendar;
    const bool sameDay = before.GetDay() == after.GetDay();
    if (sameDay) {
        EXPECT_EQ(info.year, before.GetYear());
        EXPECT_EQ(info.month, before.GetMonth() - 1);
        // The row of today: the first of the month falls on weekday f, so today is in row
        // (day - 1 + f) / 7.
        const int f = ((before.GetDayOfWeek() - 1) - (before.GetDay() - 1) % 7 + 7) % 7;
        EXPECT_EQ(info.week, (before.GetDay() - 1 + f) / 7);
    }
    EXPECT_EQ(info.kind, CALENDAR_MONTH);
    EXPECT_EQ(info.firstWeekday, 0);
    EXPECT_EQ(info.lastWeekday, 6);
}

// The week list of the date step for months whose calendars are known: each range runs
// from a Sunday (or the 1st) to the Saturday after (or the month's end), in the day numbers
// the calendar prints.
TEST(CalendarDateStep, TheWeekListHoldsTheMonthsWeeksAsDayRanges)
{
    struct Case {
        const char* month;
        int year, index;
        std::vector<std::string> ranges;
    } cases[] = {
        // 31 days from a Wednesday.
        {"January 2025", 2025, 0, {"1st to 4th", "5th to 11th", "12th to 18th", "19th to 25th", "26th to 31st"}},
        // 28 days from a Sunday: four whole weeks.
        {"February 2015", 2015, 1, {"1st to 7th", "8th to 14th", "15th to 21st", "22nd to 28th"}},
        // A leap February from a Thursday.
        {"February 2024", 2024, 1, {"1st to 3rd", "4th to 10th", "11th to 17th", "18th to 24th", "25th to 29th"}},
        // A common February from a Saturday.
        {"February 2025", 2025, 1, {"1st to 1st", "2nd to 8th", "9th to 15th", "16th to 22nd", "23rd to 28th"}},
        // The switch: Tuesday the 2nd was followed by Thursday the 14th.
        {"September 1752", 1752, 8, {"1st to 16th", "17th to 23rd", "24th to 30th"}},
        // The month before it still ran by the old rule: 1 August 1752 was a Saturday.
        {"August 1752", 1752, 7,
         {"1st to 1st", "2nd to 8th", "9th to 15th", "16th to 22nd", "23rd to 29th", "30th to 31st"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const CString& range : CCalendarDateDialog::WeekRanges(c.year, c.index))
            got.emplace_back(static_cast<LPCSTR>(range));
        EXPECT_EQ(got, c.ranges) << c.month;
    }
    EXPECT_TRUE(CCalendarDateDialog::WeekRanges(3000, 0).empty()) << "beyond the years the dates are known";
    for (int day : {11, 12, 13, 111})
        EXPECT_STREQ(CCalendarDateDialog::OrdinalSuffix(day), "th") << day;
}

// The date step in File New: a week calendar of September 1752 chosen by clicks and typing,
// its third week picked from the list; Back returns to the orientation; a year the
// calendars do not know is refused with the range message and the step stays.
TEST_F(FileNewFixture, TheDateStepMakesTheCalendarOfTheWeekChosen)
{
    ASSERT_TRUE(Start());
    ScriptedMessageBoxes boxes;
    std::vector<std::string> seen, weeks;
    std::vector<ModalDialogHook> steps{
        [&](HWND h) {
            seen.push_back(DialogKind(h));
            driver.Key(VK_HOME);
            for (int i = 0; i < PickerLine(PROJECT_CALENDAR); ++i)
                driver.Key(VK_DOWN);
            driver.Key(VK_RETURN);
        },
        [&](HWND h) {
            seen.push_back(DialogKind(h));
            driver.Key(VK_RETURN);
        },
        [&](HWND h) {
            seen.push_back(DialogKind(h));
            ClickItem(h, CBackdropDialog::IDC_BACK);
        },
        [&](HWND h) {
            seen.push_back(DialogKind(h));
            driver.Key(VK_RETURN);
        },
        [&](HWND h) {
            seen.push_back(DialogKind(h));
            ClickItem(h, CCalendarDateDialog::IDC_WEEK);
            Type(h, CCalendarDateDialog::IDC_YEAR, "5000");
            driver.Key(VK_RETURN);
        },
        [&](HWND h) {
            // Refused: the step is still there. The year and month as a person gives them.
            seen.push_back(DialogKind(h));
            Type(h, CCalendarDateDialog::IDC_YEAR, "1752");
            ::SetFocus(::GetDlgItem(h, CCalendarDateDialog::IDC_MONTH));
            driver.Key(VK_HOME);
            for (int i = 0; i < 8; ++i)
                driver.Key(VK_DOWN);
        },
        [&](HWND h) {
            HWND list = ::GetDlgItem(h, CCalendarDateDialog::IDC_WEEKS);
            for (LRESULT i = 0, n = ::SendMessage(list, CB_GETCOUNT, 0, 0); i < n; ++i) {
                char text[64] = {};
                ::SendMessage(list, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
                weeks.emplace_back(text);
            }
            ::SetFocus(list);
            driver.Key(VK_HOME);
            driver.Key(VK_DOWN);
            driver.Key(VK_DOWN);
        },
        [&](HWND) { driver.Key(VK_RETURN); },
    };
    ScriptModalDialogs(std::move(steps));
    driver.KeyWith(VK_CONTROL, 'N');
    Idle();
    SetModalDialogHook(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"picker", "orientation", "calendar date", "orientation",
                                              "calendar date", "calendar date"}));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].text.find("2999"), std::string::npos) << boxes.Shown()[0].text;
    EXPECT_EQ(weeks, (std::vector<std::string>{"1st to 16th", "17th to 23rd", "24th to 30th"}));
    ASSERT_TRUE(ActiveProject());
    const CCalendarInfo& info = app->GetCalendarInfo();
    EXPECT_EQ(info.kind, CALENDAR_WEEK);
    EXPECT_EQ(info.year, 1752);
    EXPECT_EQ(info.month, 8);
    EXPECT_EQ(info.week, 2);
    EXPECT_TRUE(ActiveProject()->GetCalendarObject());
}

// What a person sees of the date step: a week calendar of September 1752, its weeks listed.
TEST_F(FileNewFixture, TheDateStepLooksAsExpected)
{
    ASSERT_TRUE(Start());
    ScriptModalDialogs({[&](HWND) {
                            driver.Key(VK_HOME);
                            for (int i = 0; i < PickerLine(PROJECT_CALENDAR); ++i)
                                driver.Key(VK_DOWN);
                            driver.Key(VK_RETURN);
                        },
                        [&](HWND) { driver.Key(VK_RETURN); },
                        [&](HWND h) {
                            Type(h, CCalendarDateDialog::IDC_YEAR, "1752");
                            ::SetFocus(::GetDlgItem(h, CCalendarDateDialog::IDC_MONTH));
                            driver.Key(VK_HOME);
                            for (int i = 0; i < 8; ++i)
                                driver.Key(VK_DOWN);
                            ClickItem(h, CCalendarDateDialog::IDC_WEEK);
                        },
                        [&](HWND h) {
                            // The second week, whatever today's is.
                            ::SetFocus(::GetDlgItem(h, CCalendarDateDialog::IDC_WEEKS));
                            driver.Key(VK_HOME);
                            driver.Key(VK_DOWN);
                        },
                        [&](HWND h) {
                            TestDriver::Screenshot(h, dir.Picture("calendar_date.png"));
                            driver.Key(VK_ESCAPE);
                        }});
    driver.KeyWith(VK_CONTROL, 'N');
    Idle();
    SetModalDialogHook(nullptr);
    orvtest::ExpectPngMatchesFixture(dir.Picture("calendar_date.png"), Fixture("calendar_date.png"));
}

// The week row of days whose calendars are known: the row counts from the row of the 1st.
TEST(FileNewCalendar, TheWeekRowIsTheRowOfTheDayInItsMonth)
{
    struct Case {
        const char* date;
        int day, weekday, row;
    } cases[] = {
        {"Friday 1 March 2024", 1, 5, 0},      {"Saturday 2 March 2024", 2, 6, 0},
        {"Sunday 3 March 2024", 3, 0, 1},      {"Sunday 31 March 2024", 31, 0, 5},
        {"Tuesday 31 October 2023", 31, 2, 4}, {"Saturday 28 February 2026", 28, 6, 3},
        {"Sunday 1 February 2026", 1, 0, 0},   {"Saturday 1 May 2021", 1, 6, 0},
        {"Sunday 2 May 2021", 2, 0, 1},        {"Monday 31 May 2021", 31, 1, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WeekRowOfDay(c.day, c.weekday), c.row) << c.date;
    CCalendarInfo info;
    info.gridLines = 0;
    info.week = 9;
    SetUpCalendarOfDate(info, 2024, 2, 31, 0);
    EXPECT_EQ(info.year, 2024);
    EXPECT_EQ(info.month, 2);
    EXPECT_EQ(info.week, 5);
    EXPECT_EQ(info.gridLines, 2) << "the description starts from its defaults";
}

// View > Preferences shows the sheet on its first page; OK with the sound off keeps that in
// the user's settings and in the program.
TEST_F(FileNewFixture, ThePreferencesComeFromTheViewMenu)
{
    ASSERT_TRUE(Start());
    std::string kind;
    ScriptModalDialogs({[&](HWND h) {
                            kind = Text(h);
                            TestDriver::Screenshot(h, dir.Picture("program_preferences.png"));
                            ClickItem(h, CSoundPage::IDC_OFF);
                        },
                        [&](HWND) { driver.Key(VK_RETURN); }});
    driver.KeyWith(VK_MENU, 'V');
    driver.Then([this] { driver.Key('P'); });
    Idle();
    SetModalDialogHook(nullptr);
    EXPECT_EQ(kind, "Preferences");
    EXPECT_EQ(app->GetConfiguration().soundEffects, 0);
    EXPECT_NE(UserSettings().find("Sound Effects=0"), std::string::npos) << UserSettings();
    orvtest::ExpectPngMatchesFixture(dir.Picture("program_preferences.png"), Fixture("preferences.png"));
}

// What a person sees of File New: the picker on the type chosen last, and the orientation
// step of a greeting card with its picture of the card.
TEST_F(FileNewFixture, ThePickerAndTheOrientationStepLookAsExpected)
{
    ASSERT_TRUE(Start());
    // The side picture is the first of its turn, whatever other tests of the run showed.
    CBackdropDialog::RestartPictureTurns();
    ScriptModalDialogs({[&](HWND h) {
                            TestDriver::Screenshot(h, dir.Picture("program_picker.png"));
                            driver.Key(VK_HOME);
                            driver.Key(VK_DOWN);
                            driver.Key(VK_RETURN);
                        },
                        [&](HWND h) {
                            TestDriver::Screenshot(h, dir.Picture("program_orientation.png"));
                            driver.Key(VK_ESCAPE);
                        }});
    driver.KeyWith(VK_CONTROL, 'N');
    Idle();
    SetModalDialogHook(nullptr);
    orvtest::ExpectPngMatchesFixture(dir.Picture("program_picker.png"), Fixture("picker.png"));
    orvtest::ExpectPngMatchesFixture(dir.Picture("program_orientation.png"), Fixture("orientation.png"));
}

// The label step lists the sheets of the kind chosen: continuous forms after a click on
// Continuous; the sheet picked by keys is the new project's, and File New offers it again
// next time. Back returns to the picker.
TEST_F(FileNewFixture, TheLabelStepGivesTheProjectTheSheetChosen)
{
    ASSERT_TRUE(Start());
    std::vector<std::string> seen;
    std::string chosen, shown;
    int lines = 0;
    ScriptModalDialogs({[&](HWND h) {
                            seen.push_back(DialogKind(h));
                            driver.Key(VK_HOME);
                            for (int i = 0; i < PickerLine(PROJECT_LABELS); ++i)
                                driver.Key(VK_DOWN);
                            driver.Key(VK_RETURN);
                        },
                        [&](HWND h) {
                            seen.push_back(DialogKind(h));
                            ClickItem(h, CBackdropDialog::IDC_BACK);
                        },
                        [&](HWND h) {
                            seen.push_back(DialogKind(h));
                            driver.Key(VK_RETURN);
                        },
                        [&](HWND h) {
                            seen.push_back(DialogKind(h));
                            ClickItem(h, CLabelTypeDialog::IDC_CONTINUOUS);
                        },
                        // Each step at the next idle point, once the input before it is taken.
                        [&](HWND h) {
                            HWND list = ::GetDlgItem(h, CLabelTypeDialog::IDC_LIST);
                            lines = static_cast<int>(::SendMessage(list, LB_GETCOUNT, 0, 0));
                            ::SetFocus(list);
                            driver.Key(VK_DOWN);
                        },
                        [&](HWND h) {
                            HWND list = ::GetDlgItem(h, CLabelTypeDialog::IDC_LIST);
                            char text[128] = {};
                            ::SendMessage(list, LB_GETTEXT, WPARAM(::SendMessage(list, LB_GETCURSEL, 0, 0)),
                                          reinterpret_cast<LPARAM>(text));
                            chosen = text;
                            CLabelPreview* preview = GetLabelPreview(CWnd::FromHandle(h), CLabelTypeDialog::IDC_PREVIEW);
                            shown = preview && preview->m_layout ? static_cast<LPCSTR>(preview->m_layout->m_name) : "";
                            driver.Key(VK_RETURN);
                        }});
    driver.KeyWith(VK_CONTROL, 'N');
    Idle();
    SetModalDialogHook(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"picker", "label sheet", "picker", "label sheet"}));
    EXPECT_EQ(lines, 3) << "the program's continuous forms";
    EXPECT_EQ(chosen, "Continuous address labels, two across");
    EXPECT_EQ(shown, chosen) << "the preview follows the list";
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc);
    const CLabelSheetLayout* sheet = doc->GetDirectory()->GetLabelSheetLayout();
    EXPECT_EQ(std::string(sheet->m_name), chosen);
    EXPECT_EQ(sheet->m_sheetKind, 1);
    EXPECT_EQ(sheet->m_columns, 2);
    RECT page;
    doc->GetPageBounds(&page);
    EXPECT_EQ(page.right, 1800 * 7 / 2);
    EXPECT_EQ(page.bottom, 1800 * 15 / 16);

    // Next time the list opens on continuous forms, on that sheet.
    std::string again;
    int kind = -1;
    ScriptModalDialogs({[&](HWND) { driver.Key(VK_RETURN); },
                        [&](HWND h) {
                            kind = ::IsDlgButtonChecked(h, CLabelTypeDialog::IDC_CONTINUOUS) ? 1 : 0;
                            HWND list = ::GetDlgItem(h, CLabelTypeDialog::IDC_LIST);
                            char text[128] = {};
                            ::SendMessage(list, LB_GETTEXT, WPARAM(::SendMessage(list, LB_GETCURSEL, 0, 0)),
                                          reinterpret_cast<LPARAM>(text));
                            again = text;
                            driver.Key(VK_ESCAPE);
                        }});
    driver.KeyWith(VK_CONTROL, 'N');
    Idle();
    SetModalDialogHook(nullptr);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(again, chosen);
}

// A label sheets' file that is damaged is said so, and the sheets it still holds are offered.
TEST_F(FileNewFixture, ADamagedSheetFileIsSaidSoAndWhatItHoldsIsOffered)
{
    const std::string labels = dir.File("install/LABELS.DAT");
    std::filesystem::resize_file(labels, 10 + 2 * 150);
    ASSERT_TRUE(Start());
    ScriptedMessageBoxes boxes;
    int lines = -1;
    ScriptModalDialogs({[&](HWND) {
                            driver.Key(VK_HOME);
                            for (int i = 0; i < PickerLine(PROJECT_LABELS); ++i)
                                driver.Key(VK_DOWN);
                            driver.Key(VK_RETURN);
                        },
                        [&](HWND h) {
                            lines = static_cast<int>(
                                ::SendDlgItemMessage(h, CLabelTypeDialog::IDC_LIST, LB_GETCOUNT, 0, 0));
                            driver.Key(VK_ESCAPE);
                        }});
    driver.KeyWith(VK_CONTROL, 'N');
    Idle();
    SetModalDialogHook(nullptr);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    const std::string message = boxes.Shown()[0].text;
    EXPECT_NE(message.find("LABELS.DAT is damaged: 1 of its 19 sheets could be read."), std::string::npos)
        << message;
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(app->CountOpenDocuments(), 0);
}

// What a person sees of the label and envelope steps.
TEST_F(FileNewFixture, TheLabelAndEnvelopeStepsLookAsExpected)
{
    ASSERT_TRUE(Start());
    for (INT16 type : {PROJECT_LABELS, PROJECT_ENVELOPE}) {
        const std::string name = type == PROJECT_LABELS ? "label_sheet.png" : "envelope_size.png";
        ScriptModalDialogs({[&](HWND) {
                                driver.Key(VK_HOME);
                                for (int i = 0; i < PickerLine(type); ++i)
                                    driver.Key(VK_DOWN);
                                driver.Key(VK_RETURN);
                            },
                            [&](HWND h) {
                                // A sheet with an extra gap between its rows; the catalog envelope.
                                ::SetFocus(::GetDlgItem(h, type == PROJECT_LABELS ? CLabelTypeDialog::IDC_LIST
                                                                                  : CEnvelopeSizeDialog::IDC_LIST));
                                driver.Key(VK_END);
                                for (int i = 0; i < (type == PROJECT_LABELS ? 2 : 3); ++i)
                                    driver.Key(VK_UP);
                            },
                            [&](HWND h) {
                                TestDriver::Screenshot(h, dir.Picture(name));
                                driver.Key(VK_ESCAPE);
                            }});
        driver.KeyWith(VK_CONTROL, 'N');
        Idle();
        SetModalDialogHook(nullptr);
        orvtest::ExpectPngMatchesFixture(dir.Picture(name), Fixture(name));
    }
}

}  // namespace
