// Documents for the shell: later starts hand their requests over the single-instance
// channel, the main frame hears them as the shell's conversation and the application
// opens and prints what they name; the file types go into the registration database.
#include "tests/platform/commdlg/commdlg_fixture.h"
#include "platform/framework/cfile.h"
#include "platform/gdi/printers.h"
#include "platform/kernel/memory.h"
#include "platform/display/display.h"
#include "platform/registry/registry.h"
#include "platform/user/desktop.h"
#include "platform/user/singleinstance.h"
#include "platform/winframework/afxmdi.h"
#include "platform/winframework/afxprint.h"
#include "tests/support/child_process.h"
#include "tests/support/run_tool.h"

#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using cdtest::CommDlgTest;
namespace fs = std::filesystem;

// Each number ties a template or frame to the string, and for 1 and 10 also the menu, of the same
// number in kScript.
constexpr UINT IDR_MAIN = 1, IDR_MEMO = 10, IDR_PLAIN = 11;

// A document string is split at its newlines into window title, document name, new-file name,
// filter text, extension, type id and type name. String 11 leaves the last two empty, which is
// what keeps its type out of the registration database.
constexpr const char kScript[] = R"(
STRINGTABLE
BEGIN
    1, "Shell"
    10, "\nMemo\nMemo\nMemo Files (*.mem)\n.MEM\nShell.Memo\nShell Memo"
    11, "\nPlain\nPlain\nPlain Files (*.pln)\n.PLN\n\n"
END

1 MENU
BEGIN
    POPUP "&File"
    BEGIN
        MENUITEM "&Open...", 0xE101
    END
END

10 MENU
BEGIN
    POPUP "&File"
    BEGIN
        MENUITEM "&Close", 0xE102
    END
END
)";

// A memo: a "MEMO" mark and its text, printed on one page.
class CMemoDoc : public CDocument {
    DECLARE_DYNCREATE(CMemoDoc)
public:
    std::string text;
    // Takes at most 255 bytes, the mark included. A file holding "MEMOfirst" gives n = 9 and the
    // text "first"; a bare "MEMO" gives an empty text; a shorter file or another mark throws, so
    // the open fails and text stays untouched.
    void ReadFile(CFile& file) override
    {
        char buffer[256] = {};
        UINT n = file.Read(buffer, sizeof buffer - 1);
        if (n < 4 || std::string(buffer, 4) != "MEMO")
            AfxThrowFileException(CFileException::invalidFile, -1, file.GetFilePath());
        text.assign(buffer + 4, n - 4);
    }
};
// The template creates documents through their runtime class, which needs this pair of macros; the
// view has its own for the same reason.
IMPLEMENT_DYNCREATE(CMemoDoc, CDocument)

class CMemoView : public CView {
    DECLARE_DYNCREATE(CMemoView)
public:
    // The same drawing serves the screen and the printer, so the printed page carries what the
    // window shows.
    void OnDraw(CDC* dc) override
    {
        auto* doc = static_cast<CMemoDoc*>(GetDocument());
        dc->TextOut(100, 100, doc->text.c_str(), static_cast<int>(doc->text.size()));
    }
    BOOL OnPreparePrinting(CPrintInfo* info) override
    {
        // The page count has to be in info before DoPreparePrinting receives it; the tests expect
        // a PDF of exactly one page.
        info->SetMaxPage(1);
        return DoPreparePrinting(info);
    }
};
IMPLEMENT_DYNCREATE(CMemoView, CView)

