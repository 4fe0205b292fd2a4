// The program under the headless screen with a fresh user: its start-up in order, its
// main frame and menus, new projects through the menus, saving and opening again, the
// limit of three projects, the files a later start hands over, and its end.
#include "app/mainframe.h"
#include "platform/user/messagebox.h"
#include "tests/app/support/program_fixture.h"

#include "app/appdialogs.h"
#include "app/core/documentstorage.h"
#include "app/document/documentcontext.h"
#include "controls/controlclasses.h"
#include "controls/dialogs/saveprojectdialog.h"
#include "platform/commdlg/dlgs.h"
#include "pageobjects/objecttable.h"
#include "pageobjects/objecttypes.h"
#include "pageobjects/pageobject.h"
#include "storage/directoryrecord.h"
#include "tests/pageobjects/objecttablewriter.h"
#include "tests/support/png_fixture.h"
#include "winkit/timinglogdialog.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

extern char** environ;

namespace {

class ProgramRunTest : public ::testing::Test, public ProgramFixture {};

// Every step of a fresh user's start, in order; the steps that wait for parts of the
// program not built yet say so.
TEST_F(ProgramRunTest, AFreshStartRunsEveryStepInOrder)
{
    const BOOL started = Start();
    std::vector<std::string> steps = LogSteps();
    ASSERT_TRUE(started) << ::testing::PrintToString(steps);
    for (std::string& s : steps)
        s = s.substr(0, s.find(':'));
    const std::vector<std::string> expected = {
        "Start InitInstance",
        "Start AfxOleInit",
        "End AfterAfxOleInit",
        "Start FinishInitialization",
        "Start OpenFileSystem",
        "End OpenFileSystem",
        "Start initialize_network",
        "End initialize_network",
        "Skip GlobalAddAtom",
        "Start InitFileSystem",
        "End InitFileSystem",
        "Skip RegisterEnvelopePreviewAndComboClasses",
        "Start system_color_list.read",
        "End system_color_list.read",
        "Start init_document_engine",
        "End init_document_engine",
        "Start InitializeWorkspace",
        "End InitializeWorkspace",
        "Start InitializeFonts",
        "End InitializeFonts",
        "Start FinishCreate",
        "Skip SetClipboardViewer",
        "End FinishCreate",
        "Start Create the scratch template",
        "End Create the scratch template",
        "Start RegisterDocTemplates",
        "End RegisterDocTemplates",
        "Start RegisterShellFileTypes",
        "End RegisterShellFileTypes",
        "Start DialogManager.Open",
        "End DialogManager.Open",
        "Start UpdatePrinterSelection",
        "End UpdatePrinterSelection",
        "Start update_paper_info",
        "End update_paper_info",
        "Skip PlayWelcomeMovie",
        "Start MciPlayer.Create",
        "End MciPlayer.Create",
        "Skip SenderInformation",
        "Skip ShowHub",
        "End FinishInitialization",
    };
    EXPECT_EQ(steps, expected);
    EXPECT_TRUE(app->IsStartupFinished());
    // The main frame stands, enabled, with the program's title and menu.
    CMainFrame* frame = Frame();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_TRUE(frame->IsWindowEnabled());
    EXPECT_EQ(Text(frame->GetSafeHwnd()), "orv");
    EXPECT_EQ(::GetProp(frame->GetSafeHwnd(), CMainFrame::kMainWindowProperty).value, 1);
    // A first start has no saved place: the frame is the desktop window, maximized.
    EXPECT_EQ(::GetDesktopFrame(), frame->GetSafeHwnd());
    EXPECT_EQ(display::Current().State(), display::WindowState::Maximized);
    // The fresh user: a number, a folder of its own on the data drive, settings made from the
    // defaults.
    EXPECT_EQ(app->GetUser().number, 1);
    EXPECT_TRUE(std::filesystem::is_regular_file(DataPath("ORV/USER001/USER.INI")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("install/USER001")));
    // The custom controls' classes are registered (the progress bar's for the resource
    // library); at the end the tree combo's and the progress bar's go again, the spin
    // button's and the picture control's stay.
    const HINSTANCE program = AfxGetInstanceHandle(), resources = AfxGetResourceHandle();
    WNDCLASS wc;
    for (const char* name : {kSpinButtonClass, kWmfControlClass, kTreeComboBoxClass, kTreeComboListClass})
        EXPECT_TRUE(::GetClassInfo(program, name, &wc)) << name;
    EXPECT_TRUE(::GetClassInfo(resources, kProgressBarClass, &wc));
    Stop();
    for (const char* name : {kSpinButtonClass, kWmfControlClass})
        EXPECT_TRUE(::GetClassInfo(program, name, &wc)) << name;
    for (const char* name : {kTreeComboBoxClass, kTreeComboListClass})
        EXPECT_FALSE(::GetClassInfo(program, name, &wc)) << name;
    EXPECT_FALSE(::GetClassInfo(resources, kProgressBarClass, &wc));
}

// With the hub's add-on file beside it the program runs as the hub's add-on: its own main
// frame (with the same commands) that a later start finds by another mark, the default
// user, the program's folder as the user's, and nothing made in the data directory.
TEST_F(ProgramRunTest, AsTheHubsAddOnTheProgramTakesItsOwnFrameAndTheDefaultUser)
{
    std::ofstream(dir.File("install/ADDON.INI")) << "[HUB]\r\n";
    ASSERT_TRUE(Start()) << ::testing::PrintToString(LogSteps());
    EXPECT_TRUE(IsAddOnMode());
    CMainFrame* frame = Frame();
    ASSERT_TRUE(frame);
    HWND h = frame->GetSafeHwnd();
    EXPECT_EQ(::GetProp(h, CMainFrame::kAddOnMainWindowProperty).value, 1);
    EXPECT_EQ(::GetProp(h, CMainFrame::kMainWindowProperty).value, 0);
    EXPECT_EQ(Text(h), "orv");
    HMENU bar = ::GetMenu(h);
    ASSERT_TRUE(bar);
    char file[32] = {};
    ::GetMenuString(bar, 0, file, sizeof file, MF_BYPOSITION);
    EXPECT_STREQ(file, "&File");
    EXPECT_EQ(app->GetUser().number, 0);
    EXPECT_FALSE(std::filesystem::exists(DataPath("ORV/USER001")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("install/USER.INI")));
    // A project is made in it as in the program on its own.
    EXPECT_EQ(NewProject(PROJECT_POSTER), (std::vector<std::string>{"picker", "orientation"}));
    EXPECT_TRUE(ActiveProject());
}

// Settings files spoiled by hand or by a broken disk: the program reads what it can, takes
// the defaults for the rest and starts all the same, for the machine's file and the user's.
TEST_F(ProgramRunTest, DamagedSettingsFilesStillLetTheProgramStart)
{
    std::string noise(4096, '\0');
    uint32_t seed = 12345;
    for (char& c : noise) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    const std::string machine = dir.File("install/ORV.INI");
    const std::string user = DataPath("ORV/USER001/USER.INI");
    std::string shipped;
    {
        std::ifstream in(machine, std::ios::binary);
        shipped.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    struct Case {
        const char* name;
        bool machineFile;  // else the user's
        std::string bytes;
    } cases[] = {
        {"binary noise", true, noise},
        {"binary noise", false, noise},
        {"one line of 100,000 characters", true, std::string(100000, 'x')},
        {"one line of 100,000 characters", false, "[Bars]\r\nShowStatus=" + std::string(100000, '7')},
        {"unclosed sections and keys without values", true, "[Users\r\nDefaultDir\r\n[Paths]]]\r\n=\r\n[]\r\n="},
        {"unclosed sections and keys without values", false, "[Bars\r\nShowStatus\r\n[Debug]]\r\n=\r\n"},
        {"a user folder format of strings and stores", true, "[Users]\r\nDefaultDir=C:\\ORV\\%s%n%s%03d\r\n"},
        {"UTF-16 text", true, std::string("\xFF\xFE[\0U\0s\0e\0r\0s\0]\0", 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.machineFile ? "the machine's settings: " : "the user's settings: ") + c.name);
        Stop();
        std::filesystem::remove_all(dir.File("data/orv"));
        std::ofstream(machine, std::ios::binary | std::ios::trunc) << shipped;
        const std::string& damaged = c.machineFile ? machine : user;
        std::filesystem::create_directories(std::filesystem::path(damaged).parent_path());
        std::ofstream(damaged, std::ios::binary | std::ios::trunc) << c.bytes;
        ASSERT_TRUE(Start()) << ::testing::PrintToString(LogSteps());
        EXPECT_TRUE(app->IsStartupFinished());
        EXPECT_EQ(LogSteps().back(), "End FinishInitialization");
        ASSERT_TRUE(Frame());
        EXPECT_TRUE(Frame()->IsWindowVisible());
        EXPECT_EQ(Text(Frame()->GetSafeHwnd()), "orv");
        // A project can be made in it.
        NewProject(PROJECT_POSTER);
        EXPECT_TRUE(ActiveProject());
    }
}

}  // namespace


namespace {

std::string RunShell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, got);
        pclose(pipe);
    }
    return out;
}

