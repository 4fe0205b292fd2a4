// Text on a card in the program: the text tool's button makes a frame that takes typing at
// once, the keys style and select it, Undo takes the typing back, and a double click opens the
// frame again; the Text menu's font sheet, character width, character spacing and paragraph
// dialogs and the Text bar's face and size boxes change the selected text (the spacing also the
// whole text of selected frames), each undone in one step; Insert Field puts merge fields at the
// caret, which a saved project keeps.
#include "addressbook/insertfielddialog.h"
#include "addressbook/smartfieldengine.h"
#include "app/textformat.h"
#include "controls/bars/formatfontbar.h"
#include "controls/dialogs/characterwidthdialog.h"
#include "controls/dialogs/spacingdialog.h"
#include "controls/objectdialogs/fontsheet.h"
#include "controls/objectdialogs/tabstopsdialog.h"
#include "controls/objectdialogs/textframedialog.h"
#include "pageobjects/pageobjectlist.h"
#include "platform/user/dialog.h"
#include "tests/platform/user/find_window.h"
#include "tests/view/text/text_bytes.h"
#include "text/dialogs/paragraphdialog.h"
#include "text/fonts/fontserver.h"
#include "text/model/framerecord.h"
#include "text/model/stylerecord.h"
#include "text/model/textstyle.h"
#include "tests/app/support/program_fixture.h"
#include "tests/support/png_fixture.h"
#include "text/editing/txp.h"
#include "text/flow/textframeobject.h"
#include "text/model/textrecord.h"
#include "view/selection/selection.h"
#include "view/text/textundo.h"
#include "view/text/viewtext.h"
#include "view/tools/viewtools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

class TextInProgramTest : public ::testing::Test, public ProgramFixture {
protected:
    // Input comes after what is posted: each key is taken before the next characters.
    void Shortcut(UINT key)
    {
        driver.KeyWith(VK_CONTROL, key);
        Idle();
    }
    // A frame dragged out with the text tool on a new card, which takes typing at once.
    CTextFrameObject* NewTextFrame(COrvView* view, POINT at = {280, 120}, POINT end = {470, 220})
    {
        return DrawTextFrame(view, at, end);
    }
    // Picks the menu item by its underlined keys (Alt, then each key), with the steps run on the
    // dialogs it opens.
    void Pick(std::vector<UINT> keys, std::vector<std::function<void(HWND)>> steps)
    {
        ScriptModalDialogs(std::move(steps));
        driver.KeyWith(VK_MENU, keys[0]);
        for (size_t i = 1; i < keys.size(); ++i)
            driver.Then([this, key = keys[i]] { driver.Key(key); });
        Idle();
        SetModalDialogHook(nullptr);
    }
    // The stored bytes of the frame's text, styles and paragraphs.
    static std::vector<BYTE> Bytes(CTextFrameObject* frame)
    {
        CTextRecord* text = frame->GetTextRecord();
        std::vector<BYTE> out = TextRecordBytes(text);
        if (text)
            ReleaseRecord(text);
        return out;
    }
    // Types into a box of the Text bar as a person does: a click into its field, the old text
    // selected and replaced, then Enter.
    void TypeInBox(CEntryComboBox& box, const std::string& text)
    {
        HWND edit = box.m_edit.GetSafeHwnd();
        ASSERT_TRUE(edit);
        RECT r{};
        ::GetWindowRect(edit, &r);
        const POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        driver.Click(middle);
        Idle();
        ASSERT_EQ(::GetFocus(), edit) << "the click goes into the box";
        ::SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
        driver.Key(VK_DELETE);
        for (char ch : text)
            ::PostMessage(edit, WM_CHAR, static_cast<BYTE>(ch), 1);
        Idle();
        driver.Key(VK_RETURN);
        Idle();
    }
    // The frame's characters, each as it is stored.
    static std::vector<WORD> Characters(CTextFrameObject* frame)
    {
        std::vector<WORD> out;
        if (CTextRecord* text = frame->GetTextRecord()) {
            for (LONG i = 0; i < text->GetLength(); ++i)
                out.push_back(text->GetCharAt(i));
            ReleaseRecord(text);
        }
        return out;
    }
    // The spacing of each character of the frame's text.
    static std::vector<LONG> Spacings(CTextFrameObject* frame)
    {
        std::vector<LONG> out;
        CTextRecord* text = frame->GetTextRecord();
        if (!text)
            return out;
        CStyleIterator it(text);
        for (LONG i = 0; i < text->GetLength(); ++i) {
            it.MoveTo(i);
            out.push_back(it.m_style.m_spacing);
        }
        ReleaseRecord(text);
        return out;
    }
    std::string Text(CTextFrameObject* frame)
    {
        std::string out;
        CTextRecord* text = frame->GetTextRecord();
        if (!text)
            return out;
        for (LONG i = 0; i < text->GetLength(); ++i)
            out += static_cast<char>(text->GetCharAt(i) == 10 ? '\n' : text->GetCharAt(i));
        ReleaseRecord(text);
        return out;
    }
};

