/*
 * Simulates a desktop window in memory, holds the back end in use, and works out screen size and
 * scale from settings and geometry. Place and SetState update the stored window and queue Resize
 * and State events, which the in-memory back ends hand out through Poll, oldest first. The back
 * end sits in one slot that starts out headless and is exchanged by Install. Size and scale come
 * from the environment first and screen.ini second; a bad value gives a warning and the default,
 * not a failure.
 */
#include "platform/display/display.h"

#include "platform/kernel/dosfs.h"
#include "platform/kernel/ini_text.h"

#include <algorithm>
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
    bool Poll(Event& event) override { return TakeReport(event); }
    bool Wait(int) override { return false; }
    // A stock shape replaces the program's own image, so ShownCursorImage answers null again.
    void SetCursor(CursorShape) override { ForgetCursorImage(); }
};

class Played final : public Backend {
public:
    explicit Played(std::function<void(int)> idle) : m_idle(std::move(idle)) {}
    bool Interactive() const override { return true; }
    const char* Name() const override { return "played"; }
    void Present(const gdi::Surface&, const RECT&) override {}
    bool Poll(Event& event) override { return TakeReport(event); }
    bool Wait(int timeoutMs) override
    {
        // Neither 0 nor the unlimited -1 reaches idle, which is promised a time above 0. An empty
        // function would throw here.
        if (timeoutMs > 0)
            m_idle(timeoutMs);
        return false;
    }
    void SetCursor(CursorShape) override { ForgetCursorImage(); }

private:
    std::function<void(int)> m_idle;
};

std::unique_ptr<Backend>& Slot()
{
    static std::unique_ptr<Backend> backend = CreateHeadless();
    return backend;
}

}  // namespace

std::unique_ptr<Backend> CreateHeadless() { return std::make_unique<Headless>(); }
std::unique_ptr<Backend> CreatePlayed(std::function<void(int)> idle) { return std::make_unique<Played>(std::move(idle)); }

// ---- the desktop kept in memory ----

bool Backend::TakeReport(Event& event)
{
    if (m_reports.empty())
        return false;
    event = m_reports.front();
    m_reports.pop_front();
    return true;
}

void Backend::ReportSize(const RECT& r)
{
    SIZE size{r.right - r.left, r.bottom - r.top};
    // Drops empty sizes and repeats, so a window that only moves causes no Resize event.
    if (size.cx <= 0 || size.cy <= 0 || (size.cx == m_reportedSize.cx && size.cy == m_reportedSize.cy))
        return;
    m_reportedSize = size;
    Event e;
    e.kind = EventKind::Resize;
    e.x = size.cx;
    e.y = size.cy;
    m_reports.push_back(e);
}

void Backend::Place(const RECT& client)
{
    m_placement = FitWindow(client, m_usable, RECT{});
    // While minimized or maximized only the placement is remembered; SetState reports its size on
    // the return to Normal.
    if (m_state == WindowState::Normal)
        ReportSize(m_placement);
}

// The State event is queued before any Resize, so a reader learns why the size changes first.
// Minimizing sends no Resize.
void Backend::SetState(WindowState state)
{
    if (state == m_state)
        return;
    m_state = state;
    Event e;
    e.kind = EventKind::State;
    e.x = static_cast<int>(state);
    m_reports.push_back(e);
    // A maximized window takes the usable area; restored, it has its normal size again.
    if (state == WindowState::Maximized)
        ReportSize(m_usable);
    else if (state == WindowState::Normal)
        ReportSize(m_placement);
}

void Backend::Raise()
{
    ++m_raises;
    // Comes back as Normal even if the window was maximized before it was minimized, as no earlier
    // state is kept.
    if (m_state == WindowState::Minimized)
        SetState(WindowState::Normal);
}

Backend& Current() { return *Slot(); }

// A reference taken from Current() before the call still means the previous back end and is valid
// only while the returned pointer is kept.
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
    // The cast is needed because tolower is undefined for negative char values.
    for (char& c : v)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (v.empty() || v == "auto")
        choice = DisplayChoice::Auto;
    else if (v == "headless")
        choice = DisplayChoice::Headless;
    else if (v == "sdl" || v == "sdl2")
        choice = DisplayChoice::Sdl;
    else {
        // Quotes the value as the user wrote it, not in lower case; choice is left unchanged.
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
    // A variable that is set but empty does not name a desktop.
    return (x && *x) || (w && *w);
}

