// File > Open's preview: a project chosen in the file list is opened out of sight, its page
// drawn in the preview in the page's shape with the description it was saved with, and
// closed again when another is chosen or the dialog ends; a project open in the program
// stays open; a file that is no project shows no preview.
#include "tests/app/support/program_fixture.h"

#include "app/dialogs/projectfiledialog.h"
#include "platform/commdlg/dlgs.h"

#include <fstream>

namespace {

class ProjectFileDialogTest : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }
    std::string Projects() const { return DataPath("ORV/USER001/PROJECTS/"); }
    // A new project of the type saved under the name with the description, then closed
    // unless keepOpen.
    void MakeProject(INT16 type, const std::string& name, const char* description, bool keepOpen = false)
    {
        NewProject(type);
        COrvDoc* doc = ActiveProject();
        ASSERT_TRUE(doc);
        ASSERT_TRUE(doc->SaveWithBackup(HostPathToDos(Projects() + name).c_str(), TRUE, FALSE, FALSE, description,
                                        nullptr));
        if (!keepOpen)
            doc->OnCloseDocument();
        Idle();
    }
    static std::string ItemText(HWND dialog, int id)
    {
        char text[260] = {};
        ::GetDlgItemText(dialog, id, text, sizeof text);
        return text;
    }
    // Clicks the file list's line of the name (the list as the dialog filled it).
    void ChooseInList(HWND dialog, const std::string& name)
    {
        HWND list = ::GetDlgItem(dialog, CDC_LST1);
        const LRESULT index = ::SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>(name.c_str()));
        ASSERT_NE(index, LB_ERR) << name << " is not listed";
        RECT item{};
        ::SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
        POINT p{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
        ::ClientToScreen(list, &p);
        driver.Click(p);
    }
    struct Seen {
        bool shown = false;
        RECT preview{};
        std::string description;
        COrvDoc* document = nullptr;
    };
    Seen Look(HWND dialog)
    {
        Seen s;
        HWND box = ::GetDlgItem(dialog, CProjectFileDialog::IDC_PREVIEW);
        s.shown = ::IsWindowVisible(box);
        ::GetWindowRect(box, &s.preview);
        s.description = ItemText(dialog, CProjectFileDialog::IDC_DESCRIPTION);
        if (auto* d = dynamic_cast<CProjectFileDialog*>(CWnd::FromHandlePermanent(dialog)))
            s.document = d->PreviewDocument();
        return s;
    }
    void FileOpen(std::vector<ModalDialogHook> steps)
    {
        ScriptModalDialogs(std::move(steps));
        driver.KeyWith(VK_MENU, 'F');
        driver.Then([this] { driver.Key('O'); });
        Idle();
        SetModalDialogHook(nullptr);
    }
};

TEST_F(ProjectFileDialogTest, TheChosenProjectIsPreviewedInItsShapeWithItsDescription)
{
    MakeProject(PROJECT_POSTER, "PARTY.orv", "Summer party on the lawn");
    MakeProject(PROJECT_BANNER, "SALE.orv", "Garage sale");
    std::ofstream(Projects() + "NOTES.orv") << "not a project at all";
    ASSERT_EQ(app->CountAllDocuments(), 0);

    Seen atFirst, poster, banner, notAProject;
    int openWhilePreviewing = -1;
    FileOpen({[&](HWND h) { atFirst = Look(h); },
              [&](HWND h) { ChooseInList(h, "party.orv"); },
              [&](HWND h) {
                  poster = Look(h);
                  openWhilePreviewing = app->CountAllDocuments();
                  TestDriver::Screenshot(h, dir.Picture("open-preview-poster.png"));
                  ChooseInList(h, "sale.orv");
              },
              [&](HWND h) {
                  banner = Look(h);
                  TestDriver::Screenshot(h, dir.Picture("open-preview-banner.png"));
                  ChooseInList(h, "notes.orv");
              },
              [&](HWND h) {
                  notAProject = Look(h);
                  driver.Key(VK_ESCAPE);
              }});
    EXPECT_FALSE(atFirst.shown);
    ASSERT_TRUE(poster.shown);
    EXPECT_EQ(poster.description, "Summer party on the lawn");
    EXPECT_EQ(openWhilePreviewing, 1) << "the previewed project is open out of sight";
    // A poster is taller than wide, a banner wider than tall.
    const auto aspect = [](const RECT& r) { return double(r.right - r.left) / (r.bottom - r.top); };
    EXPECT_LT(aspect(poster.preview), 1.0);
    ASSERT_TRUE(banner.shown);
    EXPECT_GT(aspect(banner.preview), 1.0);
    EXPECT_EQ(banner.description, "Garage sale");
    EXPECT_FALSE(notAProject.shown);
    EXPECT_EQ(notAProject.description, "");
    // Nothing stays open of the previews.
    EXPECT_EQ(app->CountAllDocuments(), 0);
}

TEST_F(ProjectFileDialogTest, AProjectOpenInTheProgramStaysOpen)
{
    MakeProject(PROJECT_POSTER, "KEEP.orv", "Kept open", true);
    COrvDoc* open = ActiveProject();
    ASSERT_TRUE(open);
    Seen seen;
    FileOpen({[&](HWND h) { ChooseInList(h, "keep.orv"); },
              [&](HWND h) {
                  seen = Look(h);
                  driver.Key(VK_ESCAPE);
              }});
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.document, open);
    EXPECT_EQ(ActiveProject(), open);
    EXPECT_EQ(app->CountAllDocuments(), 1);
}

}  // namespace
