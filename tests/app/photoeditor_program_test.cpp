// A picture handed to the outside photo editor from its context menu, as a person does it: a
// small script stands in for the editor ([Programs] PhotoEditor). The one that changes the
// picture gives it the edited graphic, kept in the project, as one step of Undo; an editor
// that fails, leaves the file alone, saves no picture, is missing, outlasts the wait or is no
// longer waited for changes nothing and says so. The file handed over is a BMP of the picture
// in a folder of the user's alone, gone afterwards.
#include "app/core/appprofile.h"
#include "app/photoeditor.h"
#include "graphics/pictures/pictureobject.h"
#include "graphics/records/graphicrecord.h"
#include "pageobjects/pageobjectlist.h"
#include "platform/commdlg/dlgs.h"
#include "platform/user/messagebox.h"
#include "tests/app/support/picture_files.h"
#include "tests/app/support/program_fixture.h"
#include "view/selection/selection.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using orvtest::WriteBmp;

struct Case {
    const char* name;
    // The editor's work on its file "$1", after it has kept a copy of what it was given.
    const char* script;
    // What the message says, or none when the picture is taken.
    const char* said;
    // The wait's limit in seconds (0: the default); whether the test stops the wait itself.
    int waitSeconds = 0;
    bool stopWaiting = false;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PhotoEditorInProgramTest : public ::testing::TestWithParam<Case>, public ProgramFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        std::filesystem::create_directories(DataPath("PICTURES"));
        WriteBmp(DataPath("PICTURES/wide.bmp"), 400, 200);  // 2 by 1 inch, red and blue
        WriteBmp(dir.File("edited.bmp"), 300, 300, 0x00A000, 0xFFC000);
    }
    void TearDown() override
    {
        // An editor the program stopped waiting for is the test's to end.
        std::ifstream pid(dir.File("editor.pid"));
        long number = 0;
        if (pid >> number && number > 1)
            ::kill(static_cast<pid_t>(number), SIGKILL);
    }
    // The editor: a script that keeps what it was given (its path, mode and bytes), then works.
    void InstallEditor(const std::string& work)
    {
        const std::string path = dir.File("editor.sh");
        std::ofstream(path) << "#!/bin/sh\n"
                            << "echo $$ > '" << dir.File("editor.pid") << "'\n"
                            << "printf '%s' \"$1\" > '" << dir.File("given.path") << "'\n"
                            << "stat -c %a \"$1\" > '" << dir.File("given.mode") << "'\n"
                            << "cp \"$1\" '" << dir.File("given.bmp") << "'\n"
                            << work << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        GetAppProfile().WriteProfileString(photoedit::kSection, photoedit::kProgramKey, path.c_str());
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(dir.File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static CPictureObject* PictureOf(CPageObject* object)
    {
        return object && object->GetType() == OBJECT_PICTURE ? dynamic_cast<CPictureObject*>(object) : nullptr;
    }
    static std::string NameOf(CPictureObject* picture)
    {
        CGraphicRecord* record = picture ? picture->LockGraphicRecord() : nullptr;
        if (!record)
            return "";
        std::string name = record->GetFileReference() ? record->GetFileReference() : "";
        ReleaseRecordReadOnly(record);
        return name;
    }
    // The program's clock runs by hand: while the wait's dialog is up (and until it came up,
    // for a while), each idle point lets the editor work a little and moves the clock on, so
    // that the dialog looks at the editor again.
    void KeepTime()
    {
        const HWND wait = TestDriver::FindByText("Photo Editor");
        const bool up = wait != HWND();
        m_waitSeen = m_waitSeen || up;
        if ((m_waitSeen && !up) || ++m_ticks > (m_waitSeen ? 1500 : 50))
            return;
        if (up && m_stopWaiting && !m_stopped) {
            // The person stops waiting with the dialog's button.
            m_stopped = true;
            ClickItem(wait, IDCANCEL);
        } else {
            ::usleep(10000);
            driver.Advance(100);
        }
        driver.Then([this] { KeepTime(); });
    }
    // The picture's context menu by a right click in its middle, and its item by its key.
    void FromContextMenu(CPictureObject* picture, UINT key)
    {
        COrvView* view = ActiveView();
        ASSERT_TRUE(view);
        const CRenderContext& rc = view->GetRenderContext();
        const RECT r = picture->GetBounds();
        driver.Click(TestDriver::At(view->GetSafeHwnd(), rc.DocToDeviceX((r.left + r.right) / 2),
                                    rc.DocToDeviceY((r.top + r.bottom) / 2)),
                     2);
        driver.Then([this, key] { driver.Key(key); });
        driver.Then([this] { KeepTime(); });
        Idle();
    }
    bool m_waitSeen = false, m_stopWaiting = false, m_stopped = false;
    int m_ticks = 0;
    // A poster with the wide picture inserted and selected.
    CPictureObject* PosterWithPicture(COrvDoc** doc)
    {
        NewProject(PROJECT_POSTER);
        *doc = ActiveProject();
        if (!*doc)
            return nullptr;
        ScriptModalDialogs({[this](HWND h) { Type(h, CDC_EDT1, HostPathToDos(DataPath("PICTURES/wide.bmp"))); },
                            [this](HWND) { driver.Key(VK_RETURN); }});
        Menu('E', 'I');
        SetModalDialogHook(nullptr);
        return PictureOf((*doc)->GetCurrentObjectList()->Last());
    }
};

TEST_P(PhotoEditorInProgramTest, ThePictureComesBackEditedOrNothingChanges)
{
    const Case& c = GetParam();
    COrvDoc* doc = nullptr;
    CPictureObject* picture = PosterWithPicture(&doc);
    ASSERT_TRUE(picture);
    ASSERT_EQ(GetSelection(doc).size(), 1u);
    std::string work = c.script;
    const std::string edited = dir.File("edited.bmp");
    for (size_t at; (at = work.find("EDITED")) != std::string::npos;)
        work.replace(at, 6, edited);
    if (std::string(c.name) == "missing")
        GetAppProfile().WriteProfileString(photoedit::kSection, photoedit::kProgramKey,
                                           dir.File("no-such-editor").c_str());
    else
        InstallEditor(work);
    if (c.waitSeconds)
        GetAppProfile().WriteProfileString(photoedit::kSection, photoedit::kWaitKey,
                                           std::to_string(c.waitSeconds).c_str());
    const std::string before = NameOf(picture);
    const RECT box = picture->GetBounds();
    const int count = Count(doc);
    m_stopWaiting = c.stopWaiting;
    ScriptedMessageBoxes boxes({IDOK});
    FromContextMenu(picture, 'W');

    ASSERT_EQ(Count(doc), count);
    EXPECT_EQ(picture->GetBounds().left, box.left);
    EXPECT_EQ(picture->GetBounds().right, box.right);
    EXPECT_EQ(m_waitSeen, std::string(c.name) != "missing") << "the wait's dialog came up";
    EXPECT_EQ(m_stopped, c.stopWaiting);
    if (std::string(c.name) != "missing") {
        // What the editor was given: the picture as a BMP of its own, the user's alone.
        const std::string given = Read("given.path");
        EXPECT_EQ(given.substr(given.size() - 12), "/PICTURE.BMP") << given;
        EXPECT_EQ(Read("given.mode"), "600\n");
        const std::string bytes = Read("given.bmp");
        ASSERT_GT(bytes.size(), 54u);
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        EXPECT_EQ(static_cast<unsigned char>(bytes[18]) | (static_cast<unsigned char>(bytes[19]) << 8), 400) << "the picture's width";
        if (!c.stopWaiting && !c.waitSeconds) {
            EXPECT_FALSE(std::filesystem::exists(given)) << "the file handed over is removed";
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(given).parent_path()));
        }
    }
    if (c.said) {
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_NE(boxes.Shown()[0].text.find(c.said), std::string::npos) << boxes.Shown()[0].text;
        EXPECT_EQ(NameOf(picture), before) << "the picture keeps its graphic";
        // The last step Undo takes is still the insertion.
        Menu('E', 'U');
        EXPECT_EQ(Count(doc), count - 1);
        return;
    }
    for (const auto& shown : boxes.Shown())
        ADD_FAILURE() << "said: " << shown.caption << ": " << shown.text;
    EXPECT_NE(NameOf(picture), before);
    {
        CGraphicRecord* record = picture->LockGraphicRecord();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->m_width, 300);
        EXPECT_EQ(record->m_height, 300);
        EXPECT_NE(record->m_embedded, 0) << "the edited picture is kept in the project";
        ReleaseRecordReadOnly(record);
    }
    ExpectLooks("photoeditor_edited.png");
    // One step each way, named as the menu's item is.
    Menu('E', 'U');
    EXPECT_EQ(NameOf(picture), before);
    EXPECT_EQ(Count(doc), count);
    Menu('E', 'R');
    EXPECT_NE(NameOf(picture), before);
}

INSTANTIATE_TEST_SUITE_P(
    Editors, PhotoEditorInProgramTest,
    ::testing::Values(Case{"edits", "cp 'EDITED' \"$1\"", nullptr},
                      Case{"fails", "cp 'EDITED' \"$1\"; exit 3", "ended with an error (exit status 3)"},
                      Case{"unchanged", "touch \"$1\"", "left the picture as it was"},
                      Case{"saves_no_picture", "echo 'not a picture' > \"$1\"", "cannot read as a picture"},
                      Case{"missing", "", "could not be started"},
                      Case{"outlasts_the_wait", "exec sleep 60", "did not finish in time", 1},
                      Case{"stopped", "exec sleep 60", "The wait for the photo editor was stopped", 120, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