// The program driven as a person drives it: menus by their keys, dialogs by typing.
class ProgramUseTest : public ProgramRunTest {
protected:
    // File > the item of the mnemonic.
    void FileMenu(char item)
    {
        driver.KeyWith(VK_MENU, 'F');
        driver.Then([this, item] { driver.Key(static_cast<UINT>(item)); });
        Idle();
    }
    // File > Save As, a name typed into the save-project dialog and Enter.
    void SaveAs(const std::string& name)
    {
        ScriptModalDialogs({[this, name](HWND h) { Type(h, CSaveProjectDialog::IDC_FILE_NAME, name); },
                            [this](HWND) { driver.Key(VK_RETURN); }});
        FileMenu('A');
        SetModalDialogHook(nullptr);
    }
    // File > Open, the path typed into the open dialog and Enter.
    void OpenByDialog(const std::string& path)
    {
        ScriptModalDialogs({[this, path](HWND h) { Type(h, CDC_EDT1, path); }, [this](HWND) { driver.Key(VK_RETURN); }});
        FileMenu('O');
        SetModalDialogHook(nullptr);
    }
    std::string Projects() const { return DataPath("ORV/USER001/PROJECTS/"); }
};

// File > New makes a project in a window that fills the main frame; the main frame shows
// the project's name and its menu; Save As writes a project file that the distribution's
// compound-file tools list, and the window takes the file's name.
TEST_F(ProgramUseTest, FileNewThenSaveAsMakesAProjectFile)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(NewProject(PROJECT_POSTER, {{}}, true), (std::vector<std::string>{"picker", "orientation"}));
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->GetProjectInfo().m_type, PROJECT_POSTER);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(app->CountOpenDocuments(), 1);
    CMDIChildWnd* child = Frame()->MDIGetActive();
    ASSERT_TRUE(child);
    EXPECT_TRUE(child->IsZoomed());
    EXPECT_EQ(Text(Frame()->GetSafeHwnd()), "orv - Poster1");
    // The page is the printer's: the PDF printer's Letter sheet, which it prints to its edges.
    RECT page;
    doc->GetPageBounds(&page);
    EXPECT_EQ(page.right, 1800 * 17 / 2);
    EXPECT_EQ(page.bottom, 1800 * 11);

    SaveAs("PARTY");
    const std::string file = Projects() + "PARTY.orv";
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetTitle(), "PARTY.orv");
    EXPECT_EQ(Text(Frame()->GetSafeHwnd()), "orv - PARTY.orv");
    const std::string listed = RunShell(
        "/usr/bin/python3 -c \"import sys, olefile; print(olefile.OleFileIO(sys.argv[1]).listdir())\" '" + file + "'");
    EXPECT_EQ(listed, "[['ORV Document']]\n");
    EXPECT_NE(RunShell("gsf list '" + file + "'").find("ORV Document"), std::string::npos);
}

