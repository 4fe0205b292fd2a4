// A calendar's days and description as undoable steps: picking a day cell and stepping between
// days with the keys, clearing a day, dropping a day's content onto another, a new month and
// year (the title following), the weekday names' style; and the title's text search.
#include "app/document/projectdocs.h"
#include "graphics/pictures/pictureobject.h"
#include "platform/user/messagebox.h"
#include "tests/storage/support/failing_device.h"
#include "tests/view/core/view_fixture.h"
#include "tests/view/editing/placing_commands.h"
#include "text/calendar/calendarbuild.h"
#include "text/calendar/calendarobject.h"
#include "text/editing/txp.h"
#include "text/model/textrecord.h"
#include "view/editing/calendarcommands.h"
#include "view/editing/documentedits.h"
#include "view/editing/selecttool.h"
#include "view/selection/selection.h"
#include "view/tools/viewtools.h"

#include <string>
#include <vector>

namespace {

// Fixture for editing a calendar project. SetUp makes a January 2024 document and shows it in a
// real view, tests drive it with window messages or by calling the edit functions, and the results
// are read back from the calendar, the selection, the command list and the serialized page. Days
// are addressed by zero-based index throughout, so index 9 is the 10th.
class CalendarEditTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        RegisterPictureObjectTypes();
        RegisterViewTools();
        // The undo limit is program-wide, so it is lifted here and again in TearDown; a low limit
        // left behind would drop steps these tests undo.
        SetUndoLimit(-1);
        InitCalendarInfo(CALENDAR_MONTH, info);
        // The month counts from zero too. January has 31 days, so the valid day indexes are 0 to
        // 30.
        info.year = 2024, info.month = 0;  // January 2024 begins on a Monday
        // The settings keep only a pointer to info, and the document is created from them, so info
        // is filled in first and lives in the fixture.
        settings.m_pCalendar = &info;
        settings.m_paperIndex = 1;
        // Must be set before OnNewDocument below, which builds the calendar from the project
        // settings.
        GetDocumentContext().newProject = &settings;
        doc.reset(static_cast<COrvDoc*>(GetProjectDocumentClass(PROJECT_CALENDAR)->CreateObject()));
        // The unique_ptr owns the document. With auto-delete left on, closing it would delete it a
        // first time and the reset in TearDown a second time.
        doc->m_bAutoDelete = FALSE;
        ASSERT_TRUE(doc->OnNewDocument());
        // Borrowed from the document: the pointer is good only until TearDown closes it.
        calendar = dynamic_cast<CCalendarObject*>(doc->GetCalendarObject());
        ASSERT_TRUE(calendar);
        frame->Create(nullptr, "view", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 640, 480));
        frameWindow = frame->GetSafeHwnd();
        CCreateContext context;
        context.m_pCurrentDoc = doc.get();
        view = new COrvView;
        RECT client;
        ::GetClientRect(frame->GetSafeHwnd(), &client);
        ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, frame, 0xE900, &context));
        view->OnInitialUpdate();
        Settle();
        // Message boxes are answered here instead of waiting for a user. The lambda reads the
        // answer member when a box comes up, so a test can change its reply between two calls, and
        // the text of each box is kept for checking.
        previousAnswerer = SetMessageBoxAnswerer([this](const MessageBoxRequest& r) {
            questions.push_back(r.text);
            return answer;
        });
    }
    void TearDown() override
    {
        // The installed answerer captures this fixture, so it has to go before the fixture does.
        SetMessageBoxAnswerer(previousAnswerer);
        if (::IsWindow(frameWindow))
            ::DestroyWindow(frameWindow);
        // Lets the messages left by the destroyed window run while the document still exists.
        driver.RunUntilIdle();
        // Windows go first, then the document is closed, then freed; the view holds on to the
        // document while it lives.
        if (doc) {
            doc->OnCloseDocument();
            doc.reset();
        }
        SetUndoLimit(-1);
        DocumentTest::TearDown();
    }
    // Alternates message handling with idle steps until OnIdleStep reports nothing left. The bound
    // of 200 rounds keeps a document that never comes to rest from hanging the test.
    void Settle()
    {
        for (int i = 0; i < 200; ++i) {
            driver.RunUntilIdle();
            if (!doc->OnIdleStep())
                break;
        }
        driver.RunUntilIdle();
    }
    // Serializes the current page's objects to bytes. Comparing two such snapshots shows whether
    // an undo restored the page exactly, including details a test does not check by name.
    std::vector<uint8_t> Records() const
    {
        CByteVectorDevice out;
        EXPECT_EQ(WriteObjectList(&out, doc->GetCurrentObjectList()), 0);
        return out.Bytes();
    }
    // Document coordinates to the view's device pixels, under the zoom and scroll position in
    // force at the call; a point converted earlier is stale after either changes.
    POINT Device(POINT p) const
    {
        const CRenderContext& rc = view->GetRenderContext();
        return POINT{rc.DocToDeviceX(p.x), rc.DocToDeviceY(p.y)};
    }
    // The centre in document coordinates, so it needs Device before it can go into a mouse
    // message. The cell is not checked for null: the index must be a day the month has.
    POINT CellCentre(int index)
    {
        const RECT r = calendar->GetDayCell(index)->GetBounds();
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Sent, not posted: the view has handled the message when this returns. The point is packed
    // into two 16-bit halves.
    void Mouse(UINT message, POINT device, WPARAM keys)
    {
        ::SendMessage(view->GetSafeHwnd(), message, keys, MAKELPARAM(device.x, device.y));
    }
    // Press and release fall on the same pixel, so the click is not taken for a drag of the cell.
    void ClickCell(int index)
    {
        const POINT p = Device(CellCentre(index));
        Mouse(WM_LBUTTONDOWN, p, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, p, 0);
        // Far enough apart in time that the next press is no double click.
        driver.RunUntilIdle();
    }
    // The repeat count travels in the low word of lParam, so a count of 3 is one message that
    // stands for three key presses.
    void Key(UINT key, UINT repeat = 1)
    {
        ::SendMessage(view->GetSafeHwnd(), WM_KEYDOWN, key, repeat);
        ::SendMessage(view->GetSafeHwnd(), WM_KEYUP, key, 1);
    }
    // A day's text holding the characters.
    CTextFrameObject* GiveText(int index, const char* characters)
    {
        // TRUE has the calendar make a text when the day has none; with FALSE such a day gives
        // null. The function returns a value, which rules out gtest's ASSERT macros, hence EXPECT
        // followed by a return.
        CTextFrameObject* text = calendar->GetDayText(index, TRUE);
        EXPECT_TRUE(text);
        if (!text)
            return nullptr;
        // The characters go in through a text editor attached to the frame's record, which is
        // reset before it goes out of scope.
        CTxp txp(doc->GetDatabase());
        EXPECT_EQ(txp_attach_record(&txp, text->GetFrameNumber(), doc->GetDatabase(), 0, nullptr, 0), 0);
        txp_insert_string(&txp, characters);
        txp_reset(&txp, FALSE);
        return text;
    }
    // The picture is created in the document's database and then handed to the calendar; the
    // returned pointer lets a test check later that the very same object came back.
    CPageObject* GivePicture(int index)
    {
        auto* picture = dynamic_cast<CPageObject*>(doc->GetDatabase()->CreateObjectOfType(OBJECT_PICTURE, 0));
        EXPECT_TRUE(picture);
        if (picture)
            calendar->SetDayPicture(picture, index, TRUE);
        return picture;
    }
    // A null frame and a frame without a record both give an empty string, so a test that must
    // tell a missing text from an empty one checks the pointer as well.
    std::u16string Characters(CTextFrameObject* frameObject)
    {
        std::u16string out;
        CTextRecord* text = frameObject ? frameObject->GetTextRecord() : nullptr;
        if (!text)
            return out;
        for (LONG i = 0; i < text->GetLength(); ++i)
            out += static_cast<char16_t>(text->GetCharAt(i));
        // Pairs with GetTextRecord above; the early return needs no release because it got no
        // record.
        ReleaseRecord(text);
        return out;
    }

    TestDriver driver{800, 600};
    CCalendarInfo info;
    std::unique_ptr<COrvDoc> doc;
    CCalendarObject* calendar = nullptr;
    CFrameWnd* frame = new CFrameWnd;  // deletes itself with its window
    COrvView* view = nullptr;
    HWND frameWindow{};
    std::vector<std::string> questions;
    // Yes unless a test says otherwise, so a clearing goes through by default.
    int answer = IDYES;
    MessageBoxAnswerer previousAnswerer;
};

