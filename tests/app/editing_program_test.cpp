// Editing in the program as a person does it: drawing objects, taking them back and doing them
// again from the Edit menu and with Ctrl+Z and Ctrl+Y, a rubber band around two objects, the
// Arrange menu grouping and flipping them, a drag moving the group, Delete with its question.
#include "app/dialogs/pictureoptionsdialog.h"
#include "app/newproject/calendardatedialog.h"
#include "app/document/projectdocs.h"
#include "pageobjects/groupobject.h"
#include "pageobjects/pageobjectlist.h"
#include "graphics/pictures/pictureobject.h"
#include "platform/commdlg/dlgs.h"
#include "platform/kernel/dosfs.h"
#include "platform/user/messagebox.h"
#include "tests/app/support/picture_files.h"
#include "tests/app/support/program_fixture.h"
#include "tests/support/png_fixture.h"
#include "text/calendar/calendarobject.h"
#include "text/model/textrecord.h"
#include "view/core/typeviews.h"
#include "view/editing/calendarcommands.h"
#include "view/editing/pagedialogs.h"
#include "app/newproject/calendarstyledialog.h"
#include "view/text/viewtext.h"
#include "view/selection/selection.h"
#include "view/tools/viewtools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

class EditingInProgramTest : public ::testing::Test, public ProgramFixture {
protected:
    // File New of a calendar for January 2024, as a person gives the date.
    void NewJanuaryCalendar()
    {
        std::vector<ModalDialogHook> steps{
            [this](HWND) {
                driver.Key(VK_HOME);
                for (int i = 0; i < PickerLine(PROJECT_CALENDAR); ++i)
                    driver.Key(VK_DOWN);
                driver.Key(VK_RETURN);
            },
            [this](HWND) { driver.Key(VK_RETURN); },
            [this](HWND h) {
                Type(h, CCalendarDateDialog::IDC_YEAR, "2024");
                ::SetFocus(::GetDlgItem(h, CCalendarDateDialog::IDC_MONTH));
                driver.Key(VK_HOME);
            },
            [this](HWND) { driver.Key(VK_RETURN); },
        };
        ScriptModalDialogs(std::move(steps));
        driver.KeyWith(VK_CONTROL, 'N');
        Idle();
        SetModalDialogHook(nullptr);
    }
    static std::string Text(CTextFrameObject* frame)
    {
        std::string out;
        CTextRecord* text = frame ? frame->GetTextRecord() : nullptr;
        if (!text)
            return out;
        for (LONG i = 0; i < text->GetLength(); ++i)
            out += static_cast<char>(text->GetCharAt(i));
        ReleaseRecord(text);
        return out;
    }
    // The program started with a new January 2024 calendar; its calendar, or none.
    CCalendarObject* StartJanuaryCalendar()
    {
        if (!Start())
            return nullptr;
        NewJanuaryCalendar();
        COrvDoc* doc = ActiveProject();
        return doc && ActiveView() ? dynamic_cast<CCalendarObject*>(doc->GetCalendarObject()) : nullptr;
    }
    // The middle of a rectangle of the page on the screen.
    POINT OnScreen(COrvView* view, const RECT& r) const
    {
        const CRenderContext& rc = view->GetRenderContext();
        return TestDriver::At(view->GetSafeHwnd(), rc.DocToDeviceX((r.left + r.right) / 2),
                              rc.DocToDeviceY((r.top + r.bottom) / 2));
    }
    // A picture file of the user's, wide or tall, in two colours.
    std::string PictureFile(const std::string& name, int width, int height, COLORREF top, COLORREF bottom)
    {
        std::filesystem::create_directories(DataPath("PICTURES"));
        const std::string file = DataPath("PICTURES/" + name);
        orvtest::WriteBmp(file, width, height, top, bottom);
        return file;
    }
    // A click on a day's cell.
    void PickDay(COrvView* view, CCalendarObject* calendar, int day)
    {
        driver.Click(OnScreen(view, calendar->GetDayCell(day)->GetBounds()));
        Idle();
    }
    // Calendar > Day's Picture with the file typed into the picture Open dialog and Enter.
    void ChooseDayPictureFromMenu(const std::string& file)
    {
        ScriptModalDialogs({[this, file](HWND h) { Type(h, CDC_EDT1, HostPathToDos(file)); },
                            [this](HWND) { driver.Key(VK_RETURN); }});
        Menu('C', 'P');
        SetModalDialogHook(nullptr);
    }
    void TypeInto(COrvView* view, const std::string& text)
    {
        for (unsigned char c : text)
            ::PostMessage(view->GetSafeHwnd(), WM_CHAR, c, 1);
        Idle();
    }
};

