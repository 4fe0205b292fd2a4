// The folder chooser's checks on folders of the test's own drive, the dialog driven as a user
// drives it (browsing, typing, answering its questions), and the confirmation dialog.
#include "app/dialogs/confirmdialog.h"
#include "app/dialogs/folderdialog.h"

#include "platform/user/messagebox.h"
#include "tests/app/dialogs/dialog_steps.h"
#include "platform/user/testdriver.h"
#include "tests/app/core/services_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/png_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Gives each test a drive with C:\EXISTING, holding a file and a folder SUB, and drives the modal
// dialogs by steps queued beforehand. A test calls Script first and then the modal call, which
// runs the steps and returns when one of them has closed the dialog. What the steps saw is kept in
// locals of the test and checked after that return.
class FolderDialogTest : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        previous = AfxGetResourceHandle();
        AfxSetResourceHandle(module);
        // The file serves the cases where a path names something that is not a folder. SUB, made
        // below, is what the browsing and the canonical path end in.
        Put("C:\\EXISTING\\FILE.TXT", "text");
        std::filesystem::create_directories(DosPathToHost("C:\\EXISTING") + "/SUB");
    }
    void TearDown() override
    {
        // Taken out first, so that steps left over from a test that ended early cannot run in the
        // next one. They hold references to locals of the finished test.
        SetModalDialogHook(nullptr);
        AfxSetResourceHandle(previous);
        ServicesTest::TearDown();
    }
    // Must be called before the modal call, which does not return while the dialog is open. The
    // last step has to close the dialog, by an accepted OK or by Cancel, or the test would hang
    // there.
    static void Script(std::vector<std::function<void(HWND)>> steps) { ScriptModalDialogs(std::move(steps)); }
    bool IsFolder(const std::string& dos) { return std::filesystem::is_directory(DosPathToHost(dos)); }
    static std::string ItemText(HWND dlg, int id)
    {
        // A longer text would be cut to 299 characters and its terminator, far more than the paths
        // and questions used here.
        char text[300] = {};
        GetDlgItemText(dlg, id, text, sizeof text);
        return text;
    }
    // The leading :: is needed, since the member hides the free function of the same name. Without
    // it the call would look for a member taking a driver and fail to compile.
    void ClickItem(HWND window, int id) { ::ClickItem(driver, window, id); }
    void Retype(HWND dlg, int id, const std::string& text) { ::Retype(driver, GetDlgItem(dlg, id), text); }

    TestDriver driver;
    HINSTANCE previous{};
};