TEST_F(CalendarEditTest, AClickPicksADayCellAndTheKeysStepFromDayToDay)
{
    ClickCell(9);
    ASSERT_EQ(SelectedCalendarDay(doc.get()), 9);
    EXPECT_EQ(GetSelection(doc.get()).size(), 1u);
    EXPECT_EQ(GetFirstSelected(doc.get()), calendar->GetDayCell(9)) << "the cell, not the calendar";
    EXPECT_EQ(calendar->m_currentDay, 9);
    Key(VK_RIGHT);
    EXPECT_EQ(SelectedCalendarDay(doc.get()), 10);
    // One message with a repeat of 3: from index 10 to 7.
    Key(VK_LEFT, 3);
    EXPECT_EQ(SelectedCalendarDay(doc.get()), 7);
    Key(VK_TAB);
    EXPECT_EQ(SelectedCalendarDay(doc.get()), 8);
    // Before the first day and after the last the selection stays.
    ClickCell(0);
    Key(VK_LEFT);
    EXPECT_EQ(SelectedCalendarDay(doc.get()), 0);
    ClickCell(30);
    Key(VK_DOWN);
    EXPECT_EQ(SelectedCalendarDay(doc.get()), 30);
    EXPECT_FALSE(CanMoveCellSelection(doc.get(), 1));
    // The second argument is an offset from the picked day: 30 - 30 = 0 is the first day, while 30
    // + 1 on the line before is past the last.
    EXPECT_TRUE(CanMoveCellSelection(doc.get(), -30));
    // Nothing of this is a step of Undo, and the cells stayed where they were.
    EXPECT_FALSE(DocumentCommands(doc.get()).CanUndo());
    // Tab from nothing never picks the project's own calendar, alone on its page.
    DeselectAll(doc.get());
    EXPECT_FALSE(CanSelectNext(doc.get()));
    Key(VK_TAB);
    EXPECT_TRUE(GetSelection(doc.get()).empty());
}

