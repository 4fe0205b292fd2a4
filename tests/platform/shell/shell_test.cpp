// Starting documents, programs and addresses, finding their programs, file drops from
// the display back end, help pages by context id and mail. The desktop's helpers
// (xdg-open, xdg-email, xdg-mime) are stand-in scripts put first on PATH by the test:
// they write their arguments down and open nothing.
#include "platform/shell/shellapi.h"

#include "platform/display/display.h"
#include "platform/kernel/dosfs.h"
#include "platform/registry/registry.h"
#include "platform/user/testdriver.h"
#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Writes each argument on a line, then "--"; the working directory first when asked.
const char kRecorder[] = R"(#!/bin/sh
{ [ -n "$RECORD_PWD" ] && pwd; for a in "$@"; do printf '%s\n' "$a"; done; printf -- '--\n'; } >> "$SHELL_TEST_LOG"
exit ${SHELL_TEST_EXIT:-0}
)";

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = temp.path();
        // With an empty root the paths below would be relative and the tree would be built in the
        // working directory. A fatal failure here also keeps the test body from running.
        ASSERT_FALSE(root.empty());
        for (const char* d : {"bin", "c/DOCS", "c/BIN", "c/HELP", "data/applications", "config"})
            fs::create_directories(root / d);
        // xdg-mime is left out of this list; the FindExecutable test writes its own, since that
        // one has to print answers.
        for (const char* tool : {"xdg-open", "xdg-email", "viewer", "mybrowser"})
            Script(root / "bin" / tool, kRecorder);
        Script(root / "c/BIN/TOOL", kRecorder);
        std::ofstream(root / "c/DOCS/LETTER.TXT") << "hello";
        std::ofstream(root / "c/DOCS/PAGE.ORP") << "page";
        std::ofstream(root / "c/DOCS/INDEX.HTM") << "<html></html>";
        log = root / "log.txt";
        env.Set("PATH", (root / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
        env.Set("SHELL_TEST_LOG", log.string());
        env.Set("XDG_DATA_HOME", (root / "data").string());
        // This directory is not created, so desktop entries installed on the host can't influence
        // an answer; those under data are the ones to be found.
        env.Set("XDG_DATA_DIRS", (root / "nowhere").string());
        env.Unset("SHELL_TEST_EXIT");
        env.Unset("RECORD_PWD");
        orv::registry::SetRegistryFile((root / "config/registry.dat").string());
        ClearDriveTable();
        SetDriveMapping('C', (root / "c").string());
        // Drives count from 1 for A, so 3 makes C: the current drive.
        _chdrive(3);
    }
    // The fixture's members, the temporary directory among them, are destroyed only after this has
    // run, so the registry and drive table let go of the tree while it still exists.
    void TearDown() override
    {
        orv::registry::SetRegistryFile("");
        ResetDriveTable();
    }
    static void Script(const fs::path& p, const char* text)
    {
        // The stream is a temporary, closed at the end of the statement. That order is needed:
        // Linux refuses to run a file that is still open for writing.
        std::ofstream(p) << text;
        fs::permissions(p, fs::perms::owner_all);
    }
    // The calls the stand-ins wrote down, each its list of arguments. The helpers are
    // waited for; a program started directly may still be writing, so wait for it.
    std::vector<std::vector<std::string>> Calls(size_t atLeast = 0)
    {
        std::vector<std::vector<std::string>> calls;
        // At most 500 tries 10 ms apart, so about five seconds; after that whatever was found is
        // returned, and callers have to check the size themselves. With atLeast 0 the first pass
        // returns at once, without waiting for a late writer.
        for (int tries = 0; tries < 500; ++tries) {
            // Every try reads the log from its start, so calls kept from the try before would be
            // counted twice.
            calls.clear();
            std::ifstream in(log);
            std::string line;
            std::vector<std::string> current;
            while (std::getline(in, line)) {
                // Only a closing "--" completes a call, so a record still being written is not
                // counted. The lines "one", "two three", "--" give one call with two arguments. An
                // argument that is itself "--" or holds a line break can't be recorded faithfully
                // this way.
                if (line == "--") {
                    calls.push_back(current);
                    current.clear();
                } else {
                    current.push_back(line);
                }
            }
            if (calls.size() >= atLeast)
                break;
            ::usleep(10000);
        }
        return calls;
    }
    std::string Host(const char* rel) const { return (root / rel).string(); }
    // The answer code travels in the returned handle; taking out its number lets it be compared
    // with the SE_ constants.
    static UINT Answer(HINSTANCE h) { return h.value; }

    ScopedTempDir temp{"orv-shell"};
    ScopedEnvironment env;
    fs::path root, log;
};

