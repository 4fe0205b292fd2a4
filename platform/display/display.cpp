#include "platform/display/display.h"

#include <cstdlib>
#include <cstring>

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
    const char* choice = std::getenv("ORV_DISPLAY");
    if (choice && std::strcmp(choice, "headless") == 0)
        return false;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

}  // namespace display