// Save As names the project in the save-project dialog: the user's projects as its folder,
// the project's name proposed, a blank name refused with OK disabled, a folder typed with the
// name made, and the friendly name and description go with the file into the user's own
// projects.
TEST_F(ProgramUseTest, SaveAsNamesTheProjectInTheSaveProjectDialog)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_CARD);
    std::string folder, proposed;
    BOOL okWithBlank = TRUE;
    const std::string shot = dir.Picture("program_save_project.png");
    ScriptModalDialogs({[&](HWND h) {
                            folder = Text(::GetDlgItem(h, CSaveProjectDialog::IDC_FOLDER));
                            proposed = Text(::GetDlgItem(h, CSaveProjectDialog::IDC_FILE_NAME));
                            Type(h, CSaveProjectDialog::IDC_FILE_NAME, "  ");
                        },
                        [&](HWND h) {
                            okWithBlank = ::IsWindowEnabled(::GetDlgItem(h, IDOK));
                            Type(h, CSaveProjectDialog::IDC_FILE_NAME, "family\\Birthday");
                            Type(h, CSaveProjectDialog::IDC_FRIENDLY_NAME, "Grandma's birthday");
                        },
                        [&](HWND h) {
                            TestDriver::Screenshot(h, shot);
                            driver.Key(VK_RETURN);
                        }});
    FileMenu('A');
    SetModalDialogHook(nullptr);
    EXPECT_EQ(proposed, "Card1");
    EXPECT_FALSE(okWithBlank);
    const std::string file = Projects() + "family/Birthday.orv";
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
    EXPECT_EQ(ActiveProject()->GetTitle(), "Birthday.orv");
    orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/save_project.png");
    EXPECT_NE(folder.find("PROJECTS"), std::string::npos) << folder;
}