TEST_F(ShellTest, ShellExecuteOpensAddressesDocumentsAndProgramsWithoutAShell)
{
    // The association takes two steps: the extension names a type, and the type's open command
    // names the program. So .orp leads to Orv.Project and on to viewer, with %1 replaced by the
    // file. The row passes PAGE.ORP, so the extension has to match without regard to case.
    ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, ".orp", REG_SZ, "Orv.Project", 0), ERROR_SUCCESS);
    std::string viewer = '"' + Host("bin/viewer") + "\" \"%1\"";
    ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "Orv.Project\\shell\\open\\command", REG_SZ, viewer.c_str(), 0),
              ERROR_SUCCESS);
    struct Case {
        const char* name;
        const char* file;
        const char* parameters;
        const char* directory;
        UINT answer;
        std::vector<std::string> call;  // the arguments the stand-in saw; empty: none ran
    };
    // Documents without a registered type reach xdg-open under their host path, in the spelling on
    // disk, while a registered command gets the DOS name as it was given. Program parameters are
    // split at spaces outside double quotes, so "$(touch gotcha)" arrives as the two plain words
    // "$(touch" and "gotcha)".
    const Case cases[] = {
        {"web_address", "http://example.org/a b?q=1;x", nullptr, nullptr, SE_OK, {"http://example.org/a b?q=1;x"}},
        {"document", "C:\\DOCS\\letter.txt", nullptr, nullptr, SE_OK, {Host("c/DOCS/LETTER.TXT")}},
        {"document_in_directory", "LETTER.TXT", nullptr, "C:\\DOCS", SE_OK, {Host("c/DOCS/LETTER.TXT")}},
        {"registered_type", "C:\\DOCS\\PAGE.ORP", nullptr, nullptr, SE_OK, {"C:\\DOCS\\PAGE.ORP"}},
        {"program_with_arguments",
         "C:\\BIN\\TOOL",
         "one \"two three\" $(touch gotcha)",
         nullptr,
         SE_OK,
         {"one", "two three", "$(touch", "gotcha)"}},
        {"program_by_old_name", "C:\\BIN\\TOOL.EXE", nullptr, nullptr, SE_OK, {}},
        {"missing_file", "C:\\DOCS\\NONE.TXT", nullptr, nullptr, SE_ERR_FNF, {}},
        {"missing_folder", "C:\\NOWHERE\\NONE.TXT", nullptr, nullptr, SE_ERR_PNF, {}},
        {"unmapped_drive", "Q:\\NONE.TXT", nullptr, nullptr, SE_ERR_PNF, {}},
        {"unknown_verb", "C:\\DOCS\\LETTER.TXT", nullptr, nullptr, SE_ERR_NOASSOC, {}},
        {"empty", "", nullptr, nullptr, SE_ERR_FNF, {}},
    };
    for (const Case& c : cases) {
        fs::remove(log);
        // LETTER.TXT opens without trouble under "open", so the refusal in this row comes from the
        // verb alone.
        const char* verb = std::string(c.name) == "unknown_verb" ? "print" : "open";
        EXPECT_EQ(Answer(ShellExecute(HWND(), verb, c.file, c.parameters, c.directory, SW_SHOWNORMAL)), c.answer)
            << c.name;
        // A row that succeeds waits for one record even if it lists no arguments, as
        // program_by_old_name does; otherwise a slow program could write into the next row's log.
        // For a refused row the log is read once.
        auto calls = Calls(c.answer == SE_OK ? 1 : 0);
        if (c.answer != SE_OK) {
            EXPECT_TRUE(calls.empty()) << c.name;
        } else if (!c.call.empty()) {
            ASSERT_EQ(calls.size(), 1u) << c.name;
            EXPECT_EQ(calls[0], c.call) << c.name;
        }
    }
    // Had a shell expanded the parameters, touch would have left this file in the directory the
    // program ran in.
    EXPECT_FALSE(fs::exists(root / "gotcha"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "gotcha"));
}

