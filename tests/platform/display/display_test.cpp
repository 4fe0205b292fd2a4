#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
    };
    for (const Case& c : cases) {
        x.Set(c.display);
        w.Set(c.wayland);
        choice.Set(c.orv);
        EXPECT_EQ(display::DesktopAvailable(), c.desktop)
            << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " " << (c.orv ? c.orv : "-");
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