TEST_F(TextInProgramTest, ATextFrameOnACardTakesStyledTypingAndUndoTakesItBack)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_CARD);
    COrvView* view = ActiveView();
    ASSERT_TRUE(view);
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc);
    // The text button of the drawing bar, then a drag across the front.
    CTextFrameObject* frame = NewTextFrame(view);
    ASSERT_TRUE(frame) << "the new frame takes text at once";
    EXPECT_EQ(view->GetEventHandler(), TextEventHandler);

    TypeText(view, "Happy ");
    Shortcut('B');
    TypeText(view, "Birthday");
    Shortcut('B');
    TypeText(view, "\nfrom ");
    Shortcut('I');
    TypeText(view, "all of us");
    EXPECT_EQ(Text(frame), "Happy Birthday\nfrom all of us");
    EXPECT_TRUE(doc->IsModified());
    // Shift and Home select the second line: the selection shows inverted.
    driver.KeyWith(VK_SHIFT, VK_HOME);
    ExpectLooks("card_text_selected.png");

    // Typing over the selection replaces it; Undo gives it back, and again takes the rest.
    TypeText(view, "Love");
    EXPECT_EQ(Text(frame), "Happy Birthday\nLove");
    Shortcut('Z');
    EXPECT_EQ(Text(frame), "Happy Birthday\nfrom all of us");
    driver.Key(VK_ESCAPE);
    Idle();
    EXPECT_FALSE(GetViewTxp(view));
    EXPECT_EQ(view->GetEventHandler(), COrvView::DefaultEventHandler);
    ExpectLooks("card_text.png");

    // A double click opens the frame again where it is clicked.
    const RECT b = frame->GetBounds();
    const CRenderContext& rc = view->GetRenderContext();
    driver.DoubleClick(TestDriver::At(view->GetSafeHwnd(), rc.DocToDeviceX(b.left + 60), rc.DocToDeviceY(b.top + 60)));
    Idle();
    EXPECT_EQ(GetEditedFrame(view), frame);
}

// Undo takes away the frame being typed into (its making was the step before the typing): the
// editing ends with it, and the keys that follow reach no text; Redo brings it back as it was.
TEST_F(TextInProgramTest, UndoingTheNewFrameEndsTheTypingIntoIt)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_CARD);
    COrvView* view = ActiveView();
    ASSERT_TRUE(view);
    CPageObjectList* list = ActiveProject()->GetCurrentObjectList();
    const int objects = list->GetCount();
    CTextFrameObject* frame = NewTextFrame(view);
    ASSERT_TRUE(frame);
    TypeText(view, "gone");
    Shortcut('Z');
    EXPECT_EQ(Text(frame), "");
    Shortcut('Z');
    EXPECT_EQ(list->GetCount(), objects) << "the frame went";
    EXPECT_FALSE(GetViewTxp(view));
    TypeText(view, "more");
    Shortcut('B');
    driver.Key(VK_DELETE);
    ::SendMessage(view->GetSafeHwnd(), WM_COMMAND, viewtext::kTextMiddle, 0);
    Idle();
    EXPECT_EQ(list->GetCount(), objects);
    Shortcut('Y');
    ASSERT_EQ(list->GetCount(), objects + 1);
    auto* back = dynamic_cast<CTextFrameObject*>(list->GetAt(list->GetCount() - 1));
    ASSERT_TRUE(back);
    EXPECT_EQ(Text(back), "") << "nothing typed meanwhile went into it";
}

