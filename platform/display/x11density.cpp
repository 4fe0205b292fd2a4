// Kept apart from the rest of the screen: the X headers' macros (None, True, Status) do not
// meet the layer's names.
#include "platform/display/x11density.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace display {

namespace {

// "Xft.dpi:\t192" among the resource lines; 0 when it is not there.
float XftDpi(const char* resources)
{
    if (!resources)
        return 0;
    std::string all = resources;
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find('\n', at);
        std::string line = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? all.size() : end + 1;
        const char key[] = "Xft.dpi:";
        if (line.compare(0, std::strlen(key), key) != 0)
            continue;
        char* stop = nullptr;
        float dpi = std::strtof(line.c_str() + std::strlen(key), &stop);
        return stop && *stop == '\0' && dpi > 0 ? dpi : 0;
    }
    return 0;
}

}  // namespace

float X11DesktopDpi()
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 0;
    float dpi = XftDpi(XResourceManagerString(dpy));
    if (dpi <= 0) {
        int screen = DefaultScreen(dpy);
        int mm = DisplayWidthMM(dpy, screen);
        if (mm > 0)
            dpi = static_cast<float>(DisplayWidth(dpy, screen)) * 25.4f / static_cast<float>(mm);
    }
    XCloseDisplay(dpy);
    return dpi;
}

namespace {

volatile bool g_connectionLost = false;

// Called by the X library in place of its exit when the connection breaks: the program ends
// by its own road (its windows told, its settings written), and nothing more is said to X.
void NoteLostConnection(Display*, void*) { g_connectionLost = true; }

// Any connection of the process breaking (SDL keeps more than the window's) is the display
// going away; its exit is turned into the note too.
int LostConnection(Display* display)
{
    g_connectionLost = true;
    XSetIOErrorExitHandler(display, NoteLostConnection, nullptr);
    return 0;
}

}  // namespace

int X11ConnectionSocket(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return -1;
    XSetIOErrorHandler(LostConnection);
    XSetIOErrorExitHandler(info.info.x11.display, NoteLostConnection, nullptr);
    return ConnectionNumber(info.info.x11.display);
}

bool X11ConnectionLost() { return g_connectionLost; }

}  // namespace display