// A day cell belongs to its calendar's grid: with one picked (and its day holding a picture and
// a text) every command that would place, turn or reshape the selection is disabled and, sent
// anyway, changes nothing.
TEST_F(CalendarEditTest, APickedDayCellRefusesEveryPlacingCommand)
{
    // The day is filled before the snapshot and the step count are taken, so only the placing
    // commands can make a difference to either.
    GivePicture(10);
    GiveText(10, "Kite");
    ClickCell(10);
    ASSERT_EQ(SelectedCalendarDay(doc.get()), 10);
    const std::vector<uint8_t> start = Records();
    const int steps = DocumentCommands(doc.get()).GetCount();
    struct Ui : CCmdUI {
        // Starts as enabled, so a command that never calls Enable fails the check below instead of
        // passing unnoticed.
        BOOL enabled = TRUE;
        void Enable(BOOL on) override { enabled = on; }
    };
    for (const auto& [name, id] : PlacingCommands()) {
        Ui ui;
        // With a Ui object EditCommand only reports whether the command is available; the call
        // with nullptr further down carries it out. Both are tried because a disabled menu entry
        // alone does not stop a command from being sent.
        ASSERT_TRUE(EditCommand(view, id, &ui)) << name;
        EXPECT_FALSE(ui.enabled) << name;
        EditCommand(view, id, nullptr);
        EXPECT_EQ(Records(), start) << name;
        EXPECT_EQ(SelectedCalendarDay(doc.get()), 10) << name;
    }
    EXPECT_EQ(DocumentCommands(doc.get()).GetCount(), steps);
}

