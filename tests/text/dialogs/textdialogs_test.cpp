// The spelling, paragraph and text-wrap dialogs from the program's resources, driven through
// their controls under the test driver; pictures compared with tests/text/dialogs/fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pageobjects/groupobject.h"
#include "pageobjects/shapeobject.h"
#include "platform/commdlg/dlgs.h"
#include "platform/kernel/dosfs.h"
#include "platform/user/messagebox.h"
#include "platform/user/testdriver.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"
#include "tests/support/png_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_directory.h"
#include "tests/text/support/story.h"
#include "tests/text/support/test_settings.h"
#include "tests/text/support/text_document.h"
#include "text/dialogs/paragraphdialog.h"
#include "text/dialogs/spelldialog.h"
#include "text/dialogs/textcommands.h"
#include "text/editing/txp.h"
#include "text/model/stylerecord.h"

namespace {

// Each test queues handlers with Script and then makes the call that opens the dialog. That call
// returns only once a handler has closed the dialog, so handlers store what they see in locals and
// most checks come after the call.
class TextDialogTest : public dlgtest::FrameworkDialogFixture {
protected:
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        UseProgramResources();
    }
    // The click goes in as mouse input at the middle of the control's screen rectangle, not as a
    // command message, so the control has to be on screen. Running until idle lets the dialog
    // finish reacting before the next line reads its state.
    void ClickItem(HWND dlg, int id)
    {
        RECT box{};
        GetWindowRect(GetDlgItem(dlg, id), &box);
        driver.Click(POINT{(box.left + box.right) / 2, (box.top + box.bottom) / 2});
        driver.RunUntilIdle();
    }
    // Clicks the list's entry (double: a double click).
    void ClickListEntry(HWND dlg, int id, int index, bool twice = false)
    {
        HWND list = GetDlgItem(dlg, id);
        // The entry is scrolled into view first: LB_GETITEMRECT answers in the list's client
        // coordinates, and for an entry scrolled out of sight the click would land outside the
        // list.
        SendMessage(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
        RECT item{};
        // A failed assertion leaves only this helper; the handler that called it goes on.
        ASSERT_NE(SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)), LB_ERR);
        const POINT at = TestDriver::At(list, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
        if (twice)
            driver.DoubleClick(at);
        else
            driver.Click(at);
        driver.RunUntilIdle();
    }
    static std::string ItemText(HWND dlg, int id)
    {
        // Texts of more than 255 characters would be cut here.
        char buffer[256] = {};
        GetDlgItemText(dlg, id, buffer, sizeof buffer);
        return buffer;
    }
    static bool Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != 0; }
    // DM_GETDEFID puts the identifier in the low word and a flag in the high word that says there
    // is one, so the high word has to go before comparing.
    static int DefaultId(HWND dlg) { return LOWORD(static_cast<DWORD>(SendMessage(dlg, DM_GETDEFID, 0, 0))); }
    void Shot(HWND dlg, const std::string& name)
    {
        const std::string path = dir.File(name + ".png");
        ASSERT_TRUE(TestDriver::Screenshot(dlg, path));
        // The picture is copied out before it is compared, so it is still there to look at when
        // the comparison fails. An unset or empty variable means no copy.
        if (const char* keep = std::getenv("ORV_SCREENSHOT_DIR"); keep && *keep)
            std::filesystem::copy_file(path, std::string(keep) + "/" + name + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
        orvtest::ExpectPngMatchesFixture(path,
                                         std::string(ORV_SOURCE_DIR) + "/tests/text/dialogs/fixtures/" + name + ".png");
    }

    // Must stay declared before the settings: their initializer asks this directory for a path,
    // and members are built in declaration order and destroyed in reverse.
    CTestDirectory dir{"orv-textdialogs"};
    CTestSettings settings{dir.File("user")};
};

}  // namespace

