// The screen in the desktop window, and the program's main frame as that window: its
// state, placement, title and icon are the desktop window's, kept by the desktop's window
// manager, so the program has one title bar and the desktop's own buttons.
#include "platform/base/cp1252.h"
#include "platform/display/display.h"
#include "platform/user/desktop.h"
#include "platform/user/inputscript.h"
#include "platform/user/wm.h"

#include <cstdlib>
#include <filesystem>

namespace user {

namespace {

HWND g_frame;
bool g_float = false;
int g_fitting = 0;  // SetWindowPos gives the frame its rectangle while this is above 0

Window* Frame()
{
    Window* w = Find(g_frame);
    return w && w->desktopFrame ? w : nullptr;
}

void SendSize(HWND hwnd)
{
    Window* w = Find(hwnd);
    if (!w)
        return;
    RECT c = ClientInWindow(*w);
    Send(hwnd, WM_SIZE,
         w->minimized   ? SIZE_MINIMIZED
         : w->maximized ? SIZE_MAXIMIZED
                        : SIZE_RESTORED,
         MAKELPARAM(static_cast<WORD>(c.right - c.left), static_cast<WORD>(c.bottom - c.top)));
}

display::WindowState StateOf(const Window& w)
{
    return w.minimized   ? display::WindowState::Minimized
           : w.maximized ? display::WindowState::Maximized
                         : display::WindowState::Normal;
}

// Sets the frame's flags for a state; answers whether they changed.
bool TakeState(Window& w, display::WindowState state)
{
    if (StateOf(w) == state)
        return false;
    if (state == display::WindowState::Minimized)
        w.restoreMaximized = w.maximized;
    w.minimized = state == display::WindowState::Minimized;
    w.maximized = state == display::WindowState::Maximized;
    return true;
}

}  // namespace

bool FittingDesktopFrame() { return g_fitting > 0; }

// Through the layer's own road past the window manager's placement.
void FitDesktopFrame(HWND hwnd)
{
    ++g_fitting;
    SetWindowPos(hwnd, HWND(), 0, 0, ScreenWidth(), ScreenHeight(), SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    --g_fitting;
}
void SetFramesFloat(bool floating) { g_float = floating; }

RECT DesktopFramePlacement()
{
    RECT r = display::Current().Placement();
    if (r.right <= r.left || r.bottom <= r.top) {
        RECT area = display::Current().UsableArea();
        r = RECT{area.left, area.top, area.left + ScreenWidth(), area.top + ScreenHeight()};
    }
    return r;
}

void PlaceDesktopFrame(const RECT& r)
{
    if (r.right > r.left && r.bottom > r.top)
        display::Current().Place(r);
}

void DesktopFrameTextChanged(const Window& w)
{
    if (w.desktopFrame)
        display::Current().SetTitle(Cp1252ToUtf8(w.text));
}

void DesktopFrameIconChanged(const Window& w)
{
    if (Window* f = Frame(); f && f->cls == w.cls && f->cls->wc.hIcon)
        SetDesktopIcon(f->cls->wc.hIcon);
}

BOOL ShowDesktopFrame(HWND hwnd, int cmd, BOOL wasVisible)
{
    Window* w = Find(hwnd);
    if (!w)
        return wasVisible;
    bool show = cmd != SW_HIDE;
    display::WindowState want = StateOf(*w);
    switch (cmd) {
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: want = display::WindowState::Minimized; break;
    case SW_SHOWMAXIMIZED: want = display::WindowState::Maximized; break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        want = cmd == SW_RESTORE && w->minimized && w->restoreMaximized ? display::WindowState::Maximized
                                                                        : display::WindowState::Normal;
        break;
    default: break;
    }
    // Out of the icon only when the window agrees, as any icon.
    if (w->minimized && want != display::WindowState::Minimized) {
        if (!Send(hwnd, WM_QUERYOPEN, 0, 0) || !(w = Find(hwnd)))
            return wasVisible;
    }
    bool changed = TakeState(*w, want);
    if (changed)
        display::Current().SetState(want);
    bool activate = show && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE &&
                    cmd != SW_MINIMIZE && cmd != SW_SHOWMINIMIZED;
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) |
                     (activate ? 0 : SWP_NOACTIVATE | SWP_NOZORDER));
    if (changed)
        SendSize(hwnd);
    return wasVisible;
}