TEST_F(FolderDialogTest, TheChecksFollowTheFlags)
{
    // A row is one call of ValidateFolder: the path and flags go in, the answers are fed to the
    // boxes, and the result, the boxes' texts and the state of the disk are compared. For example,
    // C:\NEW\A\B with no flags and a Yes shows one box, returns 1 and leaves all three levels
    // made. With a No, C:\NEW2 gives 0 and stays missing.
    struct Case {
        const char* name;
        WORD flags;
        const char* path;
        std::vector<int> answers;  // to the boxes, in order
        WORD result;
        std::vector<const char*> boxes;  // a piece of each box's text
        // It tells what is on the disk, not who put it there: C:\EXISTING has true here although
        // the call made nothing. For a row whose path contains FILE.TXT the value is not looked
        // at.
        bool madeAfter;                  // the folder exists afterwards
    };
    const Case cases[] = {
        {"asked_yes_creates_the_whole_path", 0, "C:\\NEW\\A\\B", {IDYES}, 1, {"Do you want to create it"}, true},
        {"asked_no_creates_nothing", 0, "C:\\NEW2", {IDNO}, 0, {"Do you want to create it"}, false},
        {"must_exist_refuses", CFolderDialog::kMustExist, "C:\\NEW3", {}, 0, {"Choose a folder that exists"}, false},
        {"created_silently", CFolderDialog::kCreateSilently, "C:\\NEW4\\X", {}, 1, {}, true},
        {"quiet_creates_without_a_box", CFolderDialog::kQuiet, "C:\\NEW5", {}, 1, {}, true},
        {"need_not_exist", CFolderDialog::kNeedNotExist, "C:\\NEW6", {}, 1, {}, false},
        {"a_file_is_refused", 0, "C:\\EXISTING\\FILE.TXT", {}, 0, {"is a file"}, false},
        {"a_file_is_refused_whatever_else", CFolderDialog::kNeedNotExist | CFolderDialog::kNoWriteAccess,
         "C:\\EXISTING\\FILE.TXT", {}, 0, {"is a file"}, false},
        {"a_file_quietly", CFolderDialog::kQuiet, "C:\\EXISTING\\FILE.TXT", {}, 0, {}, false},
        {"anything_goes", CFolderDialog::kAcceptAny, "C:\\EXISTING\\FILE.TXT", {}, 1, {}, false},
        {"empty", 0, "", {}, 0, {"Please type or choose a folder"}, false},
        {"an_existing_folder", 0, "C:\\EXISTING", {}, 1, {}, true},
        {"an_existing_folder_without_write_test", CFolderDialog::kNoWriteAccess, "C:\\EXISTING", {}, 1, {}, true},
        {"cannot_be_made_under_a_file", CFolderDialog::kCreateSilently, "C:\\EXISTING\\FILE.TXT\\SUB", {}, 0,
         {"could not be created"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so that the boxes shown are counted from none and the answers of
        // one row cannot reach the next.
        ScriptedMessageBoxes boxes(c.answers);
        CFolderDialog dialog;
        EXPECT_EQ(dialog.ValidateFolder(c.path, c.flags), c.result);
        // An assertion and not an expectation, because the loop below uses the expected count to
        // index the boxes really shown.
        ASSERT_EQ(boxes.Shown().size(), c.boxes.size());
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_NE(boxes.Shown()[i].text.find(c.boxes[i]), std::string::npos) << boxes.Shown()[i].text;
            // An empty path is found in any text, so the check would prove nothing for that row.
            if (*c.path) {
                EXPECT_NE(boxes.Shown()[i].text.find(c.path), std::string::npos) << "the box names the folder";
            }
        }
        // Left out are the empty path, which names no folder, and the paths at or below the file,
        // where there is no folder to find whatever the call did.
        if (*c.path && std::string(c.path).find("FILE.TXT") == std::string::npos) {
            EXPECT_EQ(IsFolder(c.path), c.madeAfter);
        }
    }
}

TEST_F(FolderDialogTest, AFolderThatCannotBeWrittenIsRefusedUnlessWritingIsNotNeeded)
{
    const std::string host = DosPathToHost("C:\\LOCKED");
    std::filesystem::create_directories(host);
    // The unprivileged user that the child process turns into must be able to pass through the
    // test's directory to reach the folder at all. Otherwise the checks would fail for the wrong
    // reason.
    chmod(dir.Path().c_str(), 0755);
    // Read and search stay allowed and writing is denied to the owner too, so the folder can be
    // seen but not written.
    chmod(host.c_str(), 0555);
    // The outcome is a number, 0 for success or else the first check that failed, so that it can
    // come back as a child's exit status. An expectation that failed inside the child would not be
    // counted in this process.
    auto check = [&]() -> int {
        CFolderDialog dialog;
        // An existing folder without write access is classed as kFolder whether or not the flag
        // waives the write test. Only ValidateFolder's answer differs: refused without
        // kNoWriteAccess, accepted with it. kQuiet keeps a box from opening in the child.
        if (dialog.ClassifyPath("C:\\LOCKED", 0) != CFolderDialog::kFolder)
            return 1;
        if (dialog.ClassifyPath("C:\\LOCKED", CFolderDialog::kNoWriteAccess) != CFolderDialog::kFolder)
            return 2;
        if (dialog.ValidateFolder("C:\\LOCKED", CFolderDialog::kQuiet) != 0)
            return 3;
        if (dialog.ValidateFolder("C:\\LOCKED", CFolderDialog::kQuiet | CFolderDialog::kNoWriteAccess) != 1)
            return 4;
        return 0;
    };
    // As root every folder is writable: the check runs as an ordinary user.
    int result = 0;
    if (geteuid() != 0) {
        result = check();
    } else {
        CChildProcess child([&](CChildProcess&) {
            // The group goes first: once the user is no longer root, the process may not change
            // its group. The 10 lies outside the numbers check returns, so a failed switch can be
            // told from a failed check.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                return 10;
            return check();
        });
        ASSERT_TRUE(child.Started());
        result = child.Wait();
    }
    EXPECT_EQ(result, 0) << CChildProcess::Describe(result);
    // The counterpart in this process: a folder that can be written has a class of its own, so
    // kFolder above did mean unwritable.
    EXPECT_EQ(CFolderDialog().ClassifyPath("C:\\EXISTING", 0), CFolderDialog::kWritableFolder);
    chmod(host.c_str(), 0755);
    // And the box, as the user sees it (a folder the check finds unwritable).
    ScriptedMessageBoxes boxes;
    // Fixes the classification, so that ValidateFolder takes its refusing branch whoever runs the
    // test, even root. The folder's mode, put back just above, no longer matters from here on.
    struct Unwritable : CFolderDialog {
        WORD ClassifyPath(const CString&, WORD) override { return kFolder; }
    } dialog;
    EXPECT_EQ(dialog.ValidateFolder("C:\\LOCKED", 0), 0);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].text.find("cannot be written to"), std::string::npos);
    EXPECT_EQ(boxes.Shown()[0].caption, "Choose a Folder");
    EXPECT_TRUE(boxes.Shown()[0].type & MB_ICONEXCLAMATION);
}