TEST_F(ShellTest, AProgramRunsInItsDirectoryAndAFailingHandlerIsNoAssociation)
{
    env.Set("RECORD_PWD", "1");
    // No parameters are passed, so the record holds one line, the working directory. It has to be
    // the host path that C:\DOCS maps to.
    EXPECT_EQ(Answer(ShellExecute(HWND(), nullptr, "C:\\BIN\\TOOL", nullptr, "C:\\DOCS", SW_SHOWNORMAL)), SE_OK);
    auto calls = Calls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{Host("c/DOCS")}));
    // The program exists; a missing working directory is enough to refuse the call.
    EXPECT_EQ(Answer(ShellExecute(HWND(), nullptr, "C:\\BIN\\TOOL", nullptr, "C:\\GONE", SW_SHOWNORMAL)), SE_ERR_PNF);
    env.Unset("RECORD_PWD");

    // The desktop has no handler: xdg-open says so with its exit code.
    env.Set("SHELL_TEST_EXIT", "3");
    EXPECT_EQ(Answer(ShellExecute(HWND(), nullptr, "https://example.org", nullptr, nullptr, SW_SHOWNORMAL)),
              SE_ERR_NOASSOC);
    env.Unset("SHELL_TEST_EXIT");
    // No xdg-open at all.
    env.Set("PATH", (root / "nowhere").string());
    EXPECT_EQ(Answer(ShellExecute(HWND(), nullptr, "https://example.org", nullptr, nullptr, SW_SHOWNORMAL)),
              SE_ERR_NOASSOC);
}

TEST_F(ShellTest, FindExecutableAnswersTheProgramOfTheFilesHandler)
{
    // The desktop's default for HTML pages: a desktop entry naming a program on PATH.
    Script(root / "bin/xdg-mime", R"(#!/bin/sh
case "$2" in
filetype) case "$3" in *.HTM) echo text/html ;; *) exit 4 ;; esac ;;
default) [ "$3" = text/html ] && echo browser.desktop ;;
esac
)");
    // The entry lies under XDG_DATA_HOME, where the default's name is looked up. Exec holds a bare
    // name and a %u placeholder, so the placeholder has to be dropped and the name searched on
    // PATH to arrive at bin/mybrowser.
    std::ofstream(root / "data/applications/browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Browser\nExec=mybrowser %u\n";
    ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, ".orp", REG_SZ, "Orv.Project", 0), ERROR_SUCCESS);
    std::string viewer = '"' + Host("bin/viewer") + "\" \"%1\"";
    ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "Orv.Project\\shell\\open\\command", REG_SZ, viewer.c_str(), 0),
              ERROR_SUCCESS);
    struct Case {
        const char* file;
        const char* directory;
        UINT answer;
        std::string program;
    };
    // INDEX.HTM goes to text/html, then browser.desktop, then mybrowser. TOOL is a program itself
    // and is answered with its own DOS name, while the other programs come back as host paths.
    const Case cases[] = {
        {"C:\\DOCS\\INDEX.HTM", nullptr, SE_OK, Host("bin/mybrowser")},
        {"INDEX.HTM", "C:\\DOCS", SE_OK, Host("bin/mybrowser")},
        {"C:\\DOCS\\PAGE.ORP", nullptr, SE_OK, Host("bin/viewer")},
        {"C:\\BIN\\TOOL", nullptr, SE_OK, "C:\\BIN\\TOOL"},
        {"C:\\DOCS\\LETTER.TXT", nullptr, SE_ERR_NOASSOC, ""},
        {"C:\\DOCS\\NONE.HTM", nullptr, SE_ERR_FNF, ""},
    };
    for (const Case& c : cases) {
        // The old content shows that a refused lookup empties the buffer: the failing rows expect
        // "" and not "stale".
        char result[260] = "stale";
        EXPECT_EQ(Answer(FindExecutable(c.file, c.directory, result)), c.answer) << c.file;
        EXPECT_EQ(std::string(result), c.program) << c.file;
    }
    // The found browser opens the page as the web-link command does.
    char browser[260];
    ASSERT_EQ(Answer(FindExecutable("C:\\DOCS\\INDEX.HTM", nullptr, browser)), SE_OK);
    fs::remove(log);
    // browser holds a host path here, so ShellExecute has to accept one as a program. The page is
    // an ordinary parameter and reaches the browser untouched, still as a DOS name.
    EXPECT_EQ(Answer(ShellExecute(HWND(), nullptr, browser, "C:\\DOCS\\INDEX.HTM", nullptr, SW_SHOWNORMAL)), SE_OK);
    auto calls = Calls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"C:\\DOCS\\INDEX.HTM"}));
}