TEST_F(CalendarEditTest, ClearingADayAsksNamingTheDayAndUndoBringsTheSameObjectsBack)
{
    CPageObject* picture = GivePicture(21);
    CTextFrameObject* text = GiveText(21, "Party");
    ASSERT_TRUE(picture && text);
    const auto before = Records();
    ClickCell(21);
    // 3 stands for picture and text together; a day with neither gives 0, as checked at the end.
    ASSERT_EQ(SelectedDayParts(doc.get()), 3);
    // Declining leaves the day as it is.
    answer = IDNO;
    DeleteSelection(doc.get(), TRUE, 0);
    ASSERT_EQ(questions.size(), 1u);
    // Index 21 is named as the 22nd.
    EXPECT_EQ(questions[0], "Clear the picture and text of the 22nd?");
    EXPECT_EQ(calendar->GetDayPicture(21), picture);
    answer = IDYES;
    DeleteSelection(doc.get(), TRUE, 0);
    EXPECT_EQ(calendar->GetDayPicture(21), nullptr);
    EXPECT_EQ(calendar->GetDayText(21, FALSE), nullptr);
    CString name;
    DocumentCommands(doc.get()).GetUndoName(name);
    EXPECT_STREQ(name, "Clear Day");
    // The same two objects move between the calendar and the step, again and again.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(UndoEdit(doc.get()));
        // Pointers are compared, not just content: the step keeps the removed objects and puts
        // them back, so an undo that made copies would fail here.
        EXPECT_EQ(calendar->GetDayPicture(21), picture);
        EXPECT_EQ(calendar->GetDayText(21, FALSE), text);
        EXPECT_EQ(Records(), before);
        ASSERT_TRUE(RedoEdit(doc.get()));
        EXPECT_EQ(calendar->GetDayPicture(21), nullptr);
    }
    // Each round ends with a redo, which leaves the day cleared; one more undo is needed before
    // its text can be read.
    ASSERT_TRUE(UndoEdit(doc.get()));
    EXPECT_EQ(Characters(calendar->GetDayText(21, FALSE)), u"Party");
    // A day without either is not cleared and asks nothing.
    ClickCell(3);
    EXPECT_EQ(SelectedDayParts(doc.get()), 0);
    questions.clear();
    DeleteSelection(doc.get(), TRUE, 0);
    EXPECT_TRUE(questions.empty());
}

TEST_F(CalendarEditTest, TheClearingQuestionTakesTheDaysOrdinal)
{
    struct Case {
        int index;
        const char* parts;  // "p", "t" or "pt"
        const char* question;
    };
    // The number is the index plus one. The row for 10 guards the exception: 11 ends in 1 but
    // takes "th", while 1 and 21 take "st". Each row uses a day of its own, so content from one
    // cannot change another's question.
    const Case cases[] = {{0, "t", "Clear the text of the 1st?"},
                          {1, "p", "Clear the picture of the 2nd?"},
                          {2, "pt", "Clear the picture and text of the 3rd?"},
                          {10, "t", "Clear the text of the 11th?"},
                          {20, "t", "Clear the text of the 21st?"},
                          {22, "t", "Clear the text of the 23rd?"}};
    for (const Case& c : cases) {
        if (std::string(c.parts).find('p') != std::string::npos)
            GivePicture(c.index);
        if (std::string(c.parts).find('t') != std::string::npos)
            GiveText(c.index, "x");
        ClickCell(c.index);
        EXPECT_STREQ(ClearDayQuestion(doc.get()), c.question) << c.index;
    }
}

TEST_F(CalendarEditTest, ADayDroppedOnAnotherCopiesItsContentAndUndoGivesTheOldBack)
{
    GiveText(2, "Lunch");
    CTextFrameObject* old = GiveText(9, "Dentist");
    const auto before = Records();
    ClickCell(2);
    // The drop point is in document coordinates, so the cell's centre is passed without going
    // through Device.
    ASSERT_TRUE(DropCalendarCell(doc.get(), calendar->GetDayCell(2), CellCentre(9)));
    EXPECT_EQ(Characters(calendar->GetDayText(9, FALSE)), u"Lunch");
    EXPECT_EQ(Characters(calendar->GetDayText(2, FALSE)), u"Lunch") << "the dragged day keeps its own";
    EXPECT_EQ(SelectedCalendarDay(doc.get()), 9);
    EXPECT_EQ(calendar->m_displaced.First(), nullptr) << "the step owns what it took out";
    ASSERT_TRUE(UndoEdit(doc.get()));
    // The replaced text itself returns, not a copy of it. The drop put a separate copy of the
    // dragged text on day 9, which is why day 2 still has its own.
    EXPECT_EQ(calendar->GetDayText(9, FALSE), old);
    EXPECT_EQ(Records(), before);
    ASSERT_TRUE(RedoEdit(doc.get()));
    EXPECT_EQ(Characters(calendar->GetDayText(9, FALSE)), u"Lunch");
    // Onto itself or off the calendar nothing happens.
    EXPECT_FALSE(DropCalendarCell(doc.get(), calendar->GetDayCell(2), CellCentre(2)));
    EXPECT_FALSE(DropCalendarCell(doc.get(), calendar->GetDayCell(2), POINT{-5000, -5000}));
}