TEST_F(TextDialogTest, SpellDialogButtonsFollowTheReplacementAndThePositionIsKept)
{
    // The flags start as true so that a handler that never ran cannot pass for one that saw
    // disabled buttons.
    struct Seen {
        bool change = true, changeAll = true;
        int defaultId = 0;
        std::string replacement;
        DWORD selection = 0;
    };
    Seen opened, picked, emptied;
    POINT reopenedAt{};
    SpellQuestion q;
    // Word and replacement start out equal, so there is nothing to change yet: both change buttons
    // must be disabled and Ignore must be the default.
    q.m_word = q.m_replacement = "speling";
    q.m_suggestions = {"spelling", "spieling", "spewing"};
    Script({[&](HWND dlg) {
                opened = {Enabled(dlg, SpellChange), Enabled(dlg, SpellChangeAll), DefaultId(dlg),
                          ItemText(dlg, CSpellDialog::kReplacement),
                          static_cast<DWORD>(SendDlgItemMessage(dlg, CSpellDialog::kReplacement, EM_GETSEL, 0, 0))};
                EXPECT_EQ(GetFocus(), GetDlgItem(dlg, CSpellDialog::kReplacement));
                EXPECT_EQ(ItemText(dlg, CSpellDialog::kWord), "speling");
                Shot(dlg, "spell_dialog");
                // Picking a suggestion copies it into the replacement, which now differs from the
                // word; that enables both change buttons and makes Change the default.
                ClickListEntry(dlg, CSpellDialog::kSuggestions, 0);
                picked = {Enabled(dlg, SpellChange), Enabled(dlg, SpellChangeAll), DefaultId(dlg),
                          ItemText(dlg, CSpellDialog::kReplacement)};
                Retype(dlg, CSpellDialog::kReplacement, "");
                emptied = {Enabled(dlg, SpellChange), Enabled(dlg, SpellChangeAll), DefaultId(dlg)};
                // Editing the replacement by hand also drops the list's selection.
                EXPECT_EQ(SendDlgItemMessage(dlg, CSpellDialog::kSuggestions, LB_GETCURSEL, 0, 0), LB_ERR);
                // This word is not among the suggestions, so finding it in the answer proves that
                // the typed text is what comes back.
                Retype(dlg, CSpellDialog::kReplacement, "spelt");
                ClickItem(dlg, CSpellDialog::kIgnoreNumbers);
                // SWP_NOSIZE makes the two zeros count for nothing; only the position changes, and
                // the second opening must come up at 40, 30.
                SetWindowPos(dlg, HWND(), 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
                // The answers double as control identifiers: the button clicked here is also the
                // value AskWithSpellDialog returns.
                ClickItem(dlg, SpellChangeAll);
            }});
    EXPECT_EQ(AskWithSpellDialog(q, nullptr), SpellChangeAll);
    EXPECT_FALSE(opened.change);
    EXPECT_FALSE(opened.changeAll);
    EXPECT_EQ(opened.defaultId, SpellIgnore);
    EXPECT_EQ(opened.replacement, "speling");
    // EM_GETSEL packs the start in the low word and the end in the high one: 0 to 7 is all of
    // "speling", so typing replaces it at once.
    EXPECT_EQ(opened.selection, MAKELONG(0, 7));
    EXPECT_TRUE(picked.change);
    EXPECT_TRUE(picked.changeAll);
    EXPECT_EQ(picked.defaultId, SpellChange);
    EXPECT_EQ(picked.replacement, "spelling");
    EXPECT_FALSE(emptied.change);
    EXPECT_FALSE(emptied.changeAll);
    EXPECT_EQ(emptied.defaultId, SpellIgnore);
    EXPECT_EQ(q.m_replacement, "spelt");
    EXPECT_TRUE(q.m_ignoreNumbers);
    EXPECT_FALSE(q.m_ignoreUpperCase);

    // Opened again, where it was closed; a click that activates it over the word is eaten;
    // stopping answers the stop button.
    LRESULT overWord = 0, overEdit = 0;
    // WM_MOUSEACTIVATE carries a hit code and a mouse message but no position, so the mouse has to
    // be moved over the control before the message is sent.
    auto activation = [&](HWND dlg, int id) {
        RECT box{};
        GetWindowRect(GetDlgItem(dlg, id), &box);
        driver.MoveMouse(POINT{(box.left + box.right) / 2, (box.top + box.bottom) / 2});
        driver.RunUntilIdle();
        return SendMessage(dlg, WM_MOUSEACTIVATE, static_cast<WPARAM>(dlg.value), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
    };
    Script({[&](HWND dlg) {
        RECT box{};
        GetWindowRect(dlg, &box);
        reopenedAt = {box.left, box.top};
        overWord = activation(dlg, CSpellDialog::kWord);
        overEdit = activation(dlg, CSpellDialog::kReplacement);
        ClickItem(dlg, SpellStop);
    }});
    EXPECT_EQ(AskWithSpellDialog(q, nullptr), SpellStop);
    EXPECT_EQ(reopenedAt.x, 40);
    EXPECT_EQ(reopenedAt.y, 30);
    EXPECT_EQ(overWord, MA_ACTIVATEANDEAT);
    EXPECT_EQ(overEdit, MA_ACTIVATE);
}

TEST_F(TextDialogTest, SpellingADocumentThroughTheDialog)
{
    ScopedEnv dictionary{"ORV_SPELL_DICTIONARY", nullptr};
    TextDocument doc;
    CTextRecord* text = doc.NewText();
    Insert(text, 0, "Ths is teh text, teh end.");
    const LONG number = text->GetNumber();
    // The test lets go of the record before the check and locks it again by number afterwards to
    // read the result.
    ReleaseRecord(text, TRUE);
    // Sends the checker's questions to the real dialog and its messages to the real message boxes,
    // so the whole path from document to controls is run.
    struct DialogHost : CSpellHost {
        CDocumentDatabase* db;
        CDocumentDatabase* GetDocument() override { return db; }
        int Ask(SpellQuestion& q) override { return AskWithSpellDialog(q, nullptr); }
        int Message(UINT id, UINT type) override { return ShowSpellMessage(id, type); }
    } host;
    host.db = doc.db.get();
    ScriptedMessageBoxes boxes({IDOK});
    std::vector<std::string> words;
    // Two handlers serve three misspelt words: Change All on the first "teh" also settles the
    // second one without another question.
    Script({[&](HWND dlg) {
                words.push_back(ItemText(dlg, CSpellDialog::kWord));
                // Starting at -1 searches the list from its top. The suggestion is looked up by
                // its text, so the test doesn't depend on its rank.
                const LRESULT index = SendDlgItemMessage(dlg, CSpellDialog::kSuggestions, LB_FINDSTRINGEXACT,
                                                         static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("This"));
                ASSERT_GE(index, 0);
                // The double click both picks the suggestion and answers the dialog, so no button
                // is clicked here.
                ClickListEntry(dlg, CSpellDialog::kSuggestions, static_cast<int>(index), true);
            },
            [&](HWND dlg) {
                words.push_back(ItemText(dlg, CSpellDialog::kWord));
                Retype(dlg, CSpellDialog::kReplacement, "the");
                ClickItem(dlg, SpellChangeAll);
            }});
    {
        CSpellChecker checker(&host);
        ASSERT_TRUE(checker.Start());
        EXPECT_EQ(checker.CheckDocument(), 1);
    }
    EXPECT_EQ(words, (std::vector<std::string>{"Ths", "teh"}));
    text = doc.Lock<CTextRecord>(number);
    EXPECT_EQ(TextOf(text), "This is the text, the end.");
    ReleaseRecord(text);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "The spelling check is complete.");
}

TEST_F(TextDialogTest, ParagraphDialogShowsMixedValuesEmptyAndStoresWhatHasAValue)
{
    TextDocument doc;
    CTextRecord* text = doc.NewText();
    Insert(text, 0, "one\ntwo");
    CTextStyle indents(doc.db.get());
    indents.SetParagraphMixed();
    // Lengths are in 65536ths of the unit the dialog shows: 0x8000 appears as 0.5, -0x4000 as
    // -0.25 and 0x2000 as 0.125.
    indents.m_leftIndent = 0x8000;
    indents.m_rightIndent = 0x8000;
    indents.m_firstIndent = -0x4000;
    indents.m_spaceAfter = 0x2000;
    // The two numbers are the first and last paragraph, both included. This call sets both
    // paragraphs and the next one only the second, so they differ in the left indent alone.
    text->ApplyParagraphStyle(0, 1, indents);
    indents.m_leftIndent = 0x10000;
    text->ApplyParagraphStyle(1, 1, indents);
    CTextStyle selection(doc.db.get());
    CStyleIterator(text).MergeRangeStyle(0, text->GetLength(), selection);
    ASSERT_EQ(selection.m_leftIndent, kMixedLong);

    CParagraphDialog dlg(selection);
    std::vector<std::string> shown;
    LRESULT alignment = -2;
    size_t refusals = 0;
    bool openAfterRefusals = false;
    ScriptedMessageBoxes boxes({IDOK, IDOK});
    // One dialog gets all three handlers: the first two end in an OK that is refused, which leaves
    // it open for the next.
    Script({[&](HWND h) {
                for (int id : CParagraphDialog::kControls)
                    shown.push_back(ItemText(h, id));
                alignment = SendDlgItemMessage(h, CParagraphDialog::kAlignment, CB_GETCURSEL, 0, 0);
                EXPECT_EQ(IsDlgButtonChecked(h, CParagraphDialog::kSpacingMode), BST_CHECKED);
                Shot(h, "paragraph_dialog");
                // Refused as a left indent that is too large; the next handler empties the field,
                // which is allowed.
                Retype(h, 496, "100");
                ClickItem(h, IDOK);
            },
            [&](HWND h) {
                Retype(h, 496, "");
                // A negative right indent is refused, while the same -1 is accepted below as a
                // first-line indent in control 498.
                Retype(h, 497, "-1");
                ClickItem(h, IDOK);
            },
            [&](HWND h) {
                refusals = boxes.Shown().size();
                openAfterRefusals = IsWindowVisible(h) != 0;
                Retype(h, 497, "0.75");
                Retype(h, 498, "-1");
                ClickItem(h, IDOK);
            }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(shown, (std::vector<std::string>{"", "0.5", "-0.25", "1", "0", "0.125"}));
    EXPECT_EQ(alignment, 0);
    EXPECT_EQ(refusals, 2u);
    EXPECT_TRUE(openAfterRefusals);

    CTextStyle result(doc.db.get());
    // Starting from defaults shows that the dialog itself writes the mixed mark for the empty left
    // indent.
    result.SetDefault();
    dlg.GetParagraphStyle(result);
    EXPECT_EQ(result.m_leftIndent, kMixedLong);
    // 0.75 times 0x10000 is 0xC000.
    EXPECT_EQ(result.m_rightIndent, 0xC000);
    EXPECT_EQ(result.m_firstIndent, -0x10000);
    EXPECT_EQ(result.m_spaceAfter, 0x2000);
    EXPECT_EQ(result.m_alignment, 0);
    EXPECT_EQ(result.m_spacingMode, 0);
    EXPECT_EQ(result.m_tabs.GetCount(), 0);
    // The empty left indent keeps each paragraph's own.
    text->ApplyParagraphStyle(0, 1, result);
    for (LONG p : {0, 1}) {
        CTextStyle style(doc.db.get());
        text->GetParagraphStyle(p, style, TRUE);
        EXPECT_EQ(style.m_leftIndent, p == 0 ? 0x8000 : 0x10000);
        EXPECT_EQ(style.m_rightIndent, 0xC000);
    }
    ReleaseRecord(text, TRUE);
}

TEST_F(TextDialogTest, TextWrapDialogExchangesTheMode)
{
    CTextWrapDialog mixed(-1);
    // A value the buttons can't give, so a handler that never ran fails the check for 0.
    UINT checked = 99;
    Script({[&](HWND h) {
        checked = IsDlgButtonChecked(h, 526) | IsDlgButtonChecked(h, 527) | IsDlgButtonChecked(h, 528);
        Shot(h, "text_wrap_dialog");
        // Button 528 stands for mode 2, and 527 for mode 1 further down.
        ClickItem(h, 528);
        ClickItem(h, IDOK);
    }});
    EXPECT_EQ(mixed.DoModal(), IDOK);
    EXPECT_EQ(checked, 0u);
    EXPECT_EQ(mixed.m_mode, 2);

    CTextWrapDialog around(1);
    Script({[&](HWND h) {
        checked = IsDlgButtonChecked(h, 527);
        ClickItem(h, IDCANCEL);
    }});
    EXPECT_EQ(around.DoModal(), IDCANCEL);
    EXPECT_EQ(checked, static_cast<UINT>(BST_CHECKED));
    // Cancel leaves the mode the dialog was made with.
    EXPECT_EQ(around.m_mode, 1);
}

TEST_F(TextDialogTest, TheParagraphCommandChangesOnlyWhatTheDialogGaveAValue)
{
    Story story;
    const LONG first = story.AddFrame(RECT{1000, 2000, 2500, 2600});
    story.AddFrame(RECT{5000, 2000, 6500, 3600});
    Insert(story.text, 0, "one two three\nfour five six");
    CTextStyle indent(story.doc.db.get());
    indent.SetParagraphMixed();
    // Only the second paragraph gets an indent, so a selection over both has no common left
    // indent.
    indent.m_leftIndent = 0x4000;
    story.text->ApplyParagraphStyle(1, 1, indent);
    ASSERT_EQ(story.Flow(), 0);
    CTxp txp(story.doc.db.get());
    CTextStyle chosen(story.doc.db.get());
    EXPECT_FALSE(AskParagraphStyle(&txp, nullptr, chosen));  // not editing: no dialog
    ASSERT_EQ(txp_attach_record(&txp, first, story.doc.db.get(), 2, nullptr, 0), 0);
    // The first paragraph and its break take 14 characters, so 2 to 18 starts inside one paragraph
    // and ends inside the other. Both must change as a whole.
    ASSERT_EQ(txp_select_range(&txp, 2, 18, TRUE), 0);

    Script({[&](HWND h) { ClickItem(h, IDCANCEL); }});
    EXPECT_FALSE(AskParagraphStyle(&txp, nullptr, chosen));
    std::string left;
    Script({[&](HWND h) {
        left = ItemText(h, 496);
        Retype(h, 497, "0.25");
        // The list's index is the alignment value itself, as the check for 2 below shows.
        SendDlgItemMessage(h, CParagraphDialog::kAlignment, CB_SETCURSEL, 2, 0);
        ClickItem(h, IDOK);
    }});
    ASSERT_TRUE(AskParagraphStyle(&txp, nullptr, chosen));
    EXPECT_EQ(left, "");  // the two paragraphs differ
    ASSERT_EQ(ApplyParagraphStyle(&txp, chosen), 0);
    for (LONG p : {0, 1}) {
        SCOPED_TRACE(p);
        CTextStyle style(story.doc.db.get());
        story.text->GetParagraphStyle(p, style, TRUE);
        // The left indent was left empty in the dialog, so each paragraph keeps its own; the right
        // indent of 0.25 (0x4000) reaches both.
        EXPECT_EQ(style.m_leftIndent, p == 0 ? 0 : 0x4000);
        EXPECT_EQ(style.m_rightIndent, 0x4000);
        EXPECT_EQ(style.m_alignment, 2);
    }
    {
        // Compares the layout the command left behind with one made anew, which catches lines that
        // were not laid out again.
        const auto [laidOut, fromScratch] = story.LaidOutAndFromScratch();
        EXPECT_EQ(laidOut, fromScratch);
    }
}

TEST_F(TextDialogTest, TheTextWrapCommandChangesTheObjectsWhoseModeDiffers)
{
    TextDocument doc;
    // The first rectangle keeps the mode it was made with, which has to differ from 1 for the list
    // of changed objects below to hold.
    CRectangleObject plain(doc.db.get()), around(doc.db.get());
    CGroupObject group(doc.db.get());
    auto* inner = new CRectangleObject(doc.db.get());
    auto* outer = new CRectangleObject(doc.db.get());
    group.AddMember(inner);
    group.AddMember(outer);
    around.SetWrapMode(1);
    inner->SetWrapMode(1);
    outer->SetWrapMode(2);
    const std::vector<CPageObject*> selection = {&plain, &around, &group};
    // -1 stands for modes that differ, here also between the members of the group, and for an
    // empty selection too.
    EXPECT_EQ(CommonWrapMode(selection), -1);
    EXPECT_EQ(CommonWrapMode({&around, inner}), 1);
    EXPECT_EQ(CommonWrapMode({}), -1);

    // Mixed: nothing checked; OK without a choice changes nothing.
    UINT checked = 99;
    Script({[&](HWND h) {
        checked = IsDlgButtonChecked(h, 526) | IsDlgButtonChecked(h, 527) | IsDlgButtonChecked(h, 528);
        ClickItem(h, IDOK);
    }});
    EXPECT_EQ(AskWrapMode(selection, nullptr), -1);
    EXPECT_EQ(checked, 0u);
    // A choice followed by Cancel must give the same -1 as no choice at all.
    Script({[&](HWND h) {
        ClickItem(h, 527);
        ClickItem(h, IDCANCEL);
    }});
    EXPECT_EQ(AskWrapMode(selection, nullptr), -1);
    Script({[&](HWND h) {
        ClickItem(h, 527);
        ClickItem(h, IDOK);
    }});
    const LONG mode = AskWrapMode(selection, nullptr);
    ASSERT_EQ(mode, 1);
    const std::vector<CPageObject*> changed = ObjectsWithOtherWrapMode(selection, mode);
    // The second rectangle already has mode 1 and is left out. The group is listed as one object,
    // because one of its members still has mode 2.
    EXPECT_EQ(changed, (std::vector<CPageObject*>{&plain, &group}));
    SetWrapMode(changed, mode);
    EXPECT_EQ(CommonWrapMode(selection), 1);
    // Setting the mode on the group reaches its members.
    EXPECT_EQ(outer->GetWrapMode(), 1);
}

TEST_F(TextDialogTest, TheFileToInsertIsChosenAmongTextFilesAndGoesInAtTheCaret)
{
    // The space after "new" belongs to the text, which is why the result reads "new old".
    dir.Make("NOTE.RTF", {'{', '\\', 'r', 't', 'f', '1', ' ', 'n', 'e', 'w', ' ', '}'});
    // The dialog opens in the current directory: drive T, the test's own.
    struct Mapped {
        // The current drive is saved in the initializer, before the body changes it. _chdrive
        // counts from 1 for A, so T is 20.
        explicit Mapped(const std::string& root) : drive(_getdrive())
        {
            SetDriveMapping('T', root);
            _chdrive('T' - 'A' + 1);
        }
        ~Mapped()
        {
            // Goes back to the old drive first, so that the current drive is not one whose mapping
            // has just been removed.
            _chdrive(drive);
            RemoveDriveMapping('T');
        }
        int drive;
    } drive(dir.Path());
    std::string firstType;
    Script({[&](HWND h) { ClickItem(h, IDCANCEL); }});
    CString path;
    EXPECT_FALSE(ChooseFileToInsert(nullptr, path));
    // The first handler reads the first file type and fills in the name; the second presses Enter
    // to accept it.
    Script({[&](HWND h) {
        const std::string typed = "T:\\NOTE.RTF";
        char type[128] = {};
        SendDlgItemMessage(h, CDC_CMB1, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(type));
        firstType = type;
        SetDlgItemText(h, CDC_EDT1, typed.c_str());
    },
            [&](HWND) { driver.Key(VK_RETURN); }});
    ASSERT_TRUE(ChooseFileToInsert(nullptr, path));
    EXPECT_EQ(std::string(path), "T:\\NOTE.RTF");
    EXPECT_EQ(firstType, "Text Files (*.rtf;*.txt)");

    Story story;
    const LONG first = story.AddFrame(RECT{1000, 2000, 2500, 2600});
    Insert(story.text, 0, "old");
    ASSERT_EQ(story.Flow(), 0);
    CTxp txp(story.doc.db.get());
    ASSERT_EQ(txp_attach_record(&txp, first, story.doc.db.get(), 0, nullptr, 0), 0);
    // The function stands in for the check of font names and accepts every one, so the result
    // doesn't depend on installed fonts.
    EXPECT_EQ(InsertFileAtCaret(&txp, path, nullptr, [](const std::string&) { return true; }), 0);
    EXPECT_EQ(TextOf(story.text), "new old");
    {
        const auto [laidOut, fromScratch] = story.LaidOutAndFromScratch();
        EXPECT_EQ(laidOut, fromScratch);
    }
}