// What the window procedure copies out of a drop, because the drop's handle can't be used once
// DragFinish has been called.
struct Dropped {
    HWND hwnd;
    std::vector<std::string> names;
    POINT point;
    BOOL inClient = FALSE;
};
// Shared by the window procedure, which has no access to the fixture, and the test body. It lives
// as long as the process, so a test clears it before use.
std::vector<Dropped>& Drops()
{
    static std::vector<Dropped> d;
    return d;
}
LRESULT DropWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_DROPFILES) {
        HDROP drop(static_cast<uint16_t>(wParam));
        Dropped d;
        d.hwnd = hwnd;
        // The index 0xFFFF asks for the number of files instead of a name.
        UINT count = DragQueryFile(drop, 0xFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            // A null buffer asks for the length, without the terminator. The string only carries
            // that length, to be compared with the name really copied.
            std::string name(DragQueryFile(drop, i, nullptr, 0), '\0');
            char buffer[300];
            DragQueryFile(drop, i, buffer, sizeof buffer);
            EXPECT_EQ(name.size(), std::strlen(buffer));
            d.names.push_back(buffer);
        }
        d.inClient = DragQueryPoint(drop, &d.point);
        // This releases the drop, so it has to follow the last query.
        DragFinish(drop);
        Drops().push_back(d);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(ShellTest, TwoFilesDroppedOnTheScreenArriveAsDropFilesWithNamesAndPoint)
{
    TestDriver driver;
    Drops().clear();
    WNDCLASS wc;
    wc.lpfnWndProc = DropWindowProc;
    wc.lpszClassName = "DropTarget";
    RegisterClass(&wc);
    HWND frame = CreateWindow("DropTarget", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, HWND(),
                              HMENU(), HINSTANCE(), nullptr);
    HWND child =
        CreateWindow("DropTarget", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 80, frame, HMENU(), HINSTANCE(), nullptr);
    HWND other = CreateWindow("DropTarget", "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 100, 200, 200, HWND(),
                              HMENU(), HINSTANCE(), nullptr);
    // All three windows share a class and procedure; only the frame accepts files, so any
    // difference in what arrives comes from this call.
    DragAcceptFiles(frame, TRUE);
    driver.RunUntilIdle();

    // On the child, which does not accept: the frame takes it, with its own client point.
    POINT onChild = TestDriver::At(child, 5, 6);
    // Host paths go in and DOS names have to come out, both in a single message.
    display::DeliverDrop(onChild, {Host("c/DOCS/LETTER.TXT"), Host("c/DOCS/PAGE.ORP")});
    driver.RunUntilIdle();
    ASSERT_EQ(Drops().size(), 1u);
    EXPECT_EQ(Drops()[0].hwnd, frame);
    EXPECT_EQ(Drops()[0].names, (std::vector<std::string>{"C:\\DOCS\\LETTER.TXT", "C:\\DOCS\\PAGE.ORP"}));
    POINT expected = onChild;
    ScreenToClient(frame, &expected);
    EXPECT_EQ(Drops()[0].point.x, expected.x);
    EXPECT_EQ(Drops()[0].point.y, expected.y);
    EXPECT_TRUE(Drops()[0].inClient);

    // On the caption: still the frame's, outside its client area.
    RECT wr;
    GetWindowRect(frame, &wr);
    // Four pixels below the window's top edge is still the caption, above the client area, so the
    // client y comes out negative.
    display::DeliverDrop(POINT{wr.left + 60, wr.top + 4}, {Host("c/DOCS/LETTER.TXT")});
    // On a window that does not accept, on nothing, and a name past the limit: no message.
    display::DeliverDrop(TestDriver::At(other, 10, 10), {Host("c/DOCS/LETTER.TXT")});
    // The frame covers x 100 to 500 and y 100 to 400, the other window x 600 to 800 and y 100 to
    // 300; this point is in neither.
    display::DeliverDrop(POINT{900, 700}, {Host("c/DOCS/LETTER.TXT")});
    display::DeliverDrop(TestDriver::At(frame, 200, 200), {"/" + std::string(300, 'n')});
    // Turned off again.
    DragAcceptFiles(frame, FALSE);
    display::DeliverDrop(TestDriver::At(frame, 200, 200), {Host("c/DOCS/LETTER.TXT")});
    driver.RunUntilIdle();
    // Only the drops on the child and on the caption count. The caption's was delivered before
    // accepting was turned off but may be handled only now, so acceptance has to be judged at
    // delivery.
    ASSERT_EQ(Drops().size(), 2u);
    EXPECT_FALSE(Drops()[1].inClient);
    EXPECT_LT(Drops()[1].point.y, 0);
    DestroyWindow(frame);
    DestroyWindow(other);
}

TEST_F(ShellTest, DropBlocksAnswerCountsLengthsAndCutNames)
{
    // The point lies left of the client area, yet DragQueryPoint is expected to answer TRUE: its
    // answer follows the last argument given here and is not worked out from the coordinates.
    HDROP drop = orv::shell::MakeDrop({"C:\\A.TXT", "C:\\LONGER.NAME"}, POINT{-3, 40}, false);
    ASSERT_TRUE(drop);
    char small[5];
    EXPECT_EQ(DragQueryFile(drop, 0xFFFF, nullptr, 0), 2u);
    EXPECT_EQ(DragQueryFile(drop, 1, nullptr, 0), 14u);
    // Five bytes hold four characters and the terminator. The answer is the number copied, not the
    // full length of 14.
    EXPECT_EQ(DragQueryFile(drop, 1, small, sizeof small), 4u);
    EXPECT_STREQ(small, "C:\\L");
    EXPECT_EQ(DragQueryFile(drop, 2, small, sizeof small), 0u);
    POINT p;
    EXPECT_TRUE(DragQueryPoint(drop, &p));
    EXPECT_EQ(p.x, -3);
    EXPECT_EQ(p.y, 40);
    DragFinish(drop);
    // One unusable name, empty or 260 characters long, means no drop is made at all.
    EXPECT_FALSE(orv::shell::MakeDrop({""}, POINT{}, false));
    EXPECT_FALSE(orv::shell::MakeDrop({std::string(260, 'x')}, POINT{}, false));
}

TEST_F(ShellTest, HelpOpensThePageOfTheContextOrTheIndex)
{
    // Context ids are written in decimal: 65537 is 0x10001. Cut to 16 bits it would be 1, which is
    // not listed, and the index would open instead of new.html.
    std::ofstream(root / "c/HELP/ORV.HLP") << "[Pages]\nIndex=index.html\n[Context]\n65537=new.html\n"
                                              "5=missing.html\n6=..\\..\\secret.html\n";
    std::ofstream(root / "c/HELP/index.html") << "<html></html>";
    std::ofstream(root / "c/HELP/new.html") << "<html></html>";
    struct Case {
        UINT command;
        DWORD data;
        BOOL answer;
        const char* page;  // opened; null: nothing
    };
    // An id that isn't listed, such as 0x20000, falls back to the index. Ids 5 and 6 are listed
    // but lead to no page that can be opened, and they fail without that fallback. HELP_QUIT
    // succeeds and opens nothing.
    const Case cases[] = {
        {HELP_CONTEXT, 0x10001, TRUE, "c/HELP/new.html"},
        {HELP_CONTEXT, 0x20000, TRUE, "c/HELP/index.html"},
        {HELP_INDEX, 0, TRUE, "c/HELP/index.html"},
        {HELP_HELPONHELP, 0, TRUE, "c/HELP/index.html"},
        {HELP_CONTEXT, 5, FALSE, nullptr},
        {HELP_CONTEXT, 6, FALSE, nullptr},
        {HELP_QUIT, 0, TRUE, nullptr},
    };
    for (const Case& c : cases) {
        fs::remove(log);
        EXPECT_EQ(WinHelp(HWND(), "C:\\HELP\\ORV.HLP", c.command, c.data), c.answer) << c.data;
        auto calls = Calls(c.page ? 1 : 0);
        if (c.page) {
            ASSERT_EQ(calls.size(), 1u) << c.data;
            EXPECT_EQ(calls[0], (std::vector<std::string>{Host(c.page)})) << c.data;
        } else {
            EXPECT_TRUE(calls.empty()) << c.data;
        }
    }
    EXPECT_FALSE(WinHelp(HWND(), "C:\\HELP\\NONE.HLP", HELP_INDEX, 0));
}

TEST_F(ShellTest, MailAttachesTheFileThroughXdgEmail)
{
    // The subject has to stay a single argument, with its spaces and semicolon.
    EXPECT_TRUE(orv::shell::SendFileByMail("C:\\DOCS\\LETTER.TXT", "A letter; for you"));
    auto calls = Calls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0],
              (std::vector<std::string>{"--attach", Host("c/DOCS/LETTER.TXT"), "--subject", "A letter; for you"}));
    fs::remove(log);
    EXPECT_FALSE(orv::shell::SendFileByMail("C:\\DOCS\\NONE.TXT", nullptr));
    EXPECT_FALSE(orv::shell::SendFileByMail("C:\\DOCS", nullptr));
    // Neither the missing file nor the directory may get as far as starting xdg-email.
    EXPECT_TRUE(Calls().empty());
    env.Set("SHELL_TEST_EXIT", "2");
    // The file is good this time, so the refusal comes from the helper's exit code.
    EXPECT_FALSE(orv::shell::SendFileByMail("C:\\DOCS\\LETTER.TXT", nullptr));
}

}  // namespace