namespace {

bool ParseSize(const std::string& text, SIZE& out)
{
    int w = 0, h = 0;
    char x = 0, rest = 0;
    // The fourth conversion catches trailing text: "800x600" converts 3 items, "800x600a" 4 and
    // "800" only 1.
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X'))
        return false;
    if (w < 320 || h < 240 || w > 8192 || h > 8192)
        return false;
    out = SIZE{w, h};
    return true;
}

}  // namespace

// Shrinks first, then moves. With usable 0,0,1000,800 and frame 5,30,5,5 the room is 990 by 765,
// so a wish of 900,0,1700,600 becomes 195,30,995,630. A room of at least 1 keeps the clamp bounds
// in order.
RECT FitWindow(const RECT& wish, const RECT& usable, const RECT& frame)
{
    // frame holds the widths of the window manager's frame: left, top, right and bottom.
    int roomW = std::max<int>(1, (usable.right - usable.left) - frame.left - frame.right);
    int roomH = std::max<int>(1, (usable.bottom - usable.top) - frame.top - frame.bottom);
    int w = std::clamp<int>(wish.right - wish.left, 1, roomW);
    int h = std::clamp<int>(wish.bottom - wish.top, 1, roomH);
    int x = std::clamp<int>(wish.left, usable.left + frame.left, usable.left + frame.left + roomW - w);
    int y = std::clamp<int>(wish.top, usable.top + frame.top, usable.top + frame.top + roomH - h);
    return RECT{x, y, x + w, y + h};
}

int ScaleForDensity(float dpi)
{
    // Written as a negation so that NaN also gives 1.
    if (!(dpi > 0))
        return 1;
    // n times 96 dpi is drawn at n from n - 1/4 on: 168 dpi and more is 2, 264 and more 3.
    return std::clamp(static_cast<int>(dpi / 96.0f + 0.25f), 1, 8);
}

// For 1920x1080 usable, at least 640x480 and scale 4, it rejects 4 (480 wide) and 3 (360 high) and
// answers 2. Scale 1 is returned even when the least size does not fit.
int LimitScale(int scale, SIZE usable, SIZE least)
{
    scale = std::max(scale, 1);
    while (scale > 1 && (usable.cx / scale < least.cx || usable.cy / scale < least.cy))
        --scale;
    return scale;
}

namespace {

// A screen setting: the environment variable, else the key of [Screen] in screen.ini; from
// names where it came from (for a warning).
std::string ScreenSetting(const char* variable, const char* key, std::string& from)
{
    if (const char* env = std::getenv(variable); env && *env) {
        from = variable;
        return env;
    }
    std::string path = XdgConfigDirectory() + "/screen.ini";
    // A file that cannot be read is parsed as empty text, so the key counts as unset.
    auto bytes = ReadHostFile(path);
    if (auto v = IniText::Parse(bytes ? *bytes : std::string()).Lookup("Screen", key); v && !v->empty()) {
        from = path;
        return *v;
    }
    return {};
}

}  // namespace

int ScreenScaleSetting(std::string* warning)
{
    std::string from;
    std::string text = ScreenSetting("ORV_SCREEN_SCALE", "Scale", from);
    if (text.empty() || text == "auto" || text == "0")
        return 0;
    int scale = 0;
    char rest = 0;
    // Exactly one conversion means nothing follows the number: "2" passes, "2x" does not.
    if (std::sscanf(text.c_str(), "%d%c", &scale, &rest) == 1 && scale >= 1 && scale <= 8)
        return scale;
    if (warning)
        *warning = from + ": screen scale \"" + text + "\" is not a whole number from 1 to 8 (or auto)";
    return 0;
}

SIZE StartingScreenSize(std::string* warning)
{
    SIZE size{1024, 768};
    std::string from;
    std::string text = ScreenSetting("ORV_SCREEN_SIZE", "Size", from);
    // ParseSize writes size only on success, so a wrong value leaves 1024x768 in place.
    if (!text.empty() && !ParseSize(text, size) && warning)
        *warning = from + ": screen size \"" + text + "\" is not WIDTHxHEIGHT between 320x240 and 8192x8192";
    return size;
}

}  // namespace display
