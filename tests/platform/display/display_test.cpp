/*
 * Checks how the program picks a desktop or headless screen, works out its starting size and
 * scale, fits its window and reports window events. Most tests walk a table of cases and set
 * environment variables through a guard that puts the old values back when the test ends. Tests of
 * stored settings also point XDG_CONFIG_HOME at a temporary directory and write orv/screen.ini
 * there. The window manager test drives a headless back end and compares its queued events as
 * text. The last test swaps the process-wide current display, so it must leave the default in
 * place.
 */
#include "platform/display/display.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Remembers one variable's value at construction and restores it at scope end, even when an ASSERT
// leaves the test early. The name is kept as a bare pointer, so it must outlive the object; string
// literals do.
class Env {
public:
    explicit Env(const char* name) : m_name(name)
    {
        // The value is copied into a string because a later setenv may invalidate the pointer
        // getenv returned.
        if (const char* v = std::getenv(name))
            m_saved = v;
    }
    ~Env()
    {
        // An empty optional means the variable was unset, which differs from being set to an empty
        // string, so it is unset again.
        if (m_saved)
            setenv(m_name, m_saved->c_str(), 1);
        else
            unsetenv(m_name);
    }
    void Set(const char* value)
    {
        // Null removes the variable, while "" leaves it present but empty; the tables use both.
        if (value)
            setenv(m_name, value, 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_saved;
};

TEST(Display, TheDesktopIsUsedOnlyWhenNamedAndNotRefused)
{
    Env x("DISPLAY"), w("WAYLAND_DISPLAY"), choice("ORV_DISPLAY");
    // An empty display name counts as no display. With :0 present, "sdl" and "SDL2" keep the
    // desktop, while "headless" in any of the tried spellings and the unknown "bogus" refuse it.
    struct Case {
        const char* display;
        const char* wayland;
        const char* orv;
        bool desktop;
    } cases[] = {
        {nullptr, nullptr, nullptr, false}, {":0", nullptr, nullptr, true},     {nullptr, "wayland-0", nullptr, true},
        {"", "", nullptr, false},           {":0", nullptr, "headless", false}, {":0", nullptr, "sdl", true},
        {":0", nullptr, "HeadLess", false}, {":0", nullptr, "SDL2", true},      {":0", nullptr, "bogus", false},
    };
    for (const Case& c : cases) {
        // All three variables are set on every pass, nulls included, so no case inherits a value
        // from the one before.
        x.Set(c.display);
        w.Set(c.wayland);
        choice.Set(c.orv);
        EXPECT_EQ(display::DesktopAvailable(), c.desktop)
            << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " " << (c.orv ? c.orv : "-");
    }
}

TEST(Display, TheChoiceIsReadWithoutCaseAndAnUnknownOneIsAnError)
{
    Env choice("ORV_DISPLAY");
    // Unset and empty both mean Auto. The value is not trimmed: "headless " with its trailing
    // space is unknown.
    struct Case {
        const char* value;
        bool known;
        display::DisplayChoice want;
    } cases[] = {
        {nullptr, true, display::DisplayChoice::Auto},        {"", true, display::DisplayChoice::Auto},
        {"AUTO", true, display::DisplayChoice::Auto},         {"headless", true, display::DisplayChoice::Headless},
        {"Headless", true, display::DisplayChoice::Headless}, {"sdl", true, display::DisplayChoice::Sdl},
        {"Sdl2", true, display::DisplayChoice::Sdl},          {"x11", false, display::DisplayChoice::Auto},
        {"headless ", false, display::DisplayChoice::Auto},
    };
    for (const Case& c : cases) {
        choice.Set(c.value);
        display::DisplayChoice got = display::DisplayChoice::Auto;
        std::string error;
        EXPECT_EQ(display::ReadDisplayChoice(got, &error), c.known) << (c.value ? c.value : "-");
        // For an unknown value the want column is not compared; the check is that the error text
        // quotes the value.
        if (c.known) {
            EXPECT_EQ(got, c.want) << c.value;
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find(c.value), std::string::npos) << error;
        }
    }
}

TEST(Display, TheStartingSizeComesFromTheEnvironmentOrTheSettingsFile)
{
    Env size("ORV_SCREEN_SIZE"), config("XDG_CONFIG_HOME");
    CTestDirectory dir{"orv-display"};
    const std::string root = dir.Path();
    config.Set(root.c_str());
    // The settings are looked up under orv in XDG_CONFIG_HOME, and an ofstream does not create
    // missing directories.
    std::filesystem::create_directories(root + "/orv");
    // The environment wins over the file: 800X600 beats 1600x900. A malformed size gives 1024x768
    // and a warning, and so does the well-formed 100x100.
    struct Case {
        const char* env;
        const char* file;  // the [Screen] Size value, null: no file
        SIZE want;
        bool warns;
    } cases[] = {
        {nullptr, nullptr, {1024, 768}, false},     {"1280x800", nullptr, {1280, 800}, false},
        {"800X600", "1600x900", {800, 600}, false}, {nullptr, "1600x900", {1600, 900}, false},
        {"100x100", nullptr, {1024, 768}, true},    {"1280*800", nullptr, {1024, 768}, true},
        {"1280x800x2", nullptr, {1024, 768}, true}, {nullptr, "wide", {1024, 768}, true},
    };
    for (const Case& c : cases) {
        size.Set(c.env);
        // Clears what an earlier case wrote; removing a file that is not there is no error.
        std::filesystem::remove(root + "/orv/screen.ini");
        // The temporary stream closes at the end of its statement, so the text is on disk before
        // the size is read.
        if (c.file)
            std::ofstream(root + "/orv/screen.ini") << "[Screen]\nSize=" << c.file << "\n";
        std::string warning;
        SIZE got = display::StartingScreenSize(&warning);
        std::string label = std::string(c.env ? c.env : "-") + " " + (c.file ? c.file : "-");
        EXPECT_EQ(got.cx, c.want.cx) << label;
        EXPECT_EQ(got.cy, c.want.cy) << label;
        EXPECT_EQ(!warning.empty(), c.warns) << label << ": " << warning;
    }
}

std::string Show(const RECT& r)
{
    // Gives left, top, right and bottom as text, such as "(0,24)-(1024,600)", so that rectangles
    // can be compared and printed in failures.
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// The desktop window never comes out larger than the display's usable area, and never
// off it, its window manager's frame included.
TEST(Display, TheDesktopWindowIsFittedToTheUsableAreaWithItsFrame)
{
    const RECT area{0, 24, 1024, 600};  // a panel along the top
    const RECT frame{1, 20, 1, 5};      // left, top, right, bottom
    // Both rectangles are client areas, without the frame. The frame narrows the area to x 1 to
    // 1023 (0+1, 1024-1) and y 44 to 595 (24+20, 600-5). A window that fits is moved with its size
    // kept: 400x300 at (900,500) goes to (623,295). A larger one is cut to the limits, and an
    // empty one grows to 1x1.
    struct Case {
        const char* name;
        RECT wish, want;
    } cases[] = {
        {"fits as it is", {100, 100, 740, 580}, {100, 100, 740, 580}},
        {"taller than the area", {0, 0, 1024, 768}, {1, 44, 1023, 595}},
        {"off the top left", {-50, -10, 590, 470}, {1, 44, 641, 524}},
        {"past the bottom right", {900, 500, 1300, 800}, {623, 295, 1023, 595}},
        {"larger every way", {-500, -500, 3000, 3000}, {1, 44, 1023, 595}},
        {"empty", {10, 30, 10, 30}, {10, 44, 11, 45}},
    };
    for (const Case& c : cases) {
        RECT got = display::FitWindow(c.wish, area, frame);
        EXPECT_TRUE(got.left == c.want.left && got.top == c.want.top && got.right == c.want.right &&
                    got.bottom == c.want.bottom)
            << c.name << ": " << Show(got);
    }
    // Without a frame the client area may take the whole area.
    RECT whole = display::FitWindow(RECT{0, 0, 1280, 1024}, area, RECT{});
    EXPECT_EQ(Show(whole), Show(RECT{0, 24, 1024, 600}));
}

TEST(Display, TheScaleComesFromTheDensityOrTheSettingAndLeavesAUsableScreen)
{
    // The steps fit a base of 96 dpi, going up once three quarters of the next one is reached:
    // 168/96 is 1.75 and gives 2, 167 still gives 1, and 264/96 is 2.75 and gives 3. Zero and
    // negative densities give 1, and 2000 stops at 8.
    struct Density {
        float dpi;
        int scale;
    } densities[] = {{0, 1},   {-5, 1},  {72, 1},  {96, 1},  {144, 1}, {167, 1},
                     {168, 2}, {192, 2}, {263, 2}, {264, 3}, {288, 3}, {2000, 8}};
    for (const Density& d : densities)
        EXPECT_EQ(display::ScaleForDensity(d.dpi), d.scale) << d.dpi;

    // The scaled 640x480 screen must fit the usable size both ways. On 1920x1080 the height allows
    // 1080/480 = 2.25, so 4 drops to 2; on 1024x768 it allows 1.6, so 2 drops to 1. The result is
    // 1 even when 0 is asked.
    struct Limit {
        int scale;
        SIZE usable;
        int want;
    } limits[] = {
        {2, {3840, 2160}, 2}, {3, {3840, 2160}, 3}, {4, {1920, 1080}, 2}, {2, {1024, 768}, 1}, {0, {800, 600}, 1},
    };
    for (const Limit& l : limits)
        EXPECT_EQ(display::LimitScale(l.scale, l.usable, SIZE{640, 480}), l.want)
            << l.scale << " on " << l.usable.cx << "x" << l.usable.cy;

    Env scale("ORV_SCREEN_SCALE"), config("XDG_CONFIG_HOME");
    CTestDirectory dir{"orv-display"};
    const std::string root = dir.Path();
    config.Set(root.c_str());
    std::filesystem::create_directories(root + "/orv");
    // A result of 0 stands for automatic. "auto" in the environment still overrides a 3 in the
    // file, and a bad value such as "-1" gives 0 with a warning instead of falling through to the
    // file's 2.
    struct Setting {
        const char* env;
        const char* file;  // the [Screen] Scale value, null: no file
        int want;
        bool warns;
    } settings[] = {
        {nullptr, nullptr, 0, false}, {"2", nullptr, 2, false},  {"auto", "3", 0, false},
        {nullptr, "3", 3, false},     {"0", nullptr, 0, false},  {"9", nullptr, 0, true},
        {"1.5", nullptr, 0, true},    {nullptr, "big", 0, true}, {"-1", "2", 0, true},
    };
    for (const Setting& c : settings) {
        scale.Set(c.env);
        std::filesystem::remove(root + "/orv/screen.ini");
        if (c.file)
            std::ofstream(root + "/orv/screen.ini") << "[Screen]\nScale=" << c.file << "\n";
        std::string warning;
        std::string label = std::string(c.env ? c.env : "-") + " " + (c.file ? c.file : "-");
        EXPECT_EQ(display::ScreenScaleSetting(&warning), c.want) << label;
        EXPECT_EQ(!warning.empty(), c.warns) << label << ": " << warning;
    }
}

// Without a desktop, the back end keeps one in memory that answers as a window manager:
// each request at once, and each change told with the events a desktop would give.
TEST(Display, TheDesktopKeptInMemoryAnswersAsAWindowManager)
{
    auto b = display::CreateHeadless();
    b->SetUsableArea(RECT{0, 0, 1024, 600});
    // Empties the event queue into one string, so each expectation covers just the events since
    // the previous drain, in order.
    auto drain = [&] {
        std::string out;
        display::Event e;
        while (b->Poll(e))
            out += e.kind == display::EventKind::Resize
                       ? "size " + std::to_string(e.x) + "x" + std::to_string(e.y) + ";"
                   : e.kind == display::EventKind::State ? "state " + std::to_string(e.x) + ";"
                                                         : "other;";
        return out;
    };
    // The 800x600 window is as tall as the usable area, so its top moves from 50 to 0 while its
    // size and left edge stay.
    b->Place(RECT{50, 50, 850, 650});
    EXPECT_EQ(Show(b->Placement()), Show(RECT{50, 0, 850, 600}));
    EXPECT_EQ(drain(), "size 800x600;");
    b->Place(RECT{60, 0, 860, 600});  // moved only: no new size
    EXPECT_EQ(drain(), "");
    // The state event comes before the size event, and the new size is that of the whole usable
    // area.
    b->SetState(display::WindowState::Maximized);
    EXPECT_EQ(drain(), "state 2;size 1024x600;");
    b->Place(RECT{0, 0, 400, 300});  // kept for the restore
    EXPECT_EQ(drain(), "");
    b->SetState(display::WindowState::Minimized);
    EXPECT_EQ(drain(), "state 1;");
    // Raising a minimized window also restores it. It comes back Normal, not Maximized, at the
    // 400x300 placed while it was maximized.
    b->Raise();
    EXPECT_EQ(b->Raises(), 1);
    EXPECT_EQ(b->State(), display::WindowState::Normal);
    EXPECT_EQ(drain(), "state 0;size 400x300;");
    // Setting the state the window already has queues nothing.
    b->SetState(display::WindowState::Normal);
    EXPECT_EQ(drain(), "");
}

// With a display that does not answer, SDL would fall back on drivers that show
// nothing; those do not count as a screen.
TEST(Display, SdlDriversThatShowNothingAreRefused)
{
    Env driver("SDL_VIDEODRIVER");
    for (const char* name : {"offscreen", "dummy"}) {
        driver.Set(name);
        std::string error;
        // The refusal is a null result plus a message naming the driver, so the caller can tell
        // the user which setting caused it.
        EXPECT_EQ(display::CreateInteractive(640, 480, 1, &error), nullptr) << name;
        EXPECT_EQ(error, std::string("SDL_VIDEODRIVER=") + name + " is a driver that shows nothing") << name;
    }
}

TEST(Display, TheHeadlessScreenIsTheDefaultAndComesBack)
{
    // Holds just as long as no earlier test in the process left another display installed.
    EXPECT_STREQ(display::Current().Name(), "headless");
    EXPECT_FALSE(display::Current().Interactive());
    display::Event e;
    EXPECT_FALSE(display::Current().Poll(e));
    // Install hands back the display it replaced, which must still be usable while the new one is
    // current.
    auto previous = display::Install(display::CreateHeadless());
    ASSERT_TRUE(previous);
    EXPECT_STREQ(previous->Name(), "headless");
    // Installing null brings the headless default back, so Current never refers to a missing
    // display here.
    display::Install(nullptr);
    EXPECT_STREQ(display::Current().Name(), "headless");
}

}  // namespace
