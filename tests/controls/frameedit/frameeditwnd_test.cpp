// The frame text editor in a dialog of the test's own, over real fonts: its private document,
// typing (Tab a blank, Enter a line end, Ctrl+letters left alone), the editing keys, the mouse,
// and the text carried in from an object and out into it.
#include "controls/frameedit/frameeditwnd.h"

#include "controls/controlclasses.h"
#include "storage/storagefile.h"
#include "tests/controls/common/control_dialog.h"
#include "tests/pageobjects/objectdoc.h"
#include "tests/text/support/frame_document.h"
#include "tests/text/support/real_fonts.h"
#include "text/flow/textframeobject.h"
#include "text/model/textrecord.h"

#include <filesystem>
#include <string>

namespace {

constexpr const char kScript[] = R"(
100 DIALOG 0, 0, 200, 100
STYLE WS_POPUP | WS_VISIBLE
FONT 8, "MS Sans Serif"
BEGIN
    CONTROL "", 312, "TrbFrameEdit", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 4, 4, 150, 80
    DEFPUSHBUTTON "OK", 1, 160, 4, 36, 14
END
)";

class FrameEditTest : public ctltest::ControlDialogTest {
protected:
    void SetUp() override
    {
        ControlDialogTest::SetUp();
        if (!RealFontSession::Installed())
            GTEST_SKIP() << "Liberation Sans is not installed";
        fonts.Start();
        // What the program's start-up registers for every document, the editor's private one too.
        RegisterPageObjectTypes();
        RegisterTextRecordTypes();
        InstallTextFlow();
        RegisterTextFrameObjectTypes();
        CStorageFile::SetTempDirectory(temp.Path().c_str());
        classes.push_back({&RegisterFrameEditClass, nullptr});
        ASSERT_TRUE(OpenDialog(kScript));
        editor = dynamic_cast<CFrameEditWnd*>(CWnd::FromHandlePermanent(Item(312)));
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->Init(nullptr, -1));
        ::SetFocus(editor->m_hWnd);
        driver.RunUntilIdle();
    }
    void TearDown() override
    {
        ControlDialogTest::TearDown();
        CStorageFile::SetTempDirectory(nullptr);
        if (fonts.started)
            fonts.Stop();
    }
    std::string Text()
    {
        CTextRecord* text = editor->GetFrame()->GetTextRecord();
        const std::string s = TextOf(text);
        ReleaseRecord(text);
        return s;
    }
    LONG Caret() { return editor->GetTxp()->m_caret; }

    RealFontSession fonts;
    CTestDirectory temp;
    CFrameEditWnd* editor = nullptr;
};

TEST_F(FrameEditTest, TypingTurnsTabIntoABlankAndEnterIntoALineEnd)
{
    Type(dialog.m_hWnd, "ab");
    // A Tab that reaches the editor as a character (the Tab key moves the focus in a dialog).
    editor->PostMessage(WM_CHAR, '\t', 1);
    driver.RunUntilIdle();
    Type(dialog.m_hWnd, "c");
    Key(dialog.m_hWnd, VK_RETURN);
    Key(dialog.m_hWnd, VK_RETURN);
    Type(dialog.m_hWnd, "d");
    KeyWith(dialog.m_hWnd, VK_CONTROL, 'B');
    EXPECT_EQ(Text(), "ab c\n\nd") << "Ctrl+B types nothing";
    EXPECT_EQ(Caret(), 7);
    EXPECT_TRUE(::IsWindow(dialog.m_hWnd)) << "Enter stays in the editor";
    // The private document lives in the temporary folder while the editor does.
    EXPECT_FALSE(std::filesystem::is_empty(temp.Path()));
}

TEST_F(FrameEditTest, KeysMoveAndDelete)
{
    Type(dialog.m_hWnd, "one two");
    Key(dialog.m_hWnd, VK_RETURN);
    Type(dialog.m_hWnd, "three");
    struct Case {
        const char* name;
        UINT modifier;
        UINT key;
        LONG caret;
        const char* text;
    } cases[] = {
        {"home", 0, VK_HOME, 8, "one two\nthree"},
        {"ctrl end", VK_CONTROL, VK_END, 13, "one two\nthree"},
        {"page up", 0, VK_PRIOR, 0, "one two\nthree"},
        {"end of the line", 0, VK_END, 7, "one two\nthree"},
        {"word left", VK_CONTROL, VK_LEFT, 4, "one two\nthree"},
        {"backspace", 0, VK_BACK, 3, "onetwo\nthree"},
        {"delete", 0, VK_DELETE, 3, "onewo\nthree"},
        {"page down", 0, VK_NEXT, 11, "onewo\nthree"},
        {"ctrl home", VK_CONTROL, VK_HOME, 0, "onewo\nthree"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.modifier)
            KeyWith(dialog.m_hWnd, c.modifier, c.key);
        else
            Key(dialog.m_hWnd, c.key);
        EXPECT_EQ(Caret(), c.caret);
        EXPECT_EQ(Text(), c.text);
    }
    // Shift extends: the whole first line, then typed over.
    KeyWith(dialog.m_hWnd, VK_SHIFT, VK_END);
    Type(dialog.m_hWnd, "x");
    EXPECT_EQ(Text(), "x\nthree");
}