// The program's text frame with "Hello there" typed and " there" selected: the text the Text
// menu's and bar's changes work on.
class TextFormatInProgramTest : public TextInProgramTest {
protected:
    void SetUp() override
    {
        // The warp shapes the text frame dialog lists and the Global field names, beside the
        // program as an installation has them.
        for (const char* name : {"ORV.WRP", "ORV.FIF"})
            std::filesystem::copy_file(std::string(ORV_SOURCE_DIR) + "/resources/definitions/" + name,
                                       dir.File(std::string("install/") + name));
        ASSERT_TRUE(Start());
        NewProject(PROJECT_CARD);
        view = ActiveView();
        ASSERT_TRUE(view);
        frame = NewTextFrame(view);
        ASSERT_TRUE(frame);
        TypeText(view, "Hello there");
        for (int i = 0; i < 6; ++i)
            driver.KeyWith(VK_SHIFT, VK_LEFT);
        Idle();
        CTxp* txp = GetViewTxp(view);
        ASSERT_TRUE(txp);
        ASSERT_EQ(txp->m_selectionStart, 5);
        ASSERT_EQ(txp->m_selectionEnd, 11);
        before = Bytes(frame);
    }
    void TearDown() override { SetModalDialogHook(nullptr); }
    // How wide the frame's first line is inked, in document units.
    LONG LineInk()
    {
        std::vector<LineEntry> lines;
        std::vector<WordEntry> words;
        CFrameRecord* record = frame->GetFrameRecord();
        if (!record)
            return 0;
        record->ReadLayout(lines, words);
        ReleaseRecord(record);
        return lines.empty() ? 0 : lines[0].m_inkRight - lines[0].m_inkLeft;
    }
    // The style of the character at the position, as the text has it.
    CTextStyle StyleAt(LONG position)
    {
        CTextRecord* text = frame->GetTextRecord();
        CStyleIterator it(text);
        it.MoveTo(position);
        CTextStyle style(it.m_style);
        ReleaseRecord(text);
        return style;
    }
    // Ctrl+Z takes the change back to the very bytes the text had, in one step.
    void ExpectOneUndoableStep()
    {
        EXPECT_NE(Bytes(frame), before) << "the change reached the text";
        Shortcut('Z');
        EXPECT_EQ(Bytes(frame), before);
        EXPECT_EQ(Text(frame), "Hello there") << "the typing is a step of its own";
    }

    COrvView* view = nullptr;
    CTextFrameObject* frame = nullptr;
    std::vector<BYTE> before;
};

TEST_F(TextFormatInProgramTest, TextFontSetsTheSizeOfTheSelectionOnly)
{
    bool shown = false;
    Pick({'X', 'F'}, {[&](HWND dlg) {
             shown = true;
             auto* sheet = dynamic_cast<CFontPropertySheet*>(CWnd::FromHandle(dlg));
             ASSERT_TRUE(sheet);
             HWND page = sheet->GetActivePage()->m_hWnd;
             HWND combo = ::GetDlgItem(page, IDC_FONT_SIZE);
             ::SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
             ::SetWindowText(combo, "24");
             ::SendMessage(page, WM_COMMAND, IDC_FONT_SIZE, MAKELPARAM(combo.value, CBN_KILLFOCUS));
             driver.RunUntilIdle();
             ::PostMessage(dlg, WM_COMMAND, IDOK, 0);
         }});
    ASSERT_TRUE(shown) << "Text > Font... opens the font sheet";
    EXPECT_EQ(StyleAt(6).m_nominalSize, 24 * 0x10000);
    EXPECT_NE(StyleAt(0).m_nominalSize, 24 * 0x10000) << "the characters before the selection keep their size";
    EXPECT_EQ(StyleAt(6).m_bold, StyleAt(0).m_bold) << "what the sheet left alone stays";
    ExpectOneUndoableStep();
}

TEST_F(TextFormatInProgramTest, TextFontCancelledChangesNothing)
{
    Pick({'X', 'F'}, {[&](HWND dlg) {
             auto* sheet = dynamic_cast<CFontPropertySheet*>(CWnd::FromHandle(dlg));
             ASSERT_TRUE(sheet);
             HWND page = sheet->GetActivePage()->m_hWnd;
             HWND combo = ::GetDlgItem(page, IDC_FONT_SIZE);
             ::SetWindowText(combo, "40");
             ::SendMessage(page, WM_COMMAND, IDC_FONT_SIZE, MAKELPARAM(combo.value, CBN_KILLFOCUS));
             ::PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
         }});
    EXPECT_EQ(Bytes(frame), before);
    CCommand* last = GetTextCommandList(ActiveProject())->GetUndoCommand();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->m_nameId, textcmd::kTyping) << "nothing was recorded after the typing";
}

