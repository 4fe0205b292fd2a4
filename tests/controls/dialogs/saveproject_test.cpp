// The save-project dialog on the program's own template and texts, over a drive C: of the
// test's own: the name's checks, the folder it makes, the question before a file is replaced,
// the own-projects fields and the folder chooser; and its look.
#include "controls/dialogs/saveprojectdialog.h"

#include "app/core/pathmanager.h"
#include "app/core/resourcestring.h"
#include "platform/kernel/dosfs.h"
#include "platform/user/messagebox.h"
#include "platform/winframework/afxdoc.h"
#include "platform/winframework/afxmdi.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"
#include "tests/support/png_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using Dialog = CSaveProjectDialog;

// Drive C: is a folder inside the test's temporary directory, so a path such as
// C:\PROJECTS\Birthday can be checked on disk as root + "/PROJECTS/Birthday".
class SaveProjectTest : public dlgtest::FrameworkDialogFixture {
protected:
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        UseProgramResources();
        SetResourceLibrary(AfxGetResourceHandle());
        root = TempDir() + "/c";
        std::filesystem::create_directories(root + "/PROJECTS");
        // Empties the table before mapping, so that C: is the one drive the dialog finds. The user
        // directory below is a path on that drive.
        ClearDriveTable();
        SetDriveMapping('C', root, DRIVE_FIXED);
        GetPathManager().SetUserDirectory("C:\\PROJECTS");
        dialog.m_fileName = "Birthday";
        dialog.m_folder = "C:\\PROJECTS\\";
    }
    void TearDown() override
    {
        // The chooser, the user directory, the drive table and the resource library are shared by
        // the whole test program, so each is put back here.
        SetSaveFolderChooser(nullptr);
        GetPathManager().Reset();
        ResetDriveTable();
        SetResourceLibrary(HINSTANCE());
        FrameworkDialogFixture::TearDown();
    }
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on return. Its folder must exist already.
    static void Touch(const std::string& path) { std::ofstream(path) << "x"; }
    static std::string TextOf(HWND dlg, int id) { return Text(GetDlgItem(dlg, id)); }
    // A real mouse click in the middle of the button, which a disabled button does not answer.
    // Tests that need OK despite that send WM_COMMAND themselves.
    void Press(HWND dlg, int id)
    {
        RECT r{};
        HWND button = GetDlgItem(dlg, id);
        GetClientRect(button, &r);
        driver.Click(TestDriver::At(button, r.right / 2, r.bottom / 2));
    }

    std::string root;
    Dialog dialog;
};