// The program ended and started again: the project is in the recent file list of the File
// menu, and in the open dialog; each opens it as it was saved.
TEST_F(ProgramUseTest, AfterARestartTheRecentListAndTheOpenDialogOpenTheProject)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_POSTER);
    SaveAs("AGAIN");
    const std::string file = Projects() + "AGAIN.orv";
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    Stop();

    ASSERT_TRUE(Start());
    EXPECT_EQ(app->CountOpenDocuments(), 0);
    FileMenu('1');
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc) << "the recent file list opens it";
    EXPECT_EQ(doc->GetTitle(), "AGAIN.orv");
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetProjectInfo().m_type, PROJECT_POSTER);
    FileMenu('C');
    EXPECT_EQ(app->CountOpenDocuments(), 0);

    OpenByDialog(file);
    doc = ActiveProject();
    ASSERT_TRUE(doc) << "the open dialog opens it";
    EXPECT_EQ(doc->GetTitle(), "AGAIN.orv");
}

// What the screen showed while an older project was being brought up to date.
struct ConversionSeen {
    bool progressShown = false;
    bool mainFrameDisabled = false;
};
ConversionSeen g_conversionSeen;
std::string g_conversionShot;  // where the screen during the conversion is written
ERRORCODE (*g_realImport)(CDocumentDatabase*, const RECT&, const CConversionProject&, CStorageDevice*, uint16_t);