TEST_F(EditingInProgramTest, ObjectsAreDrawnTakenBackGroupedFlippedMovedAndDeleted)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_POSTER);
    COrvView* view = ActiveView();
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(view && doc);
    const int before = Count(doc);

    DrawRectangle(view, POINT{300, 150}, POINT{380, 230});
    ASSERT_EQ(Count(doc), before + 1);
    EXPECT_EQ(GetSelection(doc).size(), 1u) << "the new rectangle is selected";
    // Edit > Undo takes the rectangle away, Ctrl+Y brings it back, Ctrl+Z again, Edit > Redo.
    Menu('E', 'U');
    EXPECT_EQ(Count(doc), before);
    Ctrl('Y');
    EXPECT_EQ(Count(doc), before + 1);
    Ctrl('Z');
    EXPECT_EQ(Count(doc), before);
    Menu('E', 'R');
    EXPECT_EQ(Count(doc), before + 1);

    DrawRectangle(view, POINT{400, 260}, POINT{460, 330});
    ASSERT_EQ(Count(doc), before + 2);
    // A rubber band from an empty place around both.
    Drag(TestDriver::At(view->GetSafeHwnd(), 280, 130), TestDriver::At(view->GetSafeHwnd(), 480, 350));
    ASSERT_EQ(GetSelection(doc).size(), 2u);
    ExpectLooks("editing_two_selected.png");

    Menu('A', 'G');
    ASSERT_EQ(Count(doc), before + 1) << "Arrange > Group made one object of the two";
    CPageObject* group = GetFirstSelected(doc);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetType(), OBJECT_GROUP);
    Menu('A', 'H');
    EXPECT_TRUE(group->IsFlippedH()) << "Arrange > Flip Horizontally";
    ExpectLooks("editing_grouped_flipped.png");

    // The group dragged by one of its rectangles, then the move taken back.
    const RECT placed = group->GetBounds();
    const RECT member = static_cast<CGroupObject*>(group)->m_members.First()->GetBounds();
    const CRenderContext& rc = view->GetRenderContext();
    const POINT inside{rc.DocToDeviceX((member.left + member.right) / 2),
                       rc.DocToDeviceY((member.top + member.bottom) / 2)};
    Drag(TestDriver::At(view->GetSafeHwnd(), inside.x, inside.y),
         TestDriver::At(view->GetSafeHwnd(), inside.x - 60, inside.y + 40));
    EXPECT_LT(group->GetBounds().left, placed.left);
    Ctrl('Z');
    EXPECT_EQ(group->GetBounds().left, placed.left);
    EXPECT_EQ(group->GetBounds().top, placed.top);

    // Delete asks first; Yes deletes, and the step can be taken back.
    {
        ScriptedMessageBoxes boxes({IDYES});
        driver.Key(VK_DELETE);
        Idle();
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].text, "Delete the selected group?");
    }
    EXPECT_EQ(Count(doc), before);
    Ctrl('Z');
    EXPECT_EQ(Count(doc), before + 1);
}