TEST_F(SaveProjectTest, ABlankNameKeepsOkDisabledAndEnterAnywayIsToldAndStays)
{
    ScriptedMessageBoxes boxes({IDOK});
    // Each starts as the opposite of what is expected, so a step that did not run makes the test
    // fail.
    BOOL okEnabled = TRUE, stillThere = FALSE;
    // Typing is a step of its own, so the dialog can react to the new text before the next step
    // looks at OK.
    Script({[&](HWND dlg) { Retype(dlg, Dialog::IDC_FILE_NAME, "   "); },
            [&](HWND dlg) {
                okEnabled = IsWindowEnabled(GetDlgItem(dlg, IDOK));
                SetFocus(GetDlgItem(dlg, Dialog::IDC_FILE_NAME));
                // Enter reaches OK even while it shows disabled.
                SendMessage(dlg, WM_COMMAND, IDOK, 0);
            },
            [&](HWND dlg) {
                stillThere = IsWindow(dlg);
                Press(dlg, IDCANCEL);
            }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(okEnabled);
    EXPECT_TRUE(stillThere);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    CString text;
    // The expected text is loaded from the same resources, so rewording the message there does not
    // break the test.
    EXPECT_EQ(boxes.Shown()[0].text, std::string(static_cast<LPCSTR>(LoadResourceString(Dialog::IDS_NO_NAME, text))));
    EXPECT_TRUE(boxes.Shown()[0].type & MB_ICONEXCLAMATION);
}

TEST_F(SaveProjectTest, ARelativeFolderIsMadeAndTheFullPathKeepsItsCaseWithTheTemplatesExtension)
{
    CMultiDocTemplate cards(0, RUNTIME_CLASS(CDocument), RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(CView));
    // The parts are separated by line ends, as in an MFC document template; the fifth, ".car", is
    // the extension that the saved name gets.
    cards.m_strDocStrings = "\nCard\nCard\nCards (*.car)\n.car\n";
    auto* document = new CDocument;
    cards.AddDocument(document);
    dialog.m_pDocument = document;
    dialog.m_friendlyName = "Old name";
    std::string shown;
    Script({[&](HWND dlg) {
                shown = TextOf(dlg, Dialog::IDC_FOLDER);
                // The typed name brings a folder along: joined to C:\PROJECTS it needs "letters",
                // which does not exist yet, and ends as C:\PROJECTS\letters\Birthday Wish.car.
                Retype(dlg, Dialog::IDC_FILE_NAME, "letters\\Birthday Wish");
            },
            [&](HWND dlg) { Press(dlg, IDOK); }});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(shown, "C:\\PROJECTS") << "the folder is shown without its trailing backslash";
    EXPECT_EQ(std::string(static_cast<LPCSTR>(dialog.m_fullPath)), "C:\\PROJECTS\\letters\\Birthday Wish.car");
    EXPECT_TRUE(std::filesystem::is_directory(root + "/PROJECTS/letters")) << "the missing folder was made";
    EXPECT_EQ(std::string(static_cast<LPCSTR>(dialog.m_friendlyName)), "Old name");
    EXPECT_EQ(dialog.m_addToCollection, 1) << "the box starts checked";
    EXPECT_EQ(dialog.m_keepPictures, 0);
    // The template is a local that still lists the document, so the document is taken out before
    // it is deleted.
    cards.RemoveDocument(document);
    delete document;
}

TEST_F(SaveProjectTest, UncheckingTheOwnProjectsBoxDisablesItsFieldsWhichStillComeBack)
{
    dialog.m_friendlyName = "Party";
    dialog.m_description = "For the street";
    BOOL nameEnabled = TRUE, descriptionEnabled = TRUE;
    // The box starts checked, so this one click clears it. The pictures box starts clear, and the
    // click in the next step sets it.
    Script({[&](HWND dlg) { Press(dlg, Dialog::IDC_ADD_TO_COLLECTION); },
            [&](HWND dlg) {
                nameEnabled = IsWindowEnabled(GetDlgItem(dlg, Dialog::IDC_FRIENDLY_NAME));
                descriptionEnabled = IsWindowEnabled(GetDlgItem(dlg, Dialog::IDC_DESCRIPTION));
                Press(dlg, Dialog::IDC_KEEP_PICTURES);
            },
            [&](HWND dlg) { Press(dlg, IDOK); }});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_FALSE(nameEnabled);
    EXPECT_FALSE(descriptionEnabled);
    // The two flags must follow the clicks, while the texts of the disabled fields must come back
    // unchanged.
    EXPECT_EQ(dialog.m_addToCollection, 0);
    EXPECT_EQ(dialog.m_keepPictures, 1);
    EXPECT_EQ(std::string(static_cast<LPCSTR>(dialog.m_friendlyName)), "Party");
    EXPECT_EQ(std::string(static_cast<LPCSTR>(dialog.m_description)), "For the street");
}

TEST_F(SaveProjectTest, AFileThatIsThereIsReplacedOnlyOnYesAndNoKeepsEverythingAsTyped)
{
    // No extension: this dialog has no document and so no template to take one from, and the path
    // it saves to is plain C:\PROJECTS\Birthday.
    Touch(root + "/PROJECTS/Birthday");
    // The answers are used in order. No leaves the dialog open with its name, so the second OK
    // asks again, and Yes lets it close.
    ScriptedMessageBoxes boxes({IDNO, IDYES});
    std::string afterNo;
    Script({[&](HWND dlg) { Press(dlg, IDOK); },
            [&](HWND dlg) {
                afterNo = TextOf(dlg, Dialog::IDC_FILE_NAME);
                Press(dlg, IDOK);
            }});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(afterNo, "Birthday");
    ASSERT_EQ(boxes.Shown().size(), 2u);
    EXPECT_NE(boxes.Shown()[0].text.find("C:\\PROJECTS\\Birthday"), std::string::npos);
    EXPECT_TRUE(boxes.Shown()[0].type & MB_YESNO);
    EXPECT_EQ(std::string(static_cast<LPCSTR>(dialog.m_fullPath)), "C:\\PROJECTS\\Birthday");
}

struct RefusedName {
    const char* name;
    const char* typed;
    bool folderMessage;  // else the no-name message
};

void PrintTo(const RefusedName& c, std::ostream* os) { *os << c.name; }

class SaveProjectRefusalTest : public SaveProjectTest, public testing::WithParamInterface<RefusedName> {};

// Each name is typed, refused with one message box, and then cancelled. OK is sent as a command
// because a blank name disables the button.
TEST_P(SaveProjectRefusalTest, TheDialogSaysWhyAndStaysOpen)
{
    // With this file in place the name "blocked\Card" cannot work, since no folder of that name
    // can be made beside it.
    Touch(root + "/PROJECTS/blocked");  // a file where a folder is wanted
    ScriptedMessageBoxes boxes({IDOK});
    BOOL stillThere = FALSE;
    Script({[&](HWND dlg) { Retype(dlg, Dialog::IDC_FILE_NAME, GetParam().typed); },
            [&](HWND dlg) { SendMessage(dlg, WM_COMMAND, IDOK, 0); },
            [&](HWND dlg) {
                stillThere = IsWindow(dlg);
                Press(dlg, IDCANCEL);
            }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(stillThere);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    CString expected;
    LoadResourceString(GetParam().folderMessage ? Dialog::IDS_NO_FOLDER : Dialog::IDS_NO_NAME, expected);
    // The folder message has the path filled in, so it is searched for that path; the no-name
    // message has nothing to fill in and must match whole.
    if (GetParam().folderMessage)
        EXPECT_NE(boxes.Shown()[0].text.find("C:\\PROJECTS\\blocked"), std::string::npos) << boxes.Shown()[0].text;
    else
        EXPECT_EQ(boxes.Shown()[0].text, std::string(static_cast<LPCSTR>(expected)));
}

// "letters\" ends in a backslash, which leaves no file name after the folder, so it gets the same
// message as a name of tabs and blanks.
INSTANTIATE_TEST_SUITE_P(Names, SaveProjectRefusalTest,
                         testing::Values(RefusedName{"AFolderThatCannotBeMade", "blocked\\Card", true},
                                         RefusedName{"OnlyAFolder", "letters\\", false},
                                         RefusedName{"TabsAndBlanks", "\t  \t", false}),
                         [](const testing::TestParamInfo<RefusedName>& info) { return std::string(info.param.name); });

// Takes the place of the folder chooser, so no second dialog opens: it sets the folder and returns
// TRUE as if the user had picked one.
BOOL ChooseOther(CWnd*, CString& folder)
{
    folder = "C:\\OTHER";
    return TRUE;
}

TEST_F(SaveProjectTest, TheChosenFolderIsShownAndTakenAndTheDialogLooksItsPart)
{
    std::filesystem::create_directories(root + "/OTHER");
    SetSaveFolderChooser(&ChooseOther);
    dialog.m_folder.Empty();  // the user's folder then
    dialog.m_friendlyName = "Summer party";
    dialog.m_description = "Invitations for the garden";
    std::string before, after;
    Script({[&](HWND dlg) {
                before = TextOf(dlg, Dialog::IDC_FOLDER);
                // The picture is taken before Browse is pressed, so the fixture shows C:\PROJECTS
                // as the folder.
                const std::string shot = files.Picture("save_project_dialog.png");
                ASSERT_TRUE(TestDriver::Screenshot(dlg, shot));
                orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) +
                                                           "/tests/controls/dialogs/fixtures/save_project_dialog.png");
                Press(dlg, Dialog::IDC_BROWSE);
            },
            [&](HWND dlg) {
                after = TextOf(dlg, Dialog::IDC_FOLDER);
                Press(dlg, IDOK);
            }});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(before, "C:\\PROJECTS") << "no folder given: the user's";
    EXPECT_EQ(after, "C:\\OTHER");
    // The chosen folder came without a trailing backslash, so the dialog must put one in before
    // the name.
    EXPECT_EQ(std::string(static_cast<LPCSTR>(dialog.m_fullPath)), "C:\\OTHER\\Birthday");
}

}  // namespace