ERRORCODE WatchedImport(CDocumentDatabase* database, const RECT& printable, const CConversionProject& project,
                        CStorageDevice* oldFile, uint16_t tag)
{
    HWND progress = TestDriver::FindByText("Converting Project");
    g_conversionSeen.progressShown = progress && ::IsWindowVisible(progress);
    CWnd* main = AfxGetMainWnd();
    g_conversionSeen.mainFrameDisabled = main && !main->IsWindowEnabled();
    TestDriver::Screenshot(g_conversionShot);
    return g_realImport(database, printable, project, oldFile, tag);
}

// File > Open of a poster of the older format: while it is brought up to date, a window over
// the main frame says so and the frame takes no input; then the project opens changed (it
// is of the new format only once saved), the frame takes input again and the window is gone.
TEST_F(ProgramUseTest, OpeningAnOlderProjectShowsItsConversionThenTheProject)
{
    ASSERT_TRUE(Start());
    const std::vector<uint8_t> bytes = OlderPosterWithOneFill();
    const std::string file = Projects() + "OLD.PST";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    CConversionServices services = GetConversionServices();
    ASSERT_TRUE(services.importObjectTable) << "the program installs the older format's import";
    g_realImport = services.importObjectTable;
    g_conversionSeen = {};
    g_conversionShot = dir.File("converting.png");
    services.importObjectTable = &WatchedImport;
    SetConversionServices(services);

    OpenByDialog(file);
    services.importObjectTable = g_realImport;
    SetConversionServices(services);
    EXPECT_TRUE(g_conversionSeen.progressShown);
    EXPECT_TRUE(g_conversionSeen.mainFrameDisabled);
    orvtest::ExpectPngMatchesFixture(g_conversionShot, std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/converting.png");
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc) << "the older poster opens";
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(doc->GetFirstObject());
    EXPECT_EQ(doc->GetFirstObject()->GetType(), OBJECT_FILL);
    EXPECT_TRUE(Frame()->IsWindowEnabled());
    EXPECT_FALSE(TestDriver::FindByText("Converting Project"));
}

// Three projects at most: a fourth File New, and a fourth project handed over by the shell,
// are refused with the message, and nothing more opens.
TEST_F(ProgramUseTest, AFourthProjectIsRefusedWithItsMessage)
{
    ASSERT_TRUE(Start());
    for (int i = 0; i < 3; ++i)
        NewProject(PROJECT_POSTER);
    EXPECT_EQ(app->CountOpenDocuments(), 3);
    ScriptedMessageBoxes boxes;
    // The fourth File New shows no dialog of its own.
    EXPECT_EQ(NewProject(PROJECT_POSTER), std::vector<std::string>{});
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Only three projects can be open at a time. Close one of them first.");
    EXPECT_EQ(app->CountOpenDocuments(), 3);
    // Cascaded, none of them fills the frame once there is more than one.
    EXPECT_FALSE(Frame()->MDIGetActive()->IsZoomed());
}

// A second `orv` naming a project hands it to the running one and ends; the running one
// opens it in a window of its own. A second start while the first shows a modal dialog is
// heard once the dialog is closed.
TEST_F(ProgramUseTest, ASecondStartHandsItsFileToTheFirst)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_POSTER);
    SaveAs("HANDED");
    const std::string file = Projects() + "HANDED.orv";
    FileMenu('C');
    ASSERT_EQ(app->CountOpenDocuments(), 0);
    // The real program as a later start; the first one's loop takes the hand-over while the
    // later one waits for it to be read.
    auto secondStart = [&](const std::vector<std::string>& args) {
        const std::string program = std::string(ORV_BINARY_DIR) + "/app/orv";
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (spawned != 0)
            return -1;
        int status = 0;
        for (int round = 0; round < 1200; ++round) {
            Idle();
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            usleep(25 * 1000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    };
    EXPECT_EQ(secondStart({file}), 0);
    Idle();
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->GetTitle(), "HANDED.orv");
    EXPECT_EQ(app->CountOpenDocuments(), 1);

    // While the About box is up the hand-over waits; nothing opens twice.
    FileMenu('C');
    int aboutSeen = 0, secondCode = -1;
    ScriptModalDialogs({[&](HWND h) {
        ++aboutSeen;
        secondCode = secondStart({file});
        ::SendMessage(h, WM_COMMAND, IDOK, 0);
    }});
    driver.KeyWith(VK_MENU, 'H');
    driver.Then([this] { driver.Key('A'); });
    Idle();
    SetModalDialogHook(nullptr);
    EXPECT_EQ(aboutSeen, 1);
    EXPECT_EQ(secondCode, 0);
    EXPECT_EQ(app->CountOpenDocuments(), 0) << "nothing opens under a modal dialog";
    driver.Advance(1000);
    Idle();
    EXPECT_EQ(app->CountOpenDocuments(), 1);
}