TEST_F(CalendarEditTest, ANewMonthAndYearTurnTheTitleAndUndoTurnsItBack)
{
    CTextFrameObject* title = calendar->GetTitleText();
    ASSERT_TRUE(title);
    const std::u16string was = Characters(title);
    // Makes sure the old month and year are in the title to begin with; otherwise the later check
    // that January is gone would prove nothing.
    ASSERT_NE(was.find(u"January"), std::u16string::npos);
    ASSERT_NE(was.find(u"2024"), std::u16string::npos);
    int cells = 0;
    // GetDayCell gives null past the last day, which ends the count.
    while (calendar->GetDayCell(cells))
        ++cells;
    EXPECT_EQ(cells, 31);
    const auto before = Records();
    CCalendarInfo next = calendar->m_info;
    next.month = 1, next.year = 2025;  // February 2025: 28 days
    ASSERT_TRUE(ChangeCalendarDate(doc.get(), calendar, next));
    // Read through the pointer fetched before the change: the title object stays and only its
    // characters are replaced.
    const std::u16string now = Characters(title);
    EXPECT_EQ(now.find(u"January"), std::u16string::npos);
    EXPECT_NE(now.find(u"February"), std::u16string::npos);
    EXPECT_NE(now.find(u"2025"), std::u16string::npos);
    // Index 27 is the 28th, the last day of February 2025; index 28 must no longer have a cell.
    EXPECT_TRUE(calendar->GetDayCell(27));
    EXPECT_FALSE(calendar->GetDayCell(28));
    ASSERT_TRUE(UndoEdit(doc.get()));
    EXPECT_EQ(Characters(calendar->GetTitleText()), was);
    EXPECT_EQ(calendar->m_info.month, 0);
    EXPECT_TRUE(calendar->GetDayCell(30));
    EXPECT_EQ(Records(), before);
    ASSERT_TRUE(RedoEdit(doc.get()));
    EXPECT_EQ(Characters(calendar->GetTitleText()), now);
}

TEST_F(CalendarEditTest, ANewLayoutRebuildsTheGridKeepingTheDaysAndUndoGivesTheOldGridBack)
{
    GiveText(14, "Swim");
    const auto before = Records();
    CCalendarInfo next = calendar->m_info;
    // The grid lines must be on beforehand, or setting them to 0 would change nothing.
    ASSERT_NE(next.gridLines, 0);
    next.gridLines = 0, next.weekdayBand = 2, next.shadow = 4, next.nameForm = 2;
    ASSERT_TRUE(ChangeCalendarLayout(doc.get(), calendar, next));
    EXPECT_EQ(calendar->m_info.gridLines, 0);
    EXPECT_EQ(calendar->m_info.nameForm, 2);
    EXPECT_NE(Records(), before) << "the grid was built again";
    // The rebuild replaces the grid's own objects, while the days' texts have to be carried over
    // to the new cells.
    EXPECT_EQ(Characters(calendar->GetDayText(14, FALSE)), u"Swim") << "the days keep their content";
    CString name;
    DocumentCommands(doc.get()).GetUndoName(name);
    EXPECT_STREQ(name, "Calendar Layout");
    ASSERT_TRUE(UndoEdit(doc.get()));
    EXPECT_EQ(Records(), before);
    ASSERT_TRUE(RedoEdit(doc.get()));
    EXPECT_EQ(calendar->m_info.shadow, 4);
}