TEST_F(EditingInProgramTest, ACalendarsDayIsPickedWrittenInClearedAndItsMonthChangedFromItsMenu)
{
    CCalendarObject* calendar = StartJanuaryCalendar();
    ASSERT_TRUE(calendar);
    COrvView* view = ActiveView();
    COrvDoc* doc = ActiveProject();
    ASSERT_EQ(calendar->m_info.year, 2024);
    ASSERT_EQ(calendar->m_info.month, 0);

    // A click on the 10th picks its cell; the right arrow steps to the 11th.
    driver.Click(OnScreen(view, calendar->GetDayCell(9)->GetBounds()));
    Idle();
    ASSERT_EQ(SelectedCalendarDay(doc), 9);
    driver.Key(VK_RIGHT);
    Idle();
    ASSERT_EQ(SelectedCalendarDay(doc), 10);
    ExpectLooks("calendar_day_selected.png");

    // Calendar > Day's Text takes typing into the day; Escape ends it.
    Menu('C', 'X');
    ASSERT_TRUE(GetViewTxp(view)) << "the day's text is being edited";
    TypeInto(view, "Picnic");
    driver.Key(VK_ESCAPE);
    Idle();
    ASSERT_EQ(Text(calendar->GetDayText(10, FALSE)), "Picnic");
    ExpectLooks("calendar_day_text.png");

    // Calendar > Clear Day asks, naming the day; Ctrl+Z gives the text back.
    calendar->SetCurrentDay(10);
    SelectCalendarCell(doc, calendar, 10);
    {
        ScriptedMessageBoxes boxes({IDYES});
        Menu('C', 'C');
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].text, "Clear the text of the 11th?");
    }
    EXPECT_EQ(calendar->GetDayText(10, FALSE), nullptr);
    Ctrl('Z');
    EXPECT_EQ(Text(calendar->GetDayText(10, FALSE)), "Picnic");

    // Calendar > Month and Year: February; the title follows, and Ctrl+Z takes it back.
    ScriptModalDialogs({[this](HWND h) {
                            ::SetFocus(::GetDlgItem(h, CCalendarDateDialog::IDC_MONTH));
                            driver.Key(VK_DOWN);
                        },
                        [this](HWND) { driver.Key(VK_RETURN); }});
    Menu('C', 'M');
    SetModalDialogHook(nullptr);
    EXPECT_EQ(calendar->m_info.month, 1);
    EXPECT_NE(Text(calendar->GetTitleText()).find("February"), std::string::npos) << Text(calendar->GetTitleText());
    Ctrl('Z');
    EXPECT_EQ(calendar->m_info.month, 0);
    EXPECT_NE(Text(calendar->GetTitleText()).find("January"), std::string::npos);

    // Calendar > Style: no grid lines and the whole weekday names; Ctrl+Z gives the grid back.
    const int16_t lines = calendar->m_info.gridLines;
    ScriptModalDialogs({[this](HWND h) {
        ClickItem(h, CCalendarStyleDialog::IDC_GRID_LINES);
        ClickItem(h, CCalendarStyleDialog::IDC_NAME_FORM + 2);
        ClickItem(h, IDOK);
    }});
    Menu('C', 'S');
    SetModalDialogHook(nullptr);
    EXPECT_EQ(calendar->m_info.gridLines, 0);
    EXPECT_EQ(calendar->m_info.nameForm, 2);
    ExpectLooks("calendar_layout.png");
    Ctrl('Z');
    EXPECT_EQ(calendar->m_info.gridLines, lines);
}

