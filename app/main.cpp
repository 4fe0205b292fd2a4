// orv: the desktop-publishing program. The application object runs the start-up; main
// reads the Linux options, chooses the screen and runs the message loop. A second start
// hands its file names to the running program and ends.
#include "app/commandline.h"
#include "app/orvapp.h"
#include "platform/display/display.h"
#include "platform/kernel/dosfs.h"
#include "platform/user/desktop.h"
#include "platform/user/winuser.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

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
    const std::vector<std::string> args(argv + 1, argv + argc);
    CommandLine line = ParseCommandLine(args, CurrentDirectory());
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

    std::string moveErrors;
    for (const std::string& name : MoveOldSettings(&moveErrors))
        std::fprintf(stderr, "%s: moved %s to %s\n", program.c_str(), name.c_str(), XdgConfigDirectory().c_str());
    if (!moveErrors.empty())
        std::fprintf(stderr, "%s: %s", program.c_str(), moveErrors.c_str());
    EnsureDriveRootExists('C');

    int code = 0;
    {
        COrvApp app(args, ShellCommands(line));
        // The screen opens only once no running program took this start's files.
        app.m_openScreen = [&] {
            std::string screenError, screenWarnings;
            const bool screen = StartScreen(&screenError, &screenWarnings);
            for (size_t at = 0, nl; (nl = screenWarnings.find('\n', at)) != std::string::npos; at = nl + 1)
                std::fprintf(stderr, "%s: %s\n", program.c_str(), screenWarnings.substr(at, nl - at).c_str());
            if (!screen) {
                std::fprintf(stderr, "%s: %s\n", program.c_str(), screenError.c_str());
                return false;
            }
            EndSessionOnSignals();
            return true;
        };
        // What stays open when the program ends without its main window's close.
        auto closeAll = [&] {
            app.CloseAllDocuments(TRUE);
            if (app.m_pMainWnd && IsWindow(app.m_pMainWnd->GetSafeHwnd()))
                app.m_pMainWnd->DestroyWindow();
            app.m_pMainWnd = nullptr;
        };
        if (!app.InitInstance()) {
            closeAll();
            app.ExitInstance();
            return app.HandedOver() ? 0 : 1;
        }
        if (display::Current().Interactive()) {
            code = app.Run();
            closeAll();
        } else {
            // Headless, nobody can answer: what waits is handled (boxes are written out) and
            // the program ends.
            MSG m;
            for (int n = 0; n < 10000 && ::PeekMessage(&m, HWND(), 0, 0, PM_REMOVE) && m.message != WM_QUIT; ++n)
                ::DispatchMessage(&m);
            if (!app.IsStartupFinished() && !app.FinishInitialization(TRUE))
                code = 1;
            closeAll();
            const int exitCode = app.ExitInstance();
            code = code ? code : exitCode;
        }
    }
    return code;
}