// Started with files, the program waits for the shell's conversation before it finishes
// its start-up; then it opens them, as files opened from the command line.
TEST_F(ProgramUseTest, AStartWithFilesWaitsForTheShellThenOpensThem)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_POSTER);
    SaveAs("LATER");
    const std::string file = Projects() + "LATER.orv";
    Stop();

    app = std::make_unique<COrvApp>(std::vector<std::string>{file}, std::vector<std::string>{
                                                                       SingleInstance::OpenCommand(file)});
    ASSERT_TRUE(app->InitInstance());
    EXPECT_FALSE(app->IsStartupFinished());
    EXPECT_TRUE(Frame()->IsDeferring());
    EXPECT_EQ(LogSteps().back(), "End AfterAfxOleInit");
    Idle();
    EXPECT_TRUE(app->IsStartupFinished());
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->GetTitle(), "LATER.orv");
    EXPECT_EQ(doc->GetOpenFlags(), docopen::CommandLine);
}

// Without the shell's conversation the start finishes when the timer runs out.
TEST_F(ProgramUseTest, WithoutTheShellTheStartFinishesAfterFiveSeconds)
{
    app = std::make_unique<COrvApp>(std::vector<std::string>{"NOTHING.orv"}, std::vector<std::string>{});
    ASSERT_TRUE(app->InitInstance());
    Idle();
    EXPECT_FALSE(app->IsStartupFinished());
    driver.Advance(4900);
    Idle();
    EXPECT_FALSE(app->IsStartupFinished());
    driver.Advance(200);
    Idle();
    EXPECT_TRUE(app->IsStartupFinished());
    EXPECT_FALSE(Frame()->IsDeferring());
}

}  // namespace