TEST_F(CalendarEditTest, AWeekdayStyleAndItsUndoGiveTheExactStylesBack)
{
    CTextStyle old(doc->GetDatabase());
    // A copy, since the calendar's own style is about to change and the original is needed for
    // comparison after the undo.
    old.Assign(calendar->m_labelStyle);
    const auto before = Records();
    CTextStyle bigger(doc->GetDatabase());
    bigger.Assign(old);
    bigger.m_size = bigger.m_nominalSize = old.m_size * 2;
    bigger.m_bold = !old.m_bold;
    // Size and weight were set directly, so the measures derived from them are brought up to date
    // before the style is used.
    bigger.UpdateMetrics();
    // TRUE selects the weekday names' style, the one held in m_labelStyle.
    ASSERT_TRUE(ChangeCalendarStyle(doc.get(), calendar, TRUE, bigger));
    EXPECT_TRUE(calendar->m_labelStyle.IsEqual(bigger));
    EXPECT_NE(Records(), before);
    ASSERT_TRUE(UndoEdit(doc.get()));
    EXPECT_TRUE(calendar->m_labelStyle.IsEqual(old));
    EXPECT_EQ(Records(), before);
    CString name;
    // After the undo the step lies ahead of the current index, so its name is asked for on the
    // redo side.
    DocumentCommands(doc.get()).GetRedoName(name);
    EXPECT_STREQ(name, "Weekday Names");
}

// One search. The name also becomes the test's suffix, so it must be unique and hold only letters,
// digits and underscores. Start and found are character indexes, and -1 means no match.
struct FindCase {
    const char* name;
    std::u16string text;
    const char* pattern;
    LONG start;
    LONG found;
};
// gtest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

// Adds the parameter to the ordinary fixture, so each case runs in a newly built calendar
// document.
class FrameTextFind : public CalendarEditTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FrameTextFind, TheFirstPlaceAtOrAfterTheStart)
{
    const FindCase& c = GetParam();
    CTextFrameObject* text = calendar->GetDayText(4, TRUE);
    ASSERT_TRUE(text);
    CTxp txp(doc->GetDatabase());
    ASSERT_EQ(txp_attach_record(&txp, text->GetFrameNumber(), doc->GetDatabase(), 0, nullptr, 0), 0);
    // The text is stored as 16-bit units, so characters outside the pattern's 8-bit range can be
    // put in as they are.
    std::vector<WORD> chars(c.text.begin(), c.text.end());
    if (!chars.empty())
        txp_insert(&txp, chars.data(), static_cast<LONG>(chars.size()), FALSE);
    txp_reset(&txp, FALSE);
    CTextRecord* record = text->GetTextRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(FindInFrameText(record, c.pattern, c.start), c.found);
    ReleaseRecord(record);
}