// The application's frame takes part in the conversation as the program's main frame
// does: it sees each message, then leaves it to the framework.
class CShellFrame : public CMDIFrameWnd {
public:
    std::vector<std::string> heard;  // "initiate", "execute <text>", "terminate"
    // Texts that reached the frame's own command hook. Comparing them with the application's list
    // shows that the base class passes each one on unchanged and in order.
    std::vector<std::string> frameCommands;

protected:
    BOOL OnDDECommand(LPSTR command) override
    {
        frameCommands.push_back(command);
        return CMDIFrameWnd::OnDDECommand(command);
    }
    LRESULT OnInitiate(WPARAM w, LPARAM l)
    {
        heard.push_back("initiate");
        return OnDDEInitiate(w, l);
    }
    // The high word of lParam holds the handle of the command text. The text is copied and the
    // block unlocked before the framework sees the message, because after its answer the block may
    // be freed. A block that can't be locked is noted as "?".
    LRESULT OnExecute(WPARAM w, LPARAM l)
    {
        HGLOBAL h(HIWORD(static_cast<DWORD>(l)));
        auto* text = static_cast<const char*>(::GlobalLock(h));
        heard.push_back(std::string("execute ") + (text ? text : "?"));
        ::GlobalUnlock(h);
        return OnDDEExecute(w, l);
    }
    LRESULT OnTerminate(WPARAM w, LPARAM l)
    {
        heard.push_back("terminate");
        return OnDDETerminate(w, l);
    }
    DECLARE_MESSAGE_MAP()
};

// These entries put the recording handlers ahead of the framework's; without them the commands
// would still run, but heard would stay empty.
BEGIN_MESSAGE_MAP(CShellFrame, CMDIFrameWnd)
ON_MESSAGE(WM_DDE_INITIATE, OnInitiate)
ON_MESSAGE(WM_DDE_EXECUTE, OnExecute)
ON_MESSAGE(WM_DDE_TERMINATE, OnTerminate)
END_MESSAGE_MAP()

class CShellApp : public CWinApp {
public:
    // The name also names the application's own channel, so a start made with
    // SingleInstance("Shell") finds it.
    CShellApp() : CWinApp("Shell") {}
    std::vector<std::string> commands;
    BOOL OnDDECommand(LPSTR command) override
    {
        commands.push_back(command);
        return CWinApp::OnDDECommand(command);
    }
};

// Another side of a conversation: the acknowledgements the frame gives it.
struct AckRecorder {
    // Static because a window procedure is a plain function without an object. The values outlast
    // a test, so a test that uses them clears them first.
    static inline std::vector<LPARAM> acks;
    static inline int terminates = 0;
    static LRESULT Proc(HWND h, UINT msg, WPARAM w, LPARAM l)
    {
        if (msg == WM_DDE_ACK)
            acks.push_back(l);
        else if (msg == WM_DDE_TERMINATE)
            ++terminates;
        else
            return DefWindowProc(h, msg, w, l);
        return 0;
    }
};

