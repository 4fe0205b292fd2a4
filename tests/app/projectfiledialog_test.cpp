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

namespace {

// A folder's ".VFL" list names files that lie in its base folder: those of the file type
// show in the list once (a name that is there as a real file is not doubled), the chosen one
// is previewed and opened where it lies; a list of another header is passed over; a typed
// name that is nowhere keeps the dialog open with the message.
TEST_F(ProjectFileDialogTest, TheFolderListsVirtualFilesAndOpensThemWhereTheyLie)
{
    MakeProject(PROJECT_POSTER, "HERE.orv", "Here");
    std::filesystem::create_directories(Projects() + "STORE");
    MakeProject(PROJECT_POSTER, "STORE/AWAY.orv", "Kept in the store");
    std::ofstream(Projects() + "STORE.VFL") << "Tarrowbend Virtual File List\r\nSTORE\\\r\n"
                                            << "AWAY.ORV\r\nCAT.BMP\r\nHERE.ORV\r\n";
    std::ofstream(Projects() + "OTHER.VFL") << "Some Other List\r\nSTORE\\\r\nGHOST.ORV\r\n";
    std::vector<std::string> listed;
    Seen away;
    ScriptedMessageBoxes boxes;
    bool stayed = false;
    FileOpen({[&](HWND h) {
                  HWND list = ::GetDlgItem(h, CDC_LST1);
                  for (LRESULT i = 0; i < ::SendMessage(list, LB_GETCOUNT, 0, 0); ++i) {
                      char text[260] = {};
                      ::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                      listed.push_back(text);
                  }
                  Type(h, CDC_EDT1, "NOWHERE.orv");
              },
              [&](HWND) { driver.Key(VK_RETURN); },
              [&](HWND h) {
                  stayed = ::IsWindow(h);
                  ChooseInList(h, "AWAY.ORV");
              },
              [&](HWND h) {
                  away = Look(h);
                  driver.Key(VK_RETURN);
              }});
    std::sort(listed.begin(), listed.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    ASSERT_EQ(listed.size(), 2u) << ::testing::PrintToString(listed);
    EXPECT_STRCASEEQ(listed[0].c_str(), "AWAY.ORV");
    EXPECT_STRCASEEQ(listed[1].c_str(), "HERE.orv");
    EXPECT_TRUE(stayed);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text.rfind("NOWHERE.orv could not be found.", 0), 0u) << boxes.Shown()[0].text;
    EXPECT_TRUE(away.shown);
    EXPECT_EQ(away.description, "Kept in the store");
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc) << "the virtual file opens";
    EXPECT_NE(std::string(static_cast<LPCSTR>(doc->GetPathName())).find("STORE"), std::string::npos)
        << static_cast<LPCSTR>(doc->GetPathName());
}

// The patterns of a file type: ";"-separated, case ignored, a missing extension as any.
TEST(MatchFilePatterns, MatchesAsTheFileTypesSay)
{
    struct Case {
        const char* name;
        const char* patterns;
        bool matches;
    };
    for (const Case& c : {Case{"DOG.WMF", "*.BMP;*.WMF", true}, Case{"dog.wmf", "*.WMF", true},
                          Case{"DOG.WMF", "*.BMP", false}, Case{"DOG.WMF", "DOG", true},
                          Case{"DOG", "*.WMF", false}, Case{"DOG.WMF", "D?G.*", true},
                          Case{"DOG.WMF", "D?.*", false}, Case{"DOG.WMF", "", true},
                          Case{"CAT.BMP", "*.WMF", false}})
        EXPECT_EQ(MatchFilePatterns(c.name, c.patterns) != FALSE, c.matches) << c.name << " / " << c.patterns;
}

}  // namespace