// In "May and may" the second word starts at index 8: a search from 1 skips the match at 0 and
// finds 8, and one from 9 finds nothing. Case is ignored on both sides, and an empty pattern
// matches nowhere, not at the start.
INSTANTIATE_TEST_SUITE_P(Cases, FrameTextFind,
                         ::testing::Values(FindCase{"any_case", u"the JANUARY sales", "january", 0, 4},
                                           FindCase{"pattern_case", u"january", "JaNuArY", 0, 0},
                                           FindCase{"after_start", u"May and may", "may", 1, 8},
                                           FindCase{"none_after_start", u"May and may", "may", 9, -1},
                                           FindCase{"wide_characters_never_match", u"\u0141ODZ", "lodz", 0, -1},
                                           FindCase{"empty_pattern", u"text", "", 0, -1},
                                           FindCase{"longer_than_text", u"ab", "abc", 0, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The Add bar's text tool while a day is picked: the frame drawn becomes the day's text, in
// its cell, one step that takes it away again; without a day the frame is the page's.
TEST_F(CalendarEditTest, AFrameDrawnWhileADayIsPickedIsThatDaysText)
{
    GiveText(12, "Old");
    CTextFrameObject* old = calendar->GetDayText(12, FALSE);
    ClickCell(12);
    ASSERT_EQ(SelectedCalendarDay(doc.get()), 12);
    const int onPage = doc->GetCurrentObjectList()->GetCount();
    ::SendMessage(view->GetSafeHwnd(), WM_COMMAND, viewtool::kTextTool, 0);
    // Drawn over day 3 while day 12 is picked, so the bounds check below can tell a frame fitted
    // into the picked cell from one left where it was drawn.
    const POINT from = Device(CellCentre(3)), to{from.x + 60, from.y + 40};
    Mouse(WM_LBUTTONDOWN, from, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, to, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, to, 0);
    driver.RunUntilIdle();
    // Ends any editing the drawing started, so the new text is read and undone with no editor open
    // on it.
    view->EndTextEditing();
    CTextFrameObject* made = calendar->GetDayText(12, FALSE);
    ASSERT_TRUE(made);
    // A different object from the old text, which the step now holds for undo.
    EXPECT_NE(made, old);
    EXPECT_EQ(Characters(made), u"") << "a new text for the day";
    EXPECT_EQ(doc->GetCurrentObjectList()->GetCount(), onPage) << "the frame is the calendar's, not the page's";
    const RECT cell = calendar->GetDayCell(12)->GetBounds(), placed = made->GetBounds();
    EXPECT_TRUE(placed.left >= cell.left && placed.right <= cell.right && placed.top >= cell.top &&
                placed.bottom <= cell.bottom)
        << "fitted into the day's cell, not where it was drawn";
    CString name;
    DocumentCommands(doc.get()).GetUndoName(name);
    EXPECT_STREQ(name, "Add Object");
    ASSERT_TRUE(UndoEdit(doc.get()));
    EXPECT_EQ(calendar->GetDayText(12, FALSE), old) << "the old text comes back";
    EXPECT_EQ(Characters(old), u"Old");
    ASSERT_TRUE(RedoEdit(doc.get()));
    EXPECT_EQ(calendar->GetDayText(12, FALSE), made);

    // Nothing picked: the frame drawn is an object of the page.
    DeselectAll(doc.get());
    ::SendMessage(view->GetSafeHwnd(), WM_COMMAND, viewtool::kTextTool, 0);
    Mouse(WM_LBUTTONDOWN, from, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, to, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, to, 0);
    driver.RunUntilIdle();
    view->EndTextEditing();
    // The same strokes as before now add one object to the page, and day 12 keeps its text: the
    // selection alone decides where the frame goes.
    EXPECT_EQ(doc->GetCurrentObjectList()->GetCount(), onPage + 1);
    EXPECT_EQ(calendar->GetDayText(12, FALSE), made);
    // A new object goes to the end of the page's list.
    auto* drawn = dynamic_cast<CTextFrameObject*>(doc->GetCurrentObjectList()->Last());
    ASSERT_TRUE(drawn);
    // Null tells the caller that nothing was taken over; the frame is still an object of the page.
    EXPECT_EQ(AddTextToSelectedDay(doc.get(), drawn), nullptr) << "no day picked: the frame stays the caller's";
}

TEST_F(CalendarEditTest, AFrameWithTextAddedToADayIsThatDaysTextAndUndoGivesTheOldOneBack)
{
    GiveText(4, "Five");
    GiveText(12, "Old");
    CTextFrameObject* old = calendar->GetDayText(12, FALSE);
    // Taking the text off day 4 yields a loose frame that already has characters and belongs to no
    // day, which is what the call below needs.
    auto* five = dynamic_cast<CTextFrameObject*>(calendar->RemoveDayText(4, FALSE));
    ASSERT_TRUE(five);
    ClickCell(12);
    // Returning the same pointer shows that the frame itself was adopted, not copied; from here
    // the calendar or the undo step holds it.
    ASSERT_EQ(AddTextToSelectedDay(doc.get(), five), five);
    EXPECT_EQ(calendar->GetDayText(12, FALSE), five);
    EXPECT_EQ(Characters(five), u"Five");
    const RECT cell = calendar->GetDayCell(12)->GetBounds(), placed = five->GetBounds();
    EXPECT_TRUE(placed.left >= cell.left && placed.right <= cell.right && placed.top >= cell.top &&
                placed.bottom <= cell.bottom);
    ASSERT_TRUE(UndoEdit(doc.get()));
    // Undo and redo swap the two frames in day 12, so each pointer stays valid whichever one is
    // showing.
    EXPECT_EQ(calendar->GetDayText(12, FALSE), old);
    ASSERT_TRUE(RedoEdit(doc.get()));
    EXPECT_EQ(calendar->GetDayText(12, FALSE), five);
}

}  // namespace
