#include "platform/display/display.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

class Env {
public:
    explicit Env(const char* name) : m_name(name)
    {
        if (const char* v = std::getenv(name))
            m_saved = v;
    }
    ~Env()
    {
        if (m_saved)
            setenv(m_name, m_saved->c_str(), 1);
        else
            unsetenv(m_name);
    }
    void Set(const char* value)
    {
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
    std::filesystem::create_directories(root + "/orv");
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
        std::filesystem::remove(root + "/orv/screen.ini");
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

// With a display that does not answer, SDL would fall back on drivers that show
// nothing; those do not count as a screen.
TEST(Display, SdlDriversThatShowNothingAreRefused)
{
    Env driver("SDL_VIDEODRIVER");
    for (const char* name : {"offscreen", "dummy"}) {
        driver.Set(name);
        std::string error;
        EXPECT_EQ(display::CreateInteractive(64, 48, &error), nullptr) << name;
        EXPECT_NE(error.find("no display could be opened"), std::string::npos) << name << ": " << error;
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
}

TEST(Display, TheHeadlessScreenIsTheDefaultAndComesBack)
{
    EXPECT_STREQ(display::Current().Name(), "headless");
    EXPECT_FALSE(display::Current().Interactive());
    display::Event e;
    EXPECT_FALSE(display::Current().Poll(e));
    auto previous = display::Install(display::CreateHeadless());
    ASSERT_TRUE(previous);
    EXPECT_STREQ(previous->Name(), "headless");
    display::Install(nullptr);
    EXPECT_STREQ(display::Current().Name(), "headless");
}

}  // namespace
