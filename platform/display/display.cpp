#include "platform/display/display.h"

#include "platform/kernel/dosfs.h"
#include "platform/kernel/ini_text.h"

#include <cstdlib>
#include <cctype>
#include <cstdio>

namespace display {

namespace {

class Headless final : public Backend {
public:
    bool Interactive() const override { return false; }
    const char* Name() const override { return "headless"; }
    void Present(const gdi::Surface&, const RECT&) override {}
    bool Poll(Event&) override { return false; }
    bool Wait(int) override { return false; }
    void SetCursor(CursorShape) override { ForgetCursorImage(); }
    void SetTitle(const std::string&) override {}
};

std::unique_ptr<Backend>& Slot()
{
    static std::unique_ptr<Backend> backend = CreateHeadless();
    return backend;
}

}  // namespace

std::unique_ptr<Backend> CreateHeadless() { return std::make_unique<Headless>(); }

Backend& Current() { return *Slot(); }

std::unique_ptr<Backend> Install(std::unique_ptr<Backend> backend)
{
    std::unique_ptr<Backend> previous = std::move(Slot());
    Slot() = backend ? std::move(backend) : CreateHeadless();
    return previous;
}

bool ReadDisplayChoice(DisplayChoice& choice, std::string* error)
{
    const char* value = std::getenv("ORV_DISPLAY");
    std::string v = value ? value : "";
    for (char& c : v)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (v.empty() || v == "auto")
        choice = DisplayChoice::Auto;
    else if (v == "headless")
        choice = DisplayChoice::Headless;
    else if (v == "sdl" || v == "sdl2")
        choice = DisplayChoice::Sdl;
    else {
        if (error)
            *error = "ORV_DISPLAY=" + std::string(value) + " is not known (auto, headless or sdl)";
        return false;
    }
    return true;
}

namespace {
DropReceiver g_dropReceiver = nullptr;
}

void SetDropReceiver(DropReceiver receiver) { g_dropReceiver = receiver; }

void DeliverDrop(POINT screen, const std::vector<std::string>& files)
{
    if (g_dropReceiver && !files.empty())
        g_dropReceiver(screen, files);
}

bool DesktopAvailable()
{
    DisplayChoice choice;
    if (!ReadDisplayChoice(choice) || choice == DisplayChoice::Headless)
        return false;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

namespace {

bool ParseSize(const std::string& text, SIZE& out)
{
    int w = 0, h = 0;
    char x = 0, rest = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X'))
        return false;
    if (w < 320 || h < 240 || w > 8192 || h > 8192)
        return false;
    out = SIZE{w, h};
    return true;
}

}  // namespace

SIZE StartingScreenSize(std::string* warning)
{
    SIZE size{1024, 768};
    std::string from, text;
    if (const char* env = std::getenv("ORV_SCREEN_SIZE"); env && *env) {
        from = "ORV_SCREEN_SIZE";
        text = env;
    } else {
        std::string path = XdgConfigDirectory() + "/screen.ini";
        auto bytes = ReadHostFile(path);
        if (auto v = IniText::Parse(bytes ? *bytes : std::string()).Lookup("Screen", "Size"); v && !v->empty()) {
            from = path;
            text = *v;
        }
    }
    if (!text.empty() && !ParseSize(text, size) && warning)
        *warning = from + ": screen size \"" + text + "\" is not WIDTHxHEIGHT between 320x240 and 8192x8192";
    return size;
}

}  // namespace display