// A newsletter's pages from the Page menu: two copies of the first page after it, then the
// last two deleted, each one step of Undo; the status row's page gadget follows.
TEST_F(EditingInProgramTest, NewsletterPagesAreInsertedAsCopiesAndDeletedFromThePageMenu)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_NEWSLETTER);
    COrvView* view = ActiveView();
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(view && doc);
    ASSERT_EQ(doc->GetPageCount(), 1);
    const int before = Count(doc);
    DrawRectangle(view, POINT{300, 150}, POINT{420, 260});
    ASSERT_EQ(Count(doc), before + 1);
    auto gadget = [this] {
        CString text;
        ActiveView()->GetGadgetText(90, text);
        return std::string(static_cast<LPCSTR>(text));
    };
    const std::string onePage = gadget();

    // Page > Insert Pages: 2, after this page, a copy of page 1 (the Copy choice puts the
    // current page's number in).
    std::string pageOffered;
    ScriptModalDialogs({[&](HWND h) { Type(h, CInsertPagesDialog::IDC_COUNT, "2"); },
                        [&](HWND h) { ClickItem(h, CInsertPagesDialog::IDC_COPY); },
                        [&](HWND h) {
                            pageOffered = ItemText(h, CInsertPagesDialog::IDC_PAGE);
                            const std::string shot = dir.Picture("insert_pages_dialog.png");
                            ASSERT_TRUE(TestDriver::Screenshot(h, shot));
                            orvtest::ExpectPngMatchesFixture(
                                shot, std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/insert_pages_dialog.png");
                            ClickItem(h, IDOK);
                        }});
    Menu('P', 'I');
    SetModalDialogHook(nullptr);
    EXPECT_EQ(pageOffered, "1");
    ASSERT_EQ(doc->GetPageCount(), 3);
    EXPECT_EQ(doc->GetCurrentPageIndex(), 2) << "the last new page shows";
    EXPECT_EQ(Count(doc), before + 1) << "with a copy of the rectangle";
    EXPECT_EQ(gadget(), "3 of 3");
    ExpectLooks("newsletter_pages_inserted.png");

    // Page > Delete Pages from 2 to 3 (the dialog offers the current page, 3 to 3).
    std::string offered;
    ScriptModalDialogs({[&](HWND h) {
                            offered = ItemText(h, CDeletePagesDialog::IDC_FROM) + "-" +
                                      ItemText(h, CDeletePagesDialog::IDC_TO);
                            Type(h, CDeletePagesDialog::IDC_FROM, "2");
                        },
                        [&](HWND h) {
                            const std::string shot = dir.Picture("delete_pages_dialog.png");
                            ASSERT_TRUE(TestDriver::Screenshot(h, shot));
                            orvtest::ExpectPngMatchesFixture(
                                shot, std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/delete_pages_dialog.png");
                            driver.Key(VK_RETURN);
                        }});
    Menu('P', 'D');
    SetModalDialogHook(nullptr);
    EXPECT_EQ(offered, "3-3");
    ASSERT_EQ(doc->GetPageCount(), 1);
    EXPECT_EQ(gadget(), onePage);
    EXPECT_EQ(Count(doc), before + 1) << "the first page with its rectangle";

    // Ctrl+Z: both pages back, the last of them shown; again: the inserted pages go.
    Ctrl('Z');
    ASSERT_EQ(doc->GetPageCount(), 3);
    EXPECT_EQ(gadget(), "3 of 3");
    Ctrl('Z');
    EXPECT_EQ(doc->GetPageCount(), 1);
    EXPECT_EQ(gadget(), onePage);
    Ctrl('Y');
    EXPECT_EQ(doc->GetPageCount(), 3);
}

// On a card's whole sheet a click on a face shows that face for editing; the face's group is
// neither picked nor moved.
TEST_F(EditingInProgramTest, AClickOnACardsFaceOnTheWholeSheetShowsThatFace)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_CARD);
    auto* card = dynamic_cast<CCardDoc*>(ActiveProject());
    COrvView* view = ActiveView();
    ASSERT_TRUE(card && view);
    Menu('V', 'I');
    ASSERT_EQ(card->m_currentPanel, 1);
    DrawRectangle(view, POINT{220, 80}, POINT{300, 160});
    CGroupObject* inside = card->GetPanelGroup(1);
    ASSERT_TRUE(inside && inside->m_members.GetCount() == 1);
    Menu('V', 'W');
    ASSERT_EQ(card->m_currentPanel, -2);
    const RECT group = inside->GetBounds();
    const RECT member = inside->m_members.First()->GetBounds();
    const CRenderContext& rc = view->GetRenderContext();
    const POINT at{rc.DocToDeviceX((member.left + member.right) / 2), rc.DocToDeviceY((member.top + member.bottom) / 2)};
    // A press and a drag from it: the face shows, nothing moves.
    const int steps = DocumentCommands(card).GetCount();
    DragIn(view, at, POINT{at.x + 40, at.y + 30});
    EXPECT_EQ(card->m_currentPanel, 1) << "the inside shows";
    EXPECT_TRUE(GetSelection(card).empty());
    EXPECT_EQ(DocumentCommands(card).GetCount(), steps) << "no step recorded";
    Menu('V', 'W');
    const RECT after = inside->GetBounds();
    EXPECT_EQ(after.left, group.left);
    EXPECT_EQ(after.top, group.top);
    EXPECT_EQ(after.right, group.right);
    EXPECT_EQ(after.bottom, group.bottom);
}