TEST_F(FolderDialogTest, TheEditFollowsTheBrowsingAndATypedMissingFolderIsMadeOnYes)
{
    // One answer for each click on OK below: the first is No, which leaves the dialog open, and
    // the second is Yes.
    ScriptedMessageBoxes boxes({IDNO, IDYES});
    CFolderDialog dialog;
    dialog.m_path = "C:\\EXISTING";
    std::vector<std::string> edits;
    DWORD selection = 0;
    Script({[&](HWND dlg) {
                edits.push_back(ItemText(dlg, CFolderDialog::IDC_FOLDER));
                // Into SUB by a double click in the folder list.
                HWND list = GetDlgItem(dlg, 1121);
                // Starting from -1 searches the whole list. A miss gives a negative result, which
                // the assertion catches before it is used as a line number.
                const LRESULT sub = SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                reinterpret_cast<LPARAM>("SUB"));
                ASSERT_GE(sub, 0);
                RECT r{};
                SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(sub), reinterpret_cast<LPARAM>(&r));
                // The item's rectangle is in the list's own client coordinates, so At is needed to
                // turn its middle into the point that the driver clicks.
                driver.DoubleClick(TestDriver::At(list, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
            },
            [&](HWND dlg) {
                edits.push_back(ItemText(dlg, CFolderDialog::IDC_FOLDER));
                Retype(dlg, CFolderDialog::IDC_FOLDER, "C:\\MADE\\HERE");
                ClickItem(dlg, IDOK);  // No: the dialog stays
            },
            [&](HWND dlg) {
                // Must be read before the next click changes the focus or the text. EM_GETSEL
                // packs the start into the low word and the end into the high word, so the 12
                // characters of C:\MADE\HERE, all selected, give 0 and 12.
                selection = static_cast<DWORD>(SendDlgItemMessage(dlg, CFolderDialog::IDC_FOLDER, EM_GETSEL, 0, 0));
                edits.push_back(ItemText(dlg, CFolderDialog::IDC_FOLDER));
                ClickItem(dlg, IDOK);  // Yes: made, and the dialog closes
            }});
    // The three steps run inside this call, so edits and selection are filled only once it has
    // returned.
    EXPECT_EQ(dialog.RunWithFlags(0), 1);
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits[0], "C:\\EXISTING") << "the first notice shows the path unchanged";
    EXPECT_EQ(edits[1], "C:\\EXISTING\\SUB");
    EXPECT_EQ(edits[2], "C:\\MADE\\HERE");
    EXPECT_EQ(LOWORD(selection), 0);
    EXPECT_EQ(HIWORD(selection), std::string("C:\\MADE\\HERE").size()) << "the refused path is selected";
    EXPECT_EQ(boxes.Shown().size(), 2u);
    EXPECT_EQ(std::string(dialog.m_path), "C:\\MADE\\HERE");
    EXPECT_TRUE(IsFolder("C:\\MADE\\HERE"));
}

TEST_F(FolderDialogTest, AFolderThatVanishedOrNeverWasIsToldAndCancelAnswersNothing)
{
    // Shown, then deleted: the dialog says so and shows the nearest folder left.
    std::filesystem::create_directories(DosPathToHost("C:\\GONE\\DEEPER"));
    {
        // The inner block ends this set of boxes before the second half makes its own, whose count
        // then starts from none.
        ScriptedMessageBoxes boxes;
        CFolderDialog dialog;
        dialog.m_path = "C:\\GONE\\DEEPER";
        std::string before, after;
        Script({[&](HWND dlg) {
                    before = ItemText(dlg, CFolderDialog::IDC_FOLDER);
                    // Removed behind the open dialog, after its edit was filled, so that the click
                    // on OK meets a path that was there a moment ago. With DEEPER and GONE both
                    // deleted, the nearest folder left is C:\, which the second step reads.
                    std::filesystem::remove_all(DosPathToHost("C:\\GONE"));
                    ClickItem(dlg, IDOK);
                },
                [&](HWND dlg) {
                    after = ItemText(dlg, CFolderDialog::IDC_FOLDER);
                    ClickItem(dlg, IDCANCEL);
                }});
        EXPECT_EQ(dialog.RunWithFlags(CFolderDialog::kMustExist), 0);
        EXPECT_EQ(before, "C:\\GONE\\DEEPER");
        EXPECT_EQ(after, "C:\\");
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_NE(boxes.Shown()[0].text.find("is gone"), std::string::npos) << boxes.Shown()[0].text;
        EXPECT_FALSE(IsFolder("C:\\GONE"));
    }
    // Never there: the chooser's own check refuses it, and makes nothing.
    ScriptedMessageBoxes boxes;
    CFolderDialog dialog;
    dialog.m_path = "C:\\NEVER";
    // The refusal leaves the dialog open, so a second step has to cancel it. That is why the call
    // returns 0.
    Script({[&](HWND dlg) { ClickItem(dlg, IDOK); }, [&](HWND dlg) { ClickItem(dlg, IDCANCEL); }});
    EXPECT_EQ(dialog.RunWithFlags(CFolderDialog::kMustExist), 0);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].text.find("C:\\NEVER does not exist. Choose a folder that exists"), std::string::npos)
        << boxes.Shown()[0].text;
    EXPECT_FALSE(IsFolder("C:\\NEVER"));
}

