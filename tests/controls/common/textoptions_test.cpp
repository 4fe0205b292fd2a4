// Control text options: captions cut at the first "|", items trimmed and kept when empty,
// strings, integers and colours read from items with their defaults.
#include "controls/common/textoptions.h"

#include "platform/user/winuser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds CTextOptions texts split at "|" and checks the items it keeps and how they are read by
// index. Items copies the list into a vector so that a case can compare count, order and content
// at once. The readers answer whether the item could be used, and fill in the caller's default
// when it could not.
std::vector<std::string> Items(const CTextOptions& o)
{
    std::vector<std::string> out;
    for (int i = 0; i < o.GetCount(); ++i)
        out.emplace_back(o.GetAt(i));
    return out;
}

}  // namespace

TEST(TextOptions, SplitsTheCaptionAndTrimsTheItems)
{
    struct Case {
        const char* text;
        BOOL split;
        const char* caption;
        std::vector<std::string> items;
    } cases[] = {
        {"Save", FALSE, "Save", {}},
        {"Save|DISK| r2 ", TRUE, "Save", {"DISK", "r2"}},
        {"A||B|", TRUE, "A", {"", "B", ""}},
        {"Only|", TRUE, "Only", {""}},
        {"|\tx\t", TRUE, "", {"x"}},
        {"", FALSE, "", {}},
    };
    for (const Case& c : cases) {
        CTextOptions o;
        // An item from before must vanish in every case, also for "Save", which has no bar and
        // expects an empty list.
        o.Add("left over");
        CString text = c.text;
        EXPECT_EQ(o.SplitText(text), c.split) << c.text;
        EXPECT_EQ(text, c.caption) << c.text;
        EXPECT_EQ(Items(o), c.items) << c.text;
    }
}

TEST(TextOptions, ReadsStringsAndIntegersWithDefaults)
{
    CTextOptions o;
    // Gives four items: 0 is "lb", 1 is "-42x", 2 is "7" and 3 is empty, so index 4 is the first
    // outside the list.
    o.Parse(" lb |  -42x| 7 |");
    CString s;
    EXPECT_TRUE(o.GetString(0, s, "none", TRUE));
    // The last argument asks for upper case, and the default is raised as well.
    EXPECT_EQ(s, "LB");
    EXPECT_FALSE(o.GetString(9, s, "none", TRUE));
    EXPECT_EQ(s, "NONE");
    EXPECT_FALSE(o.GetString(-1, s));
    EXPECT_EQ(s, "");
    int n = 0;
    EXPECT_TRUE(o.GetInt(1, n, 5));
    EXPECT_EQ(n, -42);
    // "lb" has no digits, yet the item exists: the answer is TRUE with 0, not the default 5.
    EXPECT_TRUE(o.GetInt(0, n, 5));
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(o.GetInt(4, n, 5));
    EXPECT_EQ(n, 5);
}

TEST(TextOptions, ReadsColourNamesSystemNamesAndHexadecimalTriples)
{
    // A "$" triple needs exactly six hexadecimal digits; four, eight or a stray G give the default
    // RGB(1, 2, 3).
    struct Case {
        const char* item;
        BOOL taken;
        COLORREF color;
    } cases[] = {
        {"$FF8000", TRUE, RGB(255, 128, 0)},
        {"$ff8000", TRUE, RGB(255, 128, 0)},
        {"$FF80", FALSE, RGB(1, 2, 3)},
        {"$FF80G0", FALSE, RGB(1, 2, 3)},
        {"$FF800000", FALSE, RGB(1, 2, 3)},
        {"olive", TRUE, RGB(128, 128, 0)},
        {"LTGRAY", TRUE, RGB(192, 192, 192)},
        {"btnface", TRUE, GetSysColor(COLOR_BTNFACE)},
        {"BtnHilight", TRUE, GetSysColor(COLOR_BTNHIGHLIGHT)},
        {"Pink", FALSE, RGB(1, 2, 3)},
        {"", FALSE, RGB(1, 2, 3)},
    };
    for (const Case& c : cases) {
        CTextOptions o;
        o.Parse(c.item);
        COLORREF color = 0;
        EXPECT_EQ(o.GetColor(0, color, RGB(1, 2, 3)), c.taken) << c.item;
        EXPECT_EQ(color, c.color) << c.item;
    }
    CTextOptions none;
    COLORREF color = 0;
    EXPECT_FALSE(none.GetColor(0, color, RGB(4, 5, 6)));
    EXPECT_EQ(color, RGB(4, 5, 6));
}