// What pdfinfo, an independent reader, says of a PDF file.
std::string PdfInfo(const fs::path& pdf)
{
    const std::string out = pdf.string() + ".info";
    // A failed run returns a text that holds none of the expected fields, so the caller's check
    // fails and prints the reason.
    if (RunTool({"pdfinfo", pdf.string()}, "", out) != 0)
        return "pdfinfo failed";
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds a running application with one memo template and a visible MDI main frame, and provides a
// private directory for sockets. Tests either call Command, which goes straight to the
// application, or send work through a channel and let driver run the message loop that delivers
// it.
class ShellOpenTest : public CommDlgTest {
protected:
    void SetUp() override
    {
        CommDlgTest::SetUp();
        previous = AfxGetResourceHandle();
        AfxSetResourceHandle(LoadScript(kScript));
        // Counted before the application exists, so that TearDown can compare after it is gone and
        // find blocks left over by commands.
        blocksBefore = GlobalBlockCount();
        app = std::make_unique<CShellApp>();
        memos = new CMultiDocTemplate(IDR_MEMO, RUNTIME_CLASS(CMemoDoc), RUNTIME_CLASS(CMDIChildWnd),
                                      RUNTIME_CLASS(CMemoView));
        app->AddDocTemplate(memos);
        main = new CShellFrame;
        ASSERT_TRUE(main->LoadFrame(IDR_MAIN, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
        main->MoveWindow(0, 0, 640, 480);
        // Set once the frame has loaded. If LoadFrame fails, the assertion leaves SetUp early and
        // the pointer stays null, which TearDown checks for.
        app->m_pMainWnd = main;
        main->ShowWindow(SW_SHOW);
        fs::create_directories(root / "run");
        // Owner-only access, as the XDG rules ask of a runtime directory.
        chmod((root / "run").c_str(), 0700);
        // Where the PDF printer puts a document printed without a file of its own.
        env.Set("XDG_DOCUMENTS_DIR", (root / "home").string());
        // Lets the messages from creating and showing the frame drain, so they don't mix with
        // those a test causes.
        driver.RunUntilIdle();
    }
    // Documents close while their frame still exists, then the frame goes, then the application.
    // The last run of the loop handles what is still queued before the blocks are counted.
    void TearDown() override
    {
        if (app->m_pMainWnd)
            app->CloseAllDocuments(FALSE);
        if (CWnd* m = app->m_pMainWnd)
            m->DestroyWindow();
        app.reset();
        driver.RunUntilIdle();
        // Every command's block was freed, whatever became of it.
        EXPECT_EQ(GlobalBlockCount(), blocksBefore);
        AfxSetResourceHandle(previous);
        CommDlgTest::TearDown();
    }
    void Memo(const std::string& name, const std::string& text) { Touch(name, "MEMO" + text); }
    std::string Host(const std::string& name) const { return (root / name).string(); }
    // Paths come in the order of the template's document list, so the comparisons check the order
    // of opening too. GetNextDoc moves pos on and makes it null after the last document.
    std::vector<std::string> OpenPaths() const
    {
        std::vector<std::string> out;
        for (POSITION pos = memos->GetFirstDocPosition(); pos;)
            out.push_back(static_cast<LPCSTR>(memos->GetNextDoc(pos)->GetPathName()));
        return out;
    }
    // OnDDECommand takes a writable string, so the text is copied into a buffer of its own with a
    // closing zero.
    BOOL Command(const std::string& text)
    {
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        return app->OnDDECommand(buffer.data());
    }

    HINSTANCE previous;
    size_t blocksBefore = 0;
    std::unique_ptr<CShellApp> app;
    CMultiDocTemplate* memos = nullptr;
    CShellFrame* main = nullptr;
};

TEST_F(ShellOpenTest, ALaterStartsFilesAndPrintReachTheMainFrameInOrderAndOpenAndPrint)
{
    Memo("c/ORV/A.MEM", "first");
    // The name contains quotes, a comma, parentheses and brackets, the characters that structure a
    // command. It opens only if OpenCommand and the parser agree on how to quote them.
    Memo("c/ORV/say \"hi\", (x)] [y].mem", "odd name");
    Memo("c/ORV/P.MEM", "printed memo");
    SingleInstance channel("orvtest", (root / "run").string());
    ASSERT_TRUE(channel.Listen());
    ASSERT_TRUE(app->EnableShellOpen(&channel));
    main->ShowWindow(SW_MINIMIZE);
    driver.RunUntilIdle();
    ASSERT_TRUE(main->IsIconic());
    // The main frame is the desktop window's: minimized, the desktop window is.
    ASSERT_EQ(GetDesktopFrame(), main->m_hWnd);
    EXPECT_EQ(display::Current().State(), display::WindowState::Minimized);

    const std::vector<std::string> handed{SingleInstance::OpenCommand(Host("c/ORV/A.MEM")),
                                          SingleInstance::OpenCommand(Host("c/ORV/say \"hi\", (x)] [y].mem")),
                                          "[print(\"" + Host("c/ORV/P.MEM") + "\")]"};
    // A real second process plays the later start; its exit code is 0 only if the running instance
    // took the whole list.
    CChildProcess later([&](CChildProcess&) {
        SingleInstance second("orvtest", (root / "run").string());
        return second.HandOff(handed) ? 0 : 1;
    });
    ASSERT_TRUE(later.Started());
    const int result = later.Wait();
    ASSERT_EQ(result, 0) << CChildProcess::Describe(result);
    driver.RunUntilIdle();

    // One start makes one conversation: a single initiate, an execute for each command in the
    // order given, and one terminate.
    std::vector<std::string> heard{"initiate"};
    for (const std::string& c : handed)
        heard.push_back("execute " + c);
    heard.push_back("terminate");
    EXPECT_EQ(main->heard, heard);
    EXPECT_EQ(main->frameCommands, handed);
    EXPECT_EQ(app->commands, handed);
    // The two opened and stay; the printed one went again; the frame came forward.
    EXPECT_EQ(OpenPaths(), (std::vector<std::string>{Host("c/ORV/A.MEM"), Host("c/ORV/say \"hi\", (x)] [y].mem")}));
    EXPECT_FALSE(main->IsIconic());
    EXPECT_EQ(display::Current().State(), display::WindowState::Normal);
    EXPECT_EQ(display::Current().Raises(), 1);
    // No printer chosen: the default one, which puts the document in the home folder.
    const fs::path pdf = root / "home" / "P.MEM.pdf";
    ASSERT_TRUE(fs::exists(pdf));
    const std::string info = PdfInfo(pdf);
    EXPECT_NE(info.find("Title:           P.MEM\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;

    // A start without files only brings the program forward; the program's own files
    // queued at start come the same way once the loop runs.
    main->ShowWindow(SW_MINIMIZE);
    main->heard.clear();
    app->commands.clear();
    SingleInstance third("orvtest", (root / "run").string());
    ASSERT_TRUE(third.HandOff({}));
    Memo("c/ORV/B.MEM", "queued");
    app->QueueShellCommands({SingleInstance::OpenCommand(Host("c/ORV/B.MEM"))});
    // Queueing alone runs nothing; the commands wait for the message loop.
    EXPECT_TRUE(app->commands.empty());
    driver.RunUntilIdle();
    EXPECT_FALSE(main->IsIconic());
    // The count adds up over the test: one from the first start and one from the start without
    // files. The queued command adds none.
    EXPECT_EQ(display::Current().Raises(), 2);
    // The start without files still makes a conversation, just without an execute; the queued file
    // then gets its own.
    EXPECT_EQ(main->heard, (std::vector<std::string>{"initiate", "terminate", "initiate",
                                                     "execute [open(\"" + Host("c/ORV/B.MEM") + "\")]", "terminate"}));
    EXPECT_EQ(OpenPaths().size(), 3u);
}

// Nothing opens under a modal window or while the mouse is held: the starts wait for it.
TEST_F(ShellOpenTest, StartsWaitWhileAModalWindowIsUpOrTheMouseIsCaptured)
{
    Memo("c/ORV/A.MEM", "a");
    Memo("c/ORV/B.MEM", "b");
    SingleInstance channel("orvtest", (root / "run").string()), later("orvtest", (root / "run").string());
    ASSERT_TRUE(channel.Listen());
    ASSERT_TRUE(app->EnableShellOpen(&channel));
    main->ShowWindow(SW_MINIMIZE);
    // A modal window disables its owner, so disabling the frame brings about the same state
    // without opening a dialog.
    main->EnableWindow(FALSE);
    ASSERT_TRUE(later.HandOff({SingleInstance::OpenCommand(Host("c/ORV/A.MEM"))}));
    driver.RunUntilIdle();
    // Lets a second pass on the driver's clock, so that a retry by timer would show itself.
    driver.Advance(1000);
    EXPECT_TRUE(main->heard.empty());
    // The program came forward all the same, once; a start without files asks no more.
    EXPECT_FALSE(main->IsIconic());
    EXPECT_EQ(display::Current().Raises(), 1);
    ASSERT_TRUE(later.HandOff({}));
    driver.Advance(1000);
    EXPECT_EQ(display::Current().Raises(), 2);
    EXPECT_TRUE(main->heard.empty());
    main->EnableWindow(TRUE);
    // Captured before the loop runs again, so the waiting start finds no moment between the two
    // obstacles.
    main->SetCapture();
    driver.Advance(1000);
    EXPECT_TRUE(main->heard.empty());
    ::ReleaseCapture();
    ASSERT_TRUE(later.HandOff({SingleInstance::OpenCommand(Host("c/ORV/B.MEM"))}));
    driver.Advance(300);
    EXPECT_EQ(OpenPaths(), (std::vector<std::string>{Host("c/ORV/A.MEM"), Host("c/ORV/B.MEM")}));
    // Two executes and two pairs of initiate and terminate make six: three starts were handed
    // over, but only two conversations were held.
    EXPECT_EQ(main->heard.size(), 6u);
}

TEST_F(ShellOpenTest, CommandsThatAreNotAllWellFormedAreRefusedAndChangeNothing)
{
    Memo("c/ORV/A.MEM", "a");
    const std::string a = Host("c/ORV/A.MEM");
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"blanks only", "  "},
        {"no brackets", "open(\"" + a + "\")"},
        {"no closing bracket", "[open(\"" + a + "\")"},
        {"unquoted name", "[open(" + a + ")]"},
        {"unclosed quote", "[open(\"" + a + ")]"},
        {"doubled quote ends nothing", "[open(\"" + a + "\"\")]"},
        {"two names for open", "[open(\"" + a + "\",\"" + a + "\")]"},
        {"printto short of names", "[printto(\"" + a + "\",\"print to PDF file\")]"},
        {"unknown command", "[close(\"" + a + "\")]"},
        {"empty name", "[open(\"\")]"},
        {"good then unknown", "[open(\"" + a + "\")][bogus()]"},
        {"good then text", "[open(\"" + a + "\")] and more"},
    };
    // The last two cases begin with a valid open. That no document appears shows that the whole
    // text is checked before its first command runs. In the doubled-quote case the pair doesn't
    // close the name, so the text ends inside it.
    for (const Case& c : cases) {
        EXPECT_FALSE(Command(c.text)) << c.name;
        EXPECT_TRUE(OpenPaths().empty()) << c.name;
    }
    // Well formed, with blanks and upper case: done.
    EXPECT_TRUE(Command(" [ OPEN ( \"" + a + "\" ) ] "));
    EXPECT_EQ(OpenPaths(), std::vector<std::string>{a});

    // Well formed but failing: the framework's message, and FALSE; the good ones stand.
    ScriptedMessageBoxes boxes;
    // The missing file doesn't stop the second open, yet the result is FALSE for the whole text.
    // That second file is open already, so the list still holds it once.
    EXPECT_FALSE(Command("[open(\"" + Host("c/ORV/GONE.MEM") + "\")][open(\"" + a + "\")]"));
    EXPECT_FALSE(Command("[printto(\"" + a + "\",\"no such printer\",\"CUPS\",\"q\")]"));
    EXPECT_FALSE(Command("[print(\"" + Host("c/ORV/GONE.MEM") + "\")]"));
    // One message for each failing command: the missing file to open, the unknown printer and the
    // missing file to print.
    EXPECT_EQ(boxes.Shown().size(), 3u);
    EXPECT_EQ(OpenPaths(), std::vector<std::string>{a});
}

TEST_F(ShellOpenTest, TheFrameAcknowledgesEachExecuteWithItsResult)
{
    Memo("c/ORV/A.MEM", "a");
    WNDCLASS wc;
    wc.lpfnWndProc = AckRecorder::Proc;
    wc.lpszClassName = "AckRecorder";
    RegisterClass(&wc);
    // A window that is never shown; it only gives the frame a handle to answer.
    HWND other = CreateWindow("AckRecorder", "", WS_POPUP, 0, 0, 1, 1, HWND(), HMENU(), HINSTANCE(), nullptr);
    ASSERT_TRUE(other);
    AckRecorder::acks.clear();
    AckRecorder::terminates = 0;

    // Nobody is answered before the application opens documents for the shell.
    main->SendMessage(WM_DDE_INITIATE, other.value, 0);
    EXPECT_TRUE(AckRecorder::acks.empty());
    SingleInstance channel("orvtest", (root / "run").string());
    ASSERT_TRUE(channel.Listen());
    ASSERT_TRUE(app->EnableShellOpen(&channel));
    // A zero lParam names neither application nor topic, which in DDE addresses any server.
    main->SendMessage(WM_DDE_INITIATE, other.value, 0);
    ASSERT_EQ(AckRecorder::acks.size(), 1u);
    // Named applications and topics cannot be told apart without atoms: not answered.
    main->SendMessage(WM_DDE_INITIATE, other.value, MAKELPARAM(0xC001, 0xC002));
    EXPECT_EQ(AckRecorder::acks.size(), 1u);

    // Sends one command as a DDE client would and returns the status word of the answer. The block
    // belongs to the sender, which frees it only after the acknowledgement has come back; freeing
    // it earlier would pull the text away from a command still waiting for the loop.
    auto execute = [&](const std::string& text) {
        HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(text.size() + 1));
        std::memcpy(::GlobalLock(h), text.c_str(), text.size() + 1);
        ::GlobalUnlock(h);
        AckRecorder::acks.clear();
        main->SendMessage(WM_DDE_EXECUTE, other.value, MAKELPARAM(0, h.value));
        driver.RunUntilIdle();
        EXPECT_EQ(AckRecorder::acks.size(), 1u) << text;
        // EXPECT_EQ doesn't end the lambda, so a missing answer must not be indexed.
        LPARAM ack = AckRecorder::acks.empty() ? 0 : AckRecorder::acks[0];
        EXPECT_EQ(HIWORD(static_cast<DWORD>(ack)), h.value) << text;  // the text comes back to be freed
        ::GlobalFree(h);
        return LOWORD(static_cast<DWORD>(ack));
    };
    // 0x8000 is the top bit of the DDE status word, set for a command that was accepted and
    // carried out.
    EXPECT_EQ(execute("[open(\"" + Host("c/ORV/A.MEM") + "\")]"), 0x8000);
    EXPECT_EQ(execute("[open(\"" + Host("c/ORV/A.MEM")), 0);
    {
        ScriptedMessageBoxes boxes;
        // Well formed but naming a missing file: the client gets the same 0 as for a malformed
        // text, and the user sees a message, which boxes takes.
        EXPECT_EQ(execute("[open(\"" + Host("c/ORV/GONE.MEM") + "\")]"), 0);
    }
    main->SendMessage(WM_DDE_TERMINATE, other.value, 0);
    driver.RunUntilIdle();
    EXPECT_EQ(AckRecorder::terminates, 1);
    DestroyWindow(other);
}

TEST_F(ShellOpenTest, PrintToNamesThePrinterForOneDocumentAndLeavesTheApplicationsAlone)
{
    Memo("c/ORV/A.MEM", "to the named printer");
    // The fourth name in printto is the port, and for the PDF printer that is the output file.
    const fs::path pdf = root / "d" / "named.pdf";
    ASSERT_FALSE(app->m_hDevNames);
    EXPECT_TRUE(Command("[printto(\"" + Host("c/ORV/A.MEM") + "\",\"" + gdi::kPdfPrinterName + "\",\"" +
                        gdi::kPdfDriver + "\",\"" + pdf.string() + "\")]"));
    ASSERT_TRUE(fs::exists(pdf));
    const std::string info = PdfInfo(pdf);
    EXPECT_NE(info.find("Title:           A.MEM\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    // Still null: the named printer served this one job and didn't become the application's
    // choice. The absent file in the home folder shows that the default printer wasn't used as
    // well.
    EXPECT_FALSE(app->m_hDevNames);
    EXPECT_TRUE(OpenPaths().empty());
    EXPECT_FALSE(fs::exists(root / "home" / "A.MEM.pdf"));

    // A document the user has open is printed as it is and stays open.
    ASSERT_TRUE(app->OpenDocumentFile(Host("c/ORV/A.MEM").c_str()));
    EXPECT_TRUE(Command("[print(\"" + Host("c/ORV/A.MEM") + "\")]"));
    EXPECT_TRUE(fs::exists(root / "home" / "A.MEM.pdf"));
    EXPECT_EQ(OpenPaths().size(), 1u);
}

// The program's own channel, named after it in the runtime directory, replaces the socket
// an ended run left there.
TEST_F(ShellOpenTest, TheApplicationsOwnChannelReplacesAStaleSocket)
{
    // Set before EnableShellOpen and the later start, since both are given no directory and must
    // arrive at the same one.
    env.Set("XDG_RUNTIME_DIR", (root / "run").string());
    const std::string path = (root / "run" / "Shell.sock").string();
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Closing a Unix socket leaves its file in place. A new bind to that path would fail with
    // "address in use" unless the old file is removed first.
    close(fd);
    ASSERT_TRUE(app->EnableShellOpen());
    Memo("c/ORV/A.MEM", "a");
    SingleInstance later("Shell");
    ASSERT_TRUE(later.HandOff({SingleInstance::OpenCommand(Host("c/ORV/A.MEM"))}));
    driver.RunUntilIdle();
    EXPECT_EQ(OpenPaths(), std::vector<std::string>{Host("c/ORV/A.MEM")});
}

TEST_F(ShellOpenTest, FileTypesGoIntoTheRegistrationDatabase)
{
    orv::registry::SetRegistryFile((root / "registry.dat").string());
    // Fixes the program path that goes into the registered commands, so they can be compared
    // letter by letter.
    SetModuleFileNameOverride("P:\\SHELL.EXE");
    app->AddDocTemplate(new CMultiDocTemplate(IDR_PLAIN, RUNTIME_CLASS(CMemoDoc), RUNTIME_CLASS(CMDIChildWnd),
                                              RUNTIME_CLASS(CMemoView)));
    auto value = [](const std::string& key) {
        char buffer[260] = "";
        LONG size = sizeof buffer;
        return RegQueryValue(HKEY_CLASSES_ROOT, key.c_str(), buffer, &size) == ERROR_SUCCESS ? std::string(buffer)
                                                                                              : std::string("<none>");
    };
    // Another program's type owns the plain extension already; this one's stays free.
    ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, ".MEM", REG_SZ, "Other.Type", 0), ERROR_SUCCESS);
    // FALSE registers the open command alone; the print and printto keys appear with TRUE further
    // down.
    app->RegisterShellFileTypes(FALSE);
    EXPECT_EQ(value(".MEM"), "Other.Type");
    EXPECT_EQ(value("Shell.Memo"), "Shell Memo");
    EXPECT_EQ(value("Shell.Memo\\shell\\open\\command"), "\"P:\\SHELL.EXE\" \"%1\"");
    EXPECT_EQ(value("Shell.Memo\\shell\\open\\ddeexec"), "[open(\"%1\")]");
    EXPECT_EQ(value("Shell.Memo\\shell\\print\\command"), "<none>");
    EXPECT_EQ(value(".PLN"), "<none>");  // a template without a type id

    // With the other program's claim gone the extension is free, so the next registration may take
    // it.
    ASSERT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, ".MEM"), ERROR_SUCCESS);
    app->RegisterShellFileTypes(TRUE);
    EXPECT_EQ(value(".MEM"), "Shell.Memo");
    EXPECT_EQ(value("Shell.Memo\\shell\\print\\command"), "\"P:\\SHELL.EXE\" /p \"%1\"");
    EXPECT_EQ(value("Shell.Memo\\shell\\print\\ddeexec"), "[print(\"%1\")]");
    EXPECT_EQ(value("Shell.Memo\\shell\\printto\\command"), "\"P:\\SHELL.EXE\" /pt \"%1\" \"%2\" \"%3\" \"%4\"");
    EXPECT_EQ(value("Shell.Memo\\shell\\printto\\ddeexec"), "[printto(\"%1\",\"%2\",\"%3\",\"%4\")]");
    // Both settings are global to the process and would carry over into later tests.
    SetModuleFileNameOverride("");
    orv::registry::SetRegistryFile("");
}

}  // namespace