namespace {

// What a person sees: the main frame without a project, and a folded card in its window
// showing its front face as the sheet on the workspace, kept as expected pictures; the About
// box with the program's name, version, part number and user; the start-up log for those who
// asked for it.
class ProgramLookTest : public ProgramUseTest {
protected:
    std::string Fixture(const std::string& name) const { return std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/" + name; }
};

TEST_F(ProgramLookTest, TheMainFrameAndAFoldedCardLookAsExpected)
{
    ASSERT_TRUE(Start());
    // Without [Debug] SeeProfile the start-up log has no command, and its menu goes.
    EXPECT_EQ(::GetMenuState(::GetMenu(Frame()->GetSafeHwnd()), ID_SHOW_STARTUP_LOG, MF_BYCOMMAND), UINT(-1));
    std::string shot = dir.Picture("program_main_frame.png");
    ASSERT_TRUE(TestDriver::Screenshot(Frame()->GetSafeHwnd(), shot));
    orvtest::ExpectPngMatchesFixture(shot, Fixture("main_frame.png"));

    NewProject(PROJECT_CARD);
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->GetProjectInfo().m_type, PROJECT_CARD);
    EXPECT_EQ(doc->GetProjectInfo().m_panelCount, 3);
    shot = dir.Picture("program_card.png");
    ASSERT_TRUE(TestDriver::Screenshot(Frame()->GetSafeHwnd(), shot));
    orvtest::ExpectPngMatchesFixture(shot, Fixture("card.png"));
}

// The hub's quit button asks first: Cancel leaves the program and its project as they were,
// Quit ends it.
TEST_F(ProgramLookTest, TheQuitPromptEndsTheProgramOnlyOnQuit)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_POSTER);
    ASSERT_TRUE(ActiveProject());
    std::string caption;
    ScriptModalDialogs({[&](HWND h) {
        caption = Text(h);
        ::SendMessage(h, WM_COMMAND, IDCANCEL, 0);
    }});
    ::SendMessage(Frame()->GetSafeHwnd(), WM_COMMAND, ID_QUIT_PROMPT, 0);
    Idle();
    EXPECT_EQ(caption, "Quit");
    ASSERT_TRUE(Frame() && ::IsWindow(Frame()->GetSafeHwnd()));
    EXPECT_EQ(app->CountOpenDocuments(), 1);

    bool asked = false;
    ScriptModalDialogs({[&](HWND h) {
        asked = true;
        ::SendMessage(h, WM_COMMAND, IDOK, 0);
    }});
    const HWND frame = Frame()->GetSafeHwnd();
    {
        // The project was never saved: leaving asks about it, and No leaves it unsaved.
        ScriptedMessageBoxes boxes({IDNO});
        ::SendMessage(frame, WM_COMMAND, ID_QUIT_PROMPT, 0);
        Idle();
        EXPECT_EQ(boxes.Shown().size(), 1u);
    }
    SetModalDialogHook(nullptr);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(::IsWindow(frame));
}

TEST_F(ProgramLookTest, TheAboutBoxNamesTheProgramItsVersionAndItsUser)
{
    ASSERT_TRUE(Start());
    std::string version, part, user, caption;
    ScriptModalDialogs({[&](HWND h) {
        caption = Text(h);
        version = Text(::GetDlgItem(h, CAboutDialog::kVersionItem));
        part = Text(::GetDlgItem(h, CAboutDialog::kPartNumberItem));
        user = Text(::GetDlgItem(h, CAboutDialog::kUserItem));
        TestDriver::Screenshot(h, dir.Picture("program_about.png"));
        ::SendMessage(h, WM_COMMAND, IDOK, 0);
    }});
    driver.KeyWith(VK_MENU, 'H');
    driver.Then([this] { driver.Key('A'); });
    Idle();
    SetModalDialogHook(nullptr);
    EXPECT_EQ(caption, "About orv");
    EXPECT_EQ(version, "Version " ORV_VERSION);
    EXPECT_EQ(part, "Part number ORV-" ORV_VERSION "-L");
    EXPECT_EQ(user, "This copy is used by " + std::string(app->GetUser().name) + ".");
}

TEST_F(ProgramLookTest, WithSeeProfileTheStartUpLogShowsItsLines)
{
    std::ofstream(dir.File("install/ORV.INI"), std::ios::app) << "[Debug]\nSeeProfile=1\n";
    ASSERT_TRUE(Start());
    std::vector<std::string> lines;
    ScriptModalDialogs({[&](HWND h) {
        HWND list = ::GetDlgItem(h, CTimingLogDialog::kLineList);
        for (LRESULT i = 0, n = ::SendMessage(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
            char text[256] = {};
            ::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            lines.push_back(text);
        }
        TestDriver::Screenshot(h, dir.Picture("program_startup_log.png"));
        ::SendMessage(h, WM_COMMAND, IDOK, 0);
    }});
    driver.KeyWith(VK_MENU, 'T');
    driver.Then([this] { driver.Key('S'); });
    Idle();
    SetModalDialogHook(nullptr);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find("Start InitInstance"), std::string::npos) << lines.front();
    EXPECT_NE(lines.back().find("End FinishInitialization"), std::string::npos) << lines.back();
}

}  // namespace