// The Add bar's text tool while a day is picked: the frame drawn is the day's text, typed into
// at once; Ctrl+Z takes it away again.
TEST_F(EditingInProgramTest, AFrameDrawnWhileADayIsPickedIsTheDaysText)
{
    CCalendarObject* calendar = StartJanuaryCalendar();
    ASSERT_TRUE(calendar);
    COrvView* view = ActiveView();
    COrvDoc* doc = ActiveProject();
    auto centre = [&](int day) {
        const RECT cell = calendar->GetDayCell(day)->GetBounds();
        const CRenderContext& rc = view->GetRenderContext();
        return POINT{rc.DocToDeviceX((cell.left + cell.right) / 2), rc.DocToDeviceY((cell.top + cell.bottom) / 2)};
    };
    driver.Click(OnScreen(view, calendar->GetDayCell(19)->GetBounds()));
    Idle();
    ASSERT_EQ(SelectedCalendarDay(doc), 19);
    const int before = Count(doc);
    ::SendMessage(Frame()->GetSafeHwnd(), WM_COMMAND, viewtool::kTextTool, 0);
    const POINT from = centre(2);
    DragIn(view, from, POINT{from.x + 50, from.y + 30});
    ASSERT_TRUE(GetViewTxp(view)) << "the new day text takes typing";
    TypeInto(view, "Swim");
    driver.Key(VK_ESCAPE);
    Idle();
    EXPECT_EQ(Text(calendar->GetDayText(19, FALSE)), "Swim");
    EXPECT_EQ(Count(doc), before) << "the frame is the day's, not the page's";
    ExpectLooks("calendar_day_added_text.png");
    // Ctrl+Z takes the typing back, then the frame.
    Ctrl('Z');
    EXPECT_EQ(Text(calendar->GetDayText(19, FALSE)), "");
    Ctrl('Z');
    EXPECT_EQ(calendar->GetDayText(19, FALSE), nullptr);
    Ctrl('Y');
    Ctrl('Y');
    EXPECT_EQ(Text(calendar->GetDayText(19, FALSE)), "Swim");
}

// A day's picture from a file: Calendar > Day's Picture opens the picture Open dialog and the
// picture fills the day (one step of Undo); Day's Picture Options changes it as one step.
TEST_F(EditingInProgramTest, ADayTakesAPictureFromAFileAndItsOptionsFromTheCalendarMenu)
{
    const std::string sun = PictureFile("sun.bmp", 300, 200, 0xFFC000, 0xFF6000);
    CCalendarObject* calendar = StartJanuaryCalendar();
    ASSERT_TRUE(calendar);
    COrvView* view = ActiveView();
    COrvDoc* doc = ActiveProject();
    PickDay(view, calendar, 14);
    ASSERT_EQ(SelectedCalendarDay(doc), 14);

    ChooseDayPictureFromMenu(sun);
    auto* picture = dynamic_cast<CPictureObject*>(calendar->GetDayPicture(14));
    ASSERT_TRUE(picture) << "the 15th has the picture";
    const RECT cell = calendar->GetDayCell(14)->GetBounds(), placed = picture->GetRect();
    // Within the day's cell, give or take its line.
    constexpr LONG kLine = 25;
    EXPECT_TRUE(placed.left >= cell.left && placed.right <= cell.right + kLine && placed.top >= cell.top &&
                placed.bottom <= cell.bottom + kLine)
        << "inside the day: " << placed.left << "," << placed.top << "," << placed.right << "," << placed.bottom
        << " in " << cell.left << "," << cell.top << "," << cell.right << "," << cell.bottom;
    EXPECT_EQ(SelectedCalendarDay(doc), 14) << "the day stays picked";
    CString name;
    DocumentCommands(doc).GetUndoName(name);
    EXPECT_STREQ(name, "Day Picture");
    ExpectLooks("calendar_day_picture.png");

    // Day's Picture Options: the other way of showing the photo's colours.
    UINT ordered = 0;
    bool optionsShown = false;
    ScriptModalDialogs({[&](HWND h) {
        optionsShown = true;
        ordered = ::IsDlgButtonChecked(h, CPictureOptionsDialog::IDC_ORDERED);
        ClickItem(h, ordered == BST_CHECKED ? CPictureOptionsDialog::IDC_DIFFUSION : CPictureOptionsDialog::IDC_ORDERED);
    },
                        [&](HWND h) { ::PostMessage(h, WM_COMMAND, IDOK, 0); }});
    const WORD option = picture->m_picture.m_option2;
    Menu('C', 'O');
    SetModalDialogHook(nullptr);
    ASSERT_TRUE(optionsShown) << "Day's Picture Options opens the picture options";
    EXPECT_NE(picture->m_picture.m_option2, option) << "ordered was " << ordered;
    Ctrl('Z');
    EXPECT_EQ(picture->m_picture.m_option2, option) << "one step takes the options back";
    EXPECT_EQ(calendar->GetDayPicture(14), picture);
    Ctrl('Z');
    EXPECT_EQ(calendar->GetDayPicture(14), nullptr) << "and the next one the picture";
    Ctrl('Y');
    EXPECT_EQ(calendar->GetDayPicture(14), picture);
}

