// orv: the desktop-publishing program. So far the platform layer and the storage core
// exist: the program starts the layer, opens its main window with the menu of its
// resources and says the rest is not built yet. A second start hands its file names to
// the first and ends.
#include "app/core/resourcestring.h"
#include "platform/display/display.h"
#include "platform/winframework/afxwin.h"
#include "platform/kernel/dosfs.h"
#include "platform/resources/resource.h"
#include "platform/user/singleinstance.h"
#include "platform/user/winuser.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr UINT kMainFrameResource = 2;
const char kNotBuilt[] = "The platform layer started. The application itself is not built yet.";

SingleInstance* g_instance = nullptr;

class CStartFrame : public CFrameWnd {
protected:
    void OnAbout() { MessageBox(kNotBuilt, "orv", MB_OK | MB_ICONINFORMATION); }
    void OnTimer(UINT)
    {
        if (!g_instance)
            return;
        std::vector<std::string> commands = g_instance->Poll();
        for (const std::string& c : commands)
            std::fprintf(stderr, "orv: %s\n", c.c_str());
        if (!commands.empty() || IsIconic())
            BringWindowToTop();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CStartFrame, CFrameWnd)
    ON_COMMAND(ID_APP_ABOUT, OnAbout)
    ON_WM_TIMER()
END_MESSAGE_MAP()

class COrvStartApp : public CWinApp {
public:
    COrvStartApp() : CWinApp("orv") {}
    BOOL InitInstance() override
    {
        auto* frame = new CStartFrame;
        if (!frame->LoadFrame(kMainFrameResource)) {
            delete frame;
            return FALSE;
        }
        frame->SetWindowText("orv");
        m_pMainWnd = frame;
        frame->ShowWindow(SW_SHOW);
        frame->UpdateWindow();
        frame->SetTimer(1, 250);
        frame->MessageBox(kNotBuilt, "orv", MB_OK | MB_ICONINFORMATION);
        return TRUE;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    SingleInstance instance("orv");
    std::vector<std::string> commands;
    for (int i = 1; i < argc; ++i)
        commands.push_back(SingleInstance::OpenCommand(argv[i]));
    if (instance.HandOff(commands))
        return 0;
    instance.Listen();
    g_instance = &instance;

    EnsureDriveRootExists('C');
    if (display::DesktopAvailable()) {
        std::string error;
        auto screen = display::CreateInteractive(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), &error);
        if (screen)
            display::Install(std::move(screen));
        else
            std::fprintf(stderr, "orv: no interactive screen (%s); running headless\n", error.c_str());
    }

    HINSTANCE resources = LoadResourceLibrary("orvres.dll");
    if (!resources) {
        std::fprintf(stderr, "orv: %s\n", LastResourceLibraryError().c_str());
        MessageBox(HWND(), "Can't find resource DLL", nullptr, MB_OK | MB_ICONSTOP);
        return 1;
    }
    SetResourceLibrary(resources);
    AfxSetResourceHandle(resources);

    int code = 0;
    {
        COrvStartApp app;
        // Headless, nobody can answer: the box is written out and the program ends.
        if (app.InitInstance() && display::Current().Interactive())
            code = app.Run();
        else if (app.m_pMainWnd)
            app.m_pMainWnd->DestroyWindow();
        app.m_pMainWnd = nullptr;
    }

    g_instance = nullptr;
    AfxSetResourceHandle(HINSTANCE());
    SetResourceLibrary(HINSTANCE());
    FreeResourceLibrary(resources);
    return code;
}