TEST_F(TextFormatInProgramTest, TextCharacterWidthWidensTheStoryAndShowsIt)
{
    const LONG normal = LineInk();
    ASSERT_GT(normal, 0);
    bool shown = false;
    Pick({'X', 'W'}, {[&](HWND dlg) {
             shown = true;
             ClickItem(dlg, IDC_WIDTH_110);
             driver.RunUntilIdle();
             ::PostMessage(dlg, WM_COMMAND, IDOK, 0);
         }});
    ASSERT_TRUE(shown) << "Text > Character Width... opens the dialog";
    EXPECT_EQ(GetTextWidthScale(view), 0x11999);
    EXPECT_NEAR(static_cast<double>(LineInk()) / normal, 1.1, 0.03) << "the line is a tenth wider";
    driver.Key(VK_ESCAPE);
    Idle();
    ExpectLooks("card_text_wide.png");
    // Opened again, the frame's width shows in the dialog; the step undoes after leaving.
    ASSERT_TRUE(BeginViewTextEditing(view, frame, nullptr));
    Idle();
    int checked = 0;
    Pick({'X', 'W'}, {[&](HWND dlg) {
             checked = ::IsDlgButtonChecked(dlg, IDC_WIDTH_110);
             ::PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
         }});
    EXPECT_EQ(checked, BST_CHECKED);
    ExpectOneUndoableStep();
    EXPECT_EQ(GetTextWidthScale(view), 0x10000);
    EXPECT_EQ(LineInk(), normal);
}

TEST_F(TextFormatInProgramTest, TextParagraphIndentsTheSelectedParagraph)
{
    bool shown = false;
    Pick({'X', 'P'}, {[&](HWND dlg) {
             shown = true;
             ProgramFixture::Type(dlg, CParagraphDialog::kControls[CParagraphDialog::LeftIndent], "0.5");
             driver.RunUntilIdle();
             ::PostMessage(dlg, WM_COMMAND, IDOK, 0);
         }});
    ASSERT_TRUE(shown) << "Text > Paragraph... opens the dialog";
    EXPECT_EQ(StyleAt(0).m_leftIndent, 0x8000);
    ExpectOneUndoableStep();
}

TEST_F(TextFormatInProgramTest, TextFrameSettingsSetTheMarginsAndColumnsInOneStep)
{
    auto frameValues = [&] {
        CFrameRecord* record = frame->GetFrameRecord();
        std::vector<LONG> values;
        if (!record)
            return values;
        values = {record->m_insets[0], record->m_insets[1], record->m_columns, record->m_gutter, record->m_warp};
        ReleaseRecord(record);
        return values;
    };
    const std::vector<LONG> old = frameValues();
    bool shown = false;
    Pick({'X', 'S'}, {[&](HWND dlg) {
             shown = true;
             ProgramFixture::Type(dlg, IDC_FRAME_LEFT, "0.5");
             ProgramFixture::Type(dlg, IDC_FRAME_COLUMNS, "2");
             // The second shape of the list, after "Rectangle".
             HWND list = ::GetDlgItem(dlg, IDC_FRAME_SHAPES);
             ASSERT_GT(::SendMessage(list, LB_GETCOUNT, 0, 0), 2);
             ClickListRow(list, 2);
             driver.RunUntilIdle();
             EXPECT_EQ(::SendMessage(list, LB_GETCURSEL, 0, 0), 2);
             const std::string shot = dir.Picture("text_frame_dialog.png");
             ASSERT_TRUE(TestDriver::Screenshot(dlg, shot));
             orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/text_frame_dialog.png");
             ::PostMessage(dlg, WM_COMMAND, IDOK, 0);
         }});
    ASSERT_TRUE(shown) << "Text > Text Frame Settings... opens the dialog";
    const std::vector<LONG> now = frameValues();
    ASSERT_EQ(now.size(), old.size());
    EXPECT_EQ(now[0], 0x8000);
    EXPECT_EQ(now[1], old[1]) << "what was not typed stays";
    EXPECT_EQ(now[2], 2);
    EXPECT_EQ(old[4], 0) << "the frame was a rectangle";
    EXPECT_NE(now[4], 0) << "the frame took the shape";
    Shortcut('Z');
    EXPECT_EQ(frameValues(), old);
    EXPECT_EQ(Text(frame), "Hello there");
}