// A double click on a day's picture opens the picture Open dialog again and the picture chosen
// takes the old one's place (one step of Undo); elsewhere on the day it opens the day's text.
TEST_F(EditingInProgramTest, ADoubleClickOnADaysPictureChoosesAnotherAndElsewhereOnTheDayOpensItsText)
{
    const std::string sun = PictureFile("sun.bmp", 300, 200, 0xFFC000, 0xFF6000);
    const std::string sea = PictureFile("sea.bmp", 200, 300, 0x2060FF, 0x00C0C0);
    CCalendarObject* calendar = StartJanuaryCalendar();
    ASSERT_TRUE(calendar);
    COrvView* view = ActiveView();
    COrvDoc* doc = ActiveProject();
    PickDay(view, calendar, 14);
    ChooseDayPictureFromMenu(sun);
    CPageObject* first = calendar->GetDayPicture(14);
    ASSERT_TRUE(first);
    const int steps = DocumentCommands(doc).GetCount();

    // The dialog the double click opens is answered with the other file.
    int dialogs = 0;
    ScriptModalDialogs({[&](HWND h) {
                            ++dialogs;
                            Type(h, CDC_EDT1, HostPathToDos(sea));
                        },
                        [&](HWND) { driver.Key(VK_RETURN); }});
    driver.DoubleClick(OnScreen(view, first->GetBounds()));
    Idle();
    SetModalDialogHook(nullptr);
    EXPECT_EQ(dialogs, 1) << "one picture Open dialog";
    EXPECT_FALSE(GetViewTxp(view)) << "the day's text is not opened";
    auto* second = dynamic_cast<CPictureObject*>(calendar->GetDayPicture(14));
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    SIZE natural{};
    ASSERT_TRUE(second->GetNaturalSize(&natural));
    EXPECT_GT(natural.cy, natural.cx) << "the upright picture of the sea";
    EXPECT_EQ(DocumentCommands(doc).GetCount(), steps + 1);
    EXPECT_EQ(SelectedCalendarDay(doc), 14);
    ExpectLooks("calendar_day_picture_replaced.png");
    Ctrl('Z');
    EXPECT_EQ(calendar->GetDayPicture(14), first) << "Ctrl+Z gives the first picture back";

    // Over the day's number, above its picture, a double click opens the day's text.
    const RECT cell = calendar->GetDayCell(14)->GetBounds(), picture = first->GetBounds();
    ASSERT_GT(picture.top, cell.top);
    RECT above = cell;
    above.bottom = picture.top;
    driver.DoubleClick(OnScreen(view, above));
    Idle();
    ASSERT_TRUE(GetViewTxp(view)) << "the day's text is being edited";
    TypeInto(view, "Sail");
    driver.Key(VK_ESCAPE);
    Idle();
    EXPECT_EQ(Text(calendar->GetDayText(14, FALSE)), "Sail");
    EXPECT_EQ(calendar->GetDayPicture(14), first);
}

}  // namespace