TEST_F(FrameEditTest, ClicksPlaceTheCaretAndADoubleClickSelectsAll)
{
    Type(dialog.m_hWnd, "abcdef");
    PressAt(editor->m_hWnd, 3, 10);
    ReleaseAt(editor->m_hWnd, 3, 10);
    EXPECT_EQ(Caret(), 0) << "a click at the start";
    driver.DoubleClick(TestDriver::At(editor->m_hWnd, 20, 10));
    driver.RunUntilIdle();
    EXPECT_EQ(editor->GetTxp()->m_selectionStart, 0);
    EXPECT_EQ(editor->GetTxp()->m_selectionEnd, 6);
    EXPECT_EQ(editor->GetState(), CFrameEditWnd::kReady);
}

TEST_F(FrameEditTest, TextComesInFromAnObjectAndGoesOutIntoIt)
{
    FrameTypesRegistered types;
    RealFontDatabase doc(&CreateRecordOf<CBlobRecord>);
    TextFrameParams params;
    params.m_rect = RECT{0, 0, 3600, 1800};
    params.m_flags = 0x01;
    CDocumentObject* made = nullptr;
    ASSERT_EQ(doc.db->CallObjectCreator(OBJECT_TEXT_FRAME, reinterpret_cast<LPARAM>(&params), &made), 0);
    FrameDocument::Object object(dynamic_cast<CTextFrameObject*>(made));
    CTextRecord* text = object->GetTextRecord();
    Insert(text, 0, "Greetings");
    ReleaseRecord(text, TRUE);
    ASSERT_EQ(object->FlowRange(0, -1), 0);
    ASSERT_TRUE(editor->LoadText(object.get()));
    EXPECT_EQ(Text(), "Greetings");
    KeyWith(dialog.m_hWnd, VK_CONTROL, VK_END);
    Type(dialog.m_hWnd, "x");
    EXPECT_EQ(Text(), "Greetingsx");
    text = object->GetTextRecord();
    EXPECT_EQ(TextOf(text), "Greetings") << "the object keeps its text until it is stored";
    ReleaseRecord(text);
    ASSERT_TRUE(editor->StoreText(object.get()));
    text = object->GetTextRecord();
    EXPECT_EQ(TextOf(text), "Greetingsx");
    EXPECT_EQ(text->m_firstFrame, object->GetFrameNumber());
    ReleaseRecord(text);
    object->ReleaseReferences();
}

}  // namespace

namespace {

// Each run of keystrokes of one kind at one place is one step of the editor's undo list; Undo
// gives back the text and the selection before it, Redo the text after it.
TEST_F(FrameEditTest, UndoTakesBackEachRunOfEditsAndRedoDoesItAgain)
{
    CCommandList& steps = editor->GetCommands();
    Type(dialog.m_hWnd, "hello world");
    EXPECT_EQ(steps.GetCount(), 1) << "the typing is one step";
    Key(dialog.m_hWnd, VK_BACK);
    Key(dialog.m_hWnd, VK_BACK);
    KeyWith(dialog.m_hWnd, VK_CONTROL, VK_HOME);
    Key(dialog.m_hWnd, VK_DELETE);
    Key(dialog.m_hWnd, VK_DELETE);
    Type(dialog.m_hWnd, "J");
    ASSERT_EQ(Text(), "Jllo wor");
    EXPECT_EQ(steps.GetCount(), 4) << "typing, backspaces, deletes, typing";
    const char* const back[] = {"llo wor", "hello wor", "hello world", ""};
    for (const char* text : back) {
        ASSERT_TRUE(steps.Undo());
        EXPECT_EQ(Text(), text);
    }
    EXPECT_FALSE(steps.CanUndo());
    EXPECT_EQ(Caret(), 0);
    const char* const forth[] = {"hello world", "hello wor", "llo wor", "Jllo wor"};
    for (const char* text : forth) {
        ASSERT_TRUE(steps.Redo());
        EXPECT_EQ(Text(), text);
    }
    // Typing after an undo starts a step of its own where the text now is.
    ASSERT_TRUE(steps.Undo());
    KeyWith(dialog.m_hWnd, VK_CONTROL, VK_END);
    Type(dialog.m_hWnd, "ld");
    EXPECT_EQ(Text(), "llo world");
    ASSERT_TRUE(steps.Undo());
    EXPECT_EQ(Text(), "llo wor");
    ASSERT_TRUE(steps.Redo());
    EXPECT_EQ(Text(), "llo world");
    EXPECT_FALSE(steps.CanRedo()) << "the undone step went with the new typing";
}

}  // namespace