TEST_F(TextFormatInProgramTest, TextTabStopsSetsATabOnTheSelectedParagraph)
{
    auto tabsAt = [&](LONG position) {
        CTextRecord* text = frame->GetTextRecord();
        CTextStyle style(text->GetDocument());
        text->GetParagraphStyle(0, style, TRUE);
        ReleaseRecord(text);
        std::vector<TabStop> out;
        for (int i = 0; i < style.m_tabs.GetCount(); ++i)
            if (style.m_tabs.GetTab(i).m_position == position)
                out.push_back(style.m_tabs.GetTab(i));
        return out;
    };
    ASSERT_TRUE(tabsAt(0x14000).empty());
    bool shown = false;
    Pick({'X', 'A'}, {[&](HWND dlg) {
             shown = true;
             // 1.25 inches, right aligned with dots, then Set: the list shows it, selected.
             ProgramFixture::Type(dlg, IDC_TAB_POSITION, "1.25");
             driver.RunUntilIdle();
             ClickItem(dlg, IDC_TAB_RIGHT);
             ClickItem(dlg, IDC_TAB_DOT_LEADER);
             ClickItem(dlg, IDC_TAB_SET);
             driver.RunUntilIdle();
             HWND list = ::GetDlgItem(dlg, IDC_TAB_LIST);
             EXPECT_EQ(::SendMessage(list, LB_GETCOUNT, 0, 0), 1);
             EXPECT_EQ(::SendMessage(list, LB_GETCURSEL, 0, 0), 0);
             char item[16] = {};
             ::SendMessage(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(item));
             EXPECT_STREQ(item, "1.25");
             const std::string shot = dir.Picture("tab_stops_dialog.png");
             ASSERT_TRUE(TestDriver::Screenshot(dlg, shot));
             orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/tab_stops_dialog.png");
             ::PostMessage(dlg, WM_COMMAND, IDOK, 0);
         }});
    ASSERT_TRUE(shown) << "Text > Tab Stops... opens the dialog";
    const std::vector<TabStop> set = tabsAt(0x14000);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].m_kind, 2);
    EXPECT_EQ(set[0].m_leader, CTabStopsDialog::kDotLeader);
    ExpectOneUndoableStep();
    EXPECT_TRUE(tabsAt(0x14000).empty());
}

TEST_F(TextFormatInProgramTest, TextCharacterSpacingLoosensTheSelectionInOneStep)
{
    const LONG normal = LineInk();
    ASSERT_GT(normal, 0);
    bool shown = false;
    Pick({'X', 'G'}, {[&](HWND dlg) {
             shown = true;
             ClickItem(dlg, IDC_SPACING_VERY_LOOSE);
             driver.RunUntilIdle();
             ::PostMessage(dlg, WM_COMMAND, IDOK, 0);
         }});
    ASSERT_TRUE(shown) << "Text > Character Spacing... opens the dialog";
    EXPECT_EQ(StyleAt(6).m_spacing, 0x13333);
    EXPECT_NE(StyleAt(0).m_spacing, 0x13333) << "the characters before the selection keep their spacing";
    EXPECT_GT(LineInk(), normal) << "the selected word's letters move apart";
    CCommand* last = GetTextCommandList(ActiveProject())->GetUndoCommand();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->m_nameId, viewtext::kSpacingName);
    ExpectOneUndoableStep();
}