TEST_F(FolderDialogTest, ATypedPathIsMadeCanonicalFirstWhenAsked)
{
    CFolderDialog dialog;
    Script({[&](HWND dlg) {
        // Worked from left to right, the .. drops the first SUB and leaves C:\EXISTING, the single
        // dot changes nothing, and the last SUB is added again. The result exists since SetUp, so
        // no question about creating it comes up.
        Retype(dlg, CFolderDialog::IDC_FOLDER, "C:\\EXISTING\\SUB\\..\\.\\SUB");
        ClickItem(dlg, IDOK);
    }});
    EXPECT_EQ(dialog.RunWithFlags(CFolderDialog::kNormalize), 1);
    EXPECT_EQ(std::string(dialog.m_path), "C:\\EXISTING\\SUB");
}

TEST_F(FolderDialogTest, LooksAsAUserSeesIt)
{
    CFolderDialog dialog;
    dialog.m_path = "C:\\EXISTING";
    const std::string shot = dir.File("folder_dialog.png");
    Script({[&](HWND dlg) {
        // The window lives only during the modal call, so the picture is taken in the step and
        // compared afterwards.
        EXPECT_TRUE(TestDriver::Screenshot(dlg, shot));
        ClickItem(dlg, IDCANCEL);
    }});
    EXPECT_EQ(dialog.RunWithFlags(0), 0);
    orvtest::ExpectPngMatchesFixture(shot, ORV_SOURCE_DIR "/tests/app/dialogs/fixtures/folder_dialog.png");
}

TEST_F(FolderDialogTest, TheConfirmationAsksWithItsArgumentAndYesTakesTheBox)
{
    // Shows when the box's state reaches m_check. Starting from 0, a click on the box and then Yes
    // gives 1, while the same click followed by No leaves the caller's 0.
    struct Case {
        const char* name;
        int before;
        bool toggle;   // the user clicks the box
        UINT button;   // then answers
        int result, after;
    };
    const Case cases[] = {
        {"yes_takes_the_new_state", 0, true, IDYES, IDYES, 1},
        {"no_keeps_the_callers", 0, true, IDNO, IDNO, 0},
        {"yes_unchecked", 1, true, IDYES, IDYES, 0},
        {"yes_untouched", 1, false, IDYES, IDYES, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CConfirmDialog dialog("Birthday Card", "It goes from your own projects.", c.before);
        std::string question, second;
        Script({[&](HWND dlg) {
                    question = ItemText(dlg, CConfirmDialog::IDC_QUESTION);
                    second = ItemText(dlg, CConfirmDialog::IDC_SECOND);
                    if (c.toggle)
                        ClickItem(dlg, CConfirmDialog::IDC_DONT_ASK);
                },
                [&](HWND dlg) { ClickItem(dlg, static_cast<int>(c.button)); }});
        // The result is the id of the button pressed. m_check is read after the dialog has closed,
        // as that is where the caller finds the state.
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(dialog.m_check, c.after);
        EXPECT_EQ(question, "Are you sure you want to remove \"Birthday Card\"?");
        EXPECT_EQ(second, "It goes from your own projects.");
    }
    CProductTexts texts;  // the program's own, as it installs them at start-up
    // These texts are a local of the test, so the pointer is withdrawn below while they are still
    // alive. The rows above ran before they were installed.
    SetProductTexts(&texts);
    CConfirmDialog shown("Birthday Card", "It goes from your own projects.", 0);
    const std::string shot = dir.File("confirm_dialog.png");
    Script({[&](HWND dlg) {
        EXPECT_TRUE(TestDriver::Screenshot(dlg, shot));
        ClickItem(dlg, IDNO);
    }});
    shown.DoModal();
    SetProductTexts(nullptr);
    orvtest::ExpectPngMatchesFixture(shot, ORV_SOURCE_DIR "/tests/app/dialogs/fixtures/confirm_dialog.png");
}

}  // namespace
