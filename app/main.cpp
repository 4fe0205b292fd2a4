// orv: the desktop-publishing program. So far the platform layer and the storage core
// exist: the program starts the layer, opens its main window with the menu of its
// resources and says the rest is not built yet. A second start hands its file names to
// the first and ends; the first shows which files it was given.
#include "app/commandline.h"
#include "app/core/resourcestring.h"
#include "platform/display/display.h"
#include "platform/winframework/afxwin.h"
#include "platform/kernel/dosfs.h"
#include "platform/resources/resource.h"
#include "platform/user/desktop.h"
#include "platform/user/singleinstance.h"
#include "platform/user/winuser.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr UINT kMainFrameResource = 2;
constexpr UINT kProgramIcon = 2;
const char kNotBuilt[] = "The platform layer started. The application itself is not built yet.";

// What the shell hands over (the files of this start, then those of later starts) is
// shown: there is nothing yet to open them with.
class CStartFrame : public CFrameWnd {
protected:
    void OnAbout() { MessageBox(kNotBuilt, "orv", MB_OK | MB_ICONINFORMATION); }
    BOOL OnDDECommand(LPSTR command) override
    {
        std::vector<AfxShellCommand> parsed;
        if (!AfxParseShellCommands(command, parsed))
            return FALSE;
        if (IsIconic())
            ShowWindow(SW_RESTORE);
        BringWindowToTop();
        for (const AfxShellCommand& c : parsed)
            if (!c.args.empty())
                m_handedOver.push_back((c.verb == "open" ? "" : c.verb + ": ") + c.args[0]);
        return FALSE;  // nothing was opened
    }
    LRESULT OnTerminate(WPARAM wParam, LPARAM lParam)
    {
        LRESULT r = OnDDETerminate(wParam, lParam);
        if (m_handedOver.empty())
            return r;
        std::string text = "These files were handed over, but the application that opens them is not built yet:";
        for (const std::string& name : m_handedOver)
            text += "\n" + name;
        m_handedOver.clear();
        MessageBox(text.c_str(), "orv", MB_OK | MB_ICONINFORMATION);
        return r;
    }
    DECLARE_MESSAGE_MAP()

private:
    std::vector<std::string> m_handedOver;
};

BEGIN_MESSAGE_MAP(CStartFrame, CFrameWnd)
ON_COMMAND(ID_APP_ABOUT, OnAbout)
ON_MESSAGE(WM_DDE_TERMINATE, OnTerminate)
END_MESSAGE_MAP()

class COrvStartApp : public CWinApp {
public:
    COrvStartApp(SingleInstance& channel, std::vector<std::string> files)
        : CWinApp("orv"), m_channel(channel), m_files(std::move(files))
    {
    }
    BOOL InitInstance() override
    {
        auto* frame = new CStartFrame;
        if (!frame->LoadFrame(kMainFrameResource)) {
            delete frame;
            return FALSE;
        }
        frame->SetWindowText("orv");
        // Minimized, the frame shows the program's icon.
        if (HICON icon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(kProgramIcon)))
            SetClassWord(frame->GetSafeHwnd(), GCW_HICON, icon.value);
        m_pMainWnd = frame;
        frame->ShowWindow(SW_SHOW);
        frame->UpdateWindow();
        // Later starts hand their files over from here on (and bring the program forward,
        // also while the box below is up); this start's own come the same way.
        EnableShellOpen(&m_channel);
        frame->MessageBox(kNotBuilt, "orv", MB_OK | MB_ICONINFORMATION);
        if (!m_files.empty())
            QueueShellCommands(m_files);
        return TRUE;
    }

private:
    SingleInstance& m_channel;
    std::vector<std::string> m_files;
};

std::string CurrentDirectory()
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::current_path(ec);
    return ec ? std::string("/") : p.string();
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string program = "orv";
    CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), CurrentDirectory());
    switch (line.action) {
    case CommandLine::Action::Help: std::fputs(UsageText(program).c_str(), stdout); return 0;
    case CommandLine::Action::Version: std::fputs(VersionText(program).c_str(), stdout); return 0;
    case CommandLine::Action::Error:
        std::fprintf(stderr, "%s: %s\n%s", program.c_str(), line.error.c_str(), UsageText(program).c_str());
        return 2;
    case CommandLine::Action::Run: break;
    }
    display::DisplayChoice choice;
    std::string displayError;
    if (!display::ReadDisplayChoice(choice, &displayError)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), displayError.c_str());
        return 2;
    }

    SingleInstance instance(program);
    const std::vector<std::string> commands = ShellCommands(line);
    if (instance.HandOff(commands))
        return 0;
    if (!instance.Listen())
        std::fprintf(stderr, "%s: cannot take later starts' files (%s); they will start programs of their own\n",
                     program.c_str(), instance.Error().c_str());

    std::string moveErrors;
    for (const std::string& name : MoveOldSettings(&moveErrors))
        std::fprintf(stderr, "%s: moved %s to %s\n", program.c_str(), name.c_str(), XdgConfigDirectory().c_str());
    if (!moveErrors.empty())
        std::fprintf(stderr, "%s: %s", program.c_str(), moveErrors.c_str());
    EnsureDriveRootExists('C');

    std::string screenError, screenWarnings;
    bool screen = StartScreen(&screenError, &screenWarnings);
    for (size_t at = 0, nl; (nl = screenWarnings.find('\n', at)) != std::string::npos; at = nl + 1)
        std::fprintf(stderr, "%s: %s\n", program.c_str(), screenWarnings.substr(at, nl - at).c_str());
    if (!screen) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), screenError.c_str());
        return 1;
    }
    EndSessionOnSignals();

    HINSTANCE resources = LoadResourceLibrary("orvres.dll");
    if (!resources) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), LastResourceLibraryError().c_str());
        MessageBox(HWND(), "Can't find resource DLL", nullptr, MB_OK | MB_ICONSTOP);
        return 1;
    }
    SetResourceLibrary(resources);
    AfxSetResourceHandle(resources);
    SetDesktopIcon(LoadIcon(resources, MAKEINTRESOURCE(kProgramIcon)));

    int code = 0;
    {
        COrvStartApp app(instance, commands);
        // Headless, nobody can answer: the boxes are written out (those of what waits in
        // the queue too) and the program ends.
        if (app.InitInstance()) {
            if (display::Current().Interactive()) {
                code = app.Run();
            } else {
                MSG m;
                for (int n = 0; n < 10000 && ::PeekMessage(&m, HWND(), 0, 0, PM_REMOVE) && m.message != WM_QUIT; ++n)
                    ::DispatchMessage(&m);
            }
        }
        if (app.m_pMainWnd && IsWindow(app.m_pMainWnd->GetSafeHwnd()))
            app.m_pMainWnd->DestroyWindow();
        app.m_pMainWnd = nullptr;
    }

    AfxSetResourceHandle(HINSTANCE());
    SetResourceLibrary(HINSTANCE());
    FreeResourceLibrary(resources);
    return code;
}