TEST_F(TextInProgramTest, TextCharacterSpacingGoesToTheWholeTextOfTheSelectedFrames)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_CARD);
    COrvView* view = ActiveView();
    ASSERT_TRUE(view);
    CTextFrameObject* first = NewTextFrame(view);
    ASSERT_TRUE(first);
    TypeText(view, "Hello");
    driver.Key(VK_ESCAPE);
    Idle();
    CTextFrameObject* second = NewTextFrame(view, {280, 250}, {470, 330});
    ASSERT_TRUE(second);
    TypeText(view, "there");
    driver.Key(VK_ESCAPE);
    Idle();
    // A click on the first frame, and a click with Shift on the second (the card's panels lie
    // under them, so a band from the page would take the panel).
    auto selectBoth = [&] {
        driver.Click(TestDriver::At(view->GetSafeHwnd(), 300, 200));
        Idle();
        driver.KeyDown(VK_SHIFT);
        driver.Click(TestDriver::At(view->GetSafeHwnd(), 300, 310));
        driver.KeyUp(VK_SHIFT);
        Idle();
        ASSERT_EQ(GetSelectedTextFrames(view).size(), 2u) << "both frames are selected";
    };
    selectBoth();
    const std::vector<BYTE> firstBefore = Bytes(first), secondBefore = Bytes(second);
    std::string shown = "?";
    Pick({'X', 'G'}, {[&](HWND dlg) {
             shown = ProgramFixture::Text(::GetDlgItem(dlg, IDC_SPACING_FIELD));
             ClickItem(dlg, IDC_SPACING_TIGHT);
             driver.RunUntilIdle();
             ::PostMessage(dlg, WM_COMMAND, IDOK, 0);
         }});
    EXPECT_EQ(shown, "100") << "the frames' text has its normal spacing";
    EXPECT_EQ(Spacings(first), std::vector<LONG>(5, 0xE666));
    EXPECT_EQ(Spacings(second), std::vector<LONG>(5, 0xE666));
    ExpectLooks("card_frames_tight.png");
    // One step takes both back to their very bytes.
    Ctrl('Z');
    EXPECT_EQ(Bytes(first), firstBefore);
    EXPECT_EQ(Bytes(second), secondBefore);
    Ctrl('Y');
    EXPECT_EQ(Spacings(second), std::vector<LONG>(5, 0xE666));

    // Loosened alone, the first frame makes the two mixed: the dialog opens empty, and Cancel
    // leaves both.
    // A click beside the page lets the two go, a click on the first takes it alone.
    driver.Click(TestDriver::At(view->GetSafeHwnd(), 100, 300));
    Idle();
    driver.Click(TestDriver::At(view->GetSafeHwnd(), 300, 200));
    Idle();
    ASSERT_EQ(GetSelectedTextFrames(view).size(), 1u);
    Pick({'X', 'G'}, {[&](HWND dlg) {
             ClickItem(dlg, IDC_SPACING_LOOSE);
             driver.RunUntilIdle();
             ::PostMessage(dlg, WM_COMMAND, IDOK, 0);
         }});
    EXPECT_EQ(Spacings(first), std::vector<LONG>(5, 0x11999));
    selectBoth();
    int checked = -1;
    Pick({'X', 'G'}, {[&](HWND dlg) {
             shown = ProgramFixture::Text(::GetDlgItem(dlg, IDC_SPACING_FIELD));
             checked = 0;
             for (int id = IDC_SPACING_VERY_TIGHT; id <= IDC_SPACING_CUSTOM; ++id)
                 checked += ::IsDlgButtonChecked(dlg, id) == BST_CHECKED;
             ::PostMessage(dlg, WM_COMMAND, IDOK, 0);
         }});
    EXPECT_EQ(shown, "");
    EXPECT_EQ(checked, 0);
    EXPECT_EQ(Spacings(first), std::vector<LONG>(5, 0x11999)) << "OK on a mixed spacing left alone changes nothing";
    EXPECT_EQ(Spacings(second), std::vector<LONG>(5, 0xE666));
}