void DesktopWindowStateChanged(display::WindowState state)
{
    Window* w = Frame();
    if (!w || !TakeState(*w, state))
        return;
    HWND hwnd = w->hwnd;
    SendSize(hwnd);
    // Out of the icon, everything shows again.
    if (state != display::WindowState::Minimized)
        InvalidateScreenArea(gdi::Region::FromRect(0, 0, ScreenWidth(), ScreenHeight()));
}

}  // namespace user

using namespace user;

bool StartScreen(std::string* error, std::string* warnings)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    auto warn = [&](const std::string& what) {
        if (warnings && !what.empty())
            *warnings += what + "\n";
    };
    display::DisplayChoice choice;
    std::string why;
    if (!display::ReadDisplayChoice(choice, &why))
        return fail(why);
    std::string warning;
    SIZE size = display::StartingScreenSize(&warning);
    warn(warning);
    warning.clear();
    int scale = display::ScreenScaleSetting(&warning);
    warn(warning);
    if (choice == display::DisplayChoice::Headless) {
        display::Install(nullptr);
        SetScreenSize(size.cx, size.cy);
        // A scripted person at the headless screen (the end-to-end tests).
        if (const char* script = std::getenv("ORV_INPUT_SCRIPT"); script && *script) {
            const char* out = std::getenv("ORV_INPUT_SCRIPT_OUTPUT");
            std::string dir = out && *out ? out : std::filesystem::path(script).parent_path().string();
            if (dir.empty())
                dir = ".";
            if (!StartInputScript(script, dir, &why))
                return fail(why);
            // A desktop exactly the screen's size: a maximized frame fills the screen.
            display::Current().SetUsableArea(RECT{0, 0, size.cx, size.cy});
        }
        return true;
    }
    std::string named;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v)
            named += (named.empty() ? "" : " or ") + std::string(name) + "=" + v;
    if (named.empty())
        return fail("no display could be opened: neither DISPLAY nor WAYLAND_DISPLAY names one");
    auto screen = display::CreateInteractive(size.cx, size.cy, scale, &why);
    if (!screen)
        return fail("no display could be opened on " + named + ": " + why);
    // The window may have come out smaller than asked, to fit the display.
    RECT placed = screen->Placement();
    if (placed.right > placed.left && placed.bottom > placed.top)
        size = SIZE{placed.right - placed.left, placed.bottom - placed.top};
    display::Install(std::move(screen));
    SetScreenSize(size.cx, size.cy);
    return true;
}

BOOL SetDesktopFrame(HWND hwnd)
{
    Window* w = Find(hwnd);
    if (!w || g_float || hwnd == GetDesktopWindow() || (w->style & (WS_CHILD | WS_POPUP)))
        return FALSE;
    if (w->desktopFrame)
        return TRUE;
    if (Window* old = Frame())
        old->desktopFrame = false;
    display::Backend& b = display::Current();
    // The desktop window was placed when it opened; the one kept in memory only now.
    if (RECT p = b.Placement(); p.right <= p.left || p.bottom <= p.top)
        PlaceDesktopFrame(DesktopFramePlacement());
    w->desktopFrame = true;
    g_frame = hwnd;
    w->minimized = b.State() == display::WindowState::Minimized;
    w->maximized = b.State() == display::WindowState::Maximized;
    w->restoreMaximized = false;
    w->pressedBox = 0;
    DesktopFrameTextChanged(*w);
    DesktopFrameIconChanged(*w);
    b.SetResizable((w->style & WS_THICKFRAME) != 0);
    FitDesktopFrame(hwnd);
    return TRUE;
}

HWND GetDesktopFrame() { return Frame() ? g_frame : HWND(); }

void RaiseDesktopWindow()
{
    if (Window* w = Frame(); w && w->minimized)
        ShowWindow(w->hwnd, SW_RESTORE);
    display::Current().Raise();
}