TEST_F(TextFormatInProgramTest, InsertFieldPutsFieldsAtTheCaretWhichASavedProjectKeeps)
{
    // The typing so far is a step of its own once the editing ends; then on at the text's end.
    driver.Key(VK_ESCAPE);
    Idle();
    ASSERT_TRUE(BeginViewTextEditing(view, frame, nullptr));
    driver.KeyWith(VK_CONTROL, VK_END);
    Idle();
    TypeText(view, " ");
    COrvDoc* doc = ActiveProject();
    auto* engine = dynamic_cast<CSmartFieldEngine*>(doc->GetDatabase()->GetMergeFieldSource());
    ASSERT_TRUE(engine);
    CSmartFieldList* fields = engine->GetFieldList();
    ASSERT_TRUE(fields);
    ASSERT_TRUE(fields->FindByName("Greeting")) << "the Global names";
    ASSERT_TRUE(fields->FindByName("First Name")) << "a book's standard names";
    const WORD greeting = static_cast<WORD>(smartfield::kFirstCode + fields->FindByName("Greeting")->m_id);
    std::vector<std::string> rows;
    Pick({'X', 'D'}, {[&](HWND dlg) {
             HWND list = ::GetDlgItem(dlg, IDC_FIELD_LIST);
             const int n = static_cast<int>(::SendMessage(list, LB_GETCOUNT, 0, 0));
             for (int i = 0; i < n; ++i) {
                 char text[64] = {};
                 ::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                 rows.emplace_back(text);
             }
             const LRESULT row = ::SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                               reinterpret_cast<LPARAM>("Greeting"));
             // Scrolled to the row, which a click then picks.
             ::SendMessage(list, LB_SETTOPINDEX, static_cast<WPARAM>(row), 0);
             driver.RunUntilIdle();
             ClickListRow(list, row);
             driver.RunUntilIdle();
             ClickItem(dlg, IDC_FIELD_INSERT);
         }});
    ASSERT_FALSE(rows.empty()) << "Text > Insert Field... opens the dialog";
    EXPECT_EQ(rows.front(), "First Name") << "the address fields first, then the sender's, then the Global ones";
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Sender Zip"), rows.end());
    std::vector<WORD> chars = Characters(frame);
    ASSERT_EQ(chars.size(), 13u);
    EXPECT_EQ(chars.back(), greeting);
    EXPECT_EQ(::GetFocus(), view->GetSafeHwnd()) << "the focus is back in the text";
    driver.Key(VK_ESCAPE);
    Idle();
    ExpectLooks("card_text_field.png");
    // The space and the field were typed at one place: one step takes both back.
    Ctrl('Z');
    EXPECT_EQ(Text(frame), "Hello there");
    Ctrl('Y');
    ASSERT_EQ(Characters(frame).size(), 13u);

    // The address block after it: the fields with their separators.
    ASSERT_TRUE(BeginViewTextEditing(view, frame, nullptr));
    driver.KeyWith(VK_CONTROL, VK_END);
    TypeText(view, "\n");
    Pick({'X', 'D'}, {[&](HWND dlg) {
             ClickItem(dlg, IDC_ADDRESS_BLOCK);
         }});
    chars = Characters(frame);
    int codes = 0, breaks = 0;
    for (WORD c : chars) {
        codes += c >= smartfield::kFirstCode;
        breaks += c == 10;
    }
    EXPECT_EQ(codes, 10) << "the greeting and the block's nine fields";
    EXPECT_EQ(breaks, 6) << "the paragraph typed and the block's five line breaks";

    // Saved and opened again: the text keeps its fields and shows them by name.
    driver.Key(VK_ESCAPE);
    Idle();
    const std::string path = dir.File("home/fields.orv");
    COrvDoc* again = SaveCloseAndReopen(doc, path);
    ASSERT_TRUE(again);
    CTextFrameObject* reopened = nullptr;
    for (CPageObject* o = again->GetCurrentObjectList()->First(); o; o = o->Next())
        if (auto* f = dynamic_cast<CTextFrameObject*>(o))
            reopened = f;
    ASSERT_TRUE(reopened);
    EXPECT_EQ(Characters(reopened), chars);
    auto* engineAgain = dynamic_cast<CSmartFieldEngine*>(again->GetDatabase()->GetMergeFieldSource());
    ASSERT_TRUE(engineAgain);
    const WORD* shown = engineAgain->GetCodeText(greeting);
    ASSERT_TRUE(shown);
    std::string name;
    for (; *shown; ++shown)
        name += static_cast<char>(*shown);
    EXPECT_EQ(name, "Greeting?") << "an empty field shows its name on the screen";
}

TEST_F(TextFormatInProgramTest, ARightClickInTheTextOpensTheEditingMenu)
{
    // Over the typed line: the editing's own menu, whose Select All takes the whole text.
    bool shown = false;
    driver.Click(TestDriver::At(view->GetSafeHwnd(), 300, 140), 2);
    driver.Then([&] {
        const std::string shot = dir.Picture("text_context_menu.png");
        ASSERT_TRUE(TestDriver::Screenshot(::GetDesktopWindow(), shot));
        orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/text_context_menu.png");
        shown = true;
        driver.Key('A');
    });
    Idle();
    EXPECT_TRUE(shown) << "the menu came up";
    CTxp* txp = GetViewTxp(view);
    ASSERT_TRUE(txp) << "the text is still edited";
    EXPECT_EQ(txp->m_selectionStart, 0);
    EXPECT_EQ(txp->m_selectionEnd, 11);
    // The text takes the mouse again once the menu's button is up.
    driver.Click(TestDriver::At(view->GetSafeHwnd(), 300, 140));
    Idle();
    EXPECT_EQ(txp->m_selectionStart, txp->m_selectionEnd) << "a click puts the caret";
}

TEST_F(TextFormatInProgramTest, TheTextMenuShowsItsItemsWhileTextIsEdited)
{
    bool pictured = false;
    driver.KeyWith(VK_MENU, 'X');
    driver.Then([&] {
        const std::string shot = dir.Picture("text_menu.png");
        ASSERT_TRUE(TestDriver::Screenshot(::GetDesktopWindow(), shot));
        orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/text_menu.png");
        pictured = true;
        driver.Key(VK_ESCAPE);
        driver.Key(VK_ESCAPE);
    });
    Idle();
    EXPECT_TRUE(pictured);
    // Out of the text, the items are off.
    driver.Key(VK_ESCAPE);
    Idle();
    ASSERT_FALSE(GetViewTxp(view));
    bool opened = false;
    Pick({'X', 'F'}, {[&](HWND dlg) {
             opened = true;
             ::PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
         }});
    EXPECT_FALSE(opened);
    driver.Key(VK_ESCAPE);
    Idle();
}

// What is typed into the Text bar's boxes, and what the selection's face or size then is.
struct BoxCase {
    const char* name;
    bool faceBox;
    // Empty: the other face of the box's list.
    const char* typed;
    // The size in points the selection then has (0: as before); for the face box, whether the
    // face changed.
    LONG points;
};

void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.name; }

class TextBarBoxInProgramTest : public TextFormatInProgramTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(TextBarBoxInProgramTest, ReachesTheSelectedText)
{
    const BoxCase& c = GetParam();
    CFormatFontBar& bar = Frame()->GetTextBar();
    ASSERT_TRUE(bar.m_faceBox.m_hWnd);
    const CTextStyle old = StyleAt(6);
    std::string typed = c.typed;
    if (c.faceBox && typed.empty()) {
        // Another face of the box's list than the selection's.
        CString current;
        GetTextFaceText(view, current);
        char name[128] = {};
        for (int i = 0; i < bar.m_faceBox.GetCount() && typed.empty(); ++i) {
            ::SendMessage(bar.m_faceBox.m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name));
            if (current != name)
                typed = name;
        }
        ASSERT_FALSE(typed.empty()) << "a second face is installed";
    }
    TypeInBox(c.faceBox ? bar.m_faceBox : bar.m_sizeBox, typed);
    EXPECT_EQ(::GetFocus(), view->GetSafeHwnd()) << "Enter gives the focus back to the page";
    const CTextStyle now = StyleAt(6);
    if (c.faceBox) {
        EXPECT_EQ(now.GetFace() != old.GetFace(), c.points != 0);
        // The box shows the selection's face again at idle: the typed face, or the one before.
        CString shown;
        bar.m_faceBox.GetWindowText(shown);
        CString wanted;
        GetTextFaceText(view, wanted);
        EXPECT_EQ(std::string(shown), std::string(wanted));
        if (c.points) {
            EXPECT_EQ(std::string(shown), typed);
        }
    } else {
        EXPECT_EQ(now.m_nominalSize, c.points ? c.points * 0x10000 : old.m_nominalSize);
        char shown[16] = {};
        ::GetWindowText(bar.m_sizeBox.m_hWnd, shown, sizeof shown);
        EXPECT_EQ(std::string(shown), std::to_string(now.m_nominalSize / 0x10000));
    }
    EXPECT_EQ(StyleAt(0).GetFace(), old.GetFace()) << "the characters before the selection stay";
    if (c.points)
        ExpectOneUndoableStep();
    else
        EXPECT_EQ(Bytes(frame), before);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, TextBarBoxInProgramTest,
    ::testing::Values(BoxCase{"AnInstalledFace", true, "", 1}, BoxCase{"AFaceNotInstalled", true, "No Such Face", 0},
                      BoxCase{"ASize", false, "36", 36}, BoxCase{"ATooSmallSize", false, "2", 4},
                      BoxCase{"ATooLargeSize", false, "5000", 1000}, BoxCase{"AFractionTakesWholePoints", false, "20.7", 20},
                      BoxCase{"NoNumber", false, "big", 0}, BoxCase{"Zero", false, "0", 0}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

}  // namespace
