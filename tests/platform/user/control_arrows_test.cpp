// The arrows of scroll-bar controls and of combo boxes' buttons point the way they move,
// read from the pixels drawn; a combo box with a scroll style has no scroll bar of its own.
#include "dialog_fixture.h"

#include "tests/support/png_fixture.h"

using namespace dlgtest;

namespace {

const char kScript[] = R"(
100 DIALOG 0, 0, 160, 110
STYLE WS_POPUP | WS_CAPTION | WS_VISIBLE
CAPTION "Arrows"
FONT 8, "MS Sans Serif"
BEGIN
    SCROLLBAR 11, 4, 4, 10, 90, SBS_VERT
    SCROLLBAR 12, 20, 84, 90, 10
    COMBOBOX 13, 20, 4, 80, 60, CBS_DROPDOWN | WS_VSCROLL
    COMBOBOX 14, 20, 24, 80, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_HSCROLL
    COMBOBOX 15, 20, 44, 80, 60, CBS_DROPDOWNLIST
END
)";

// Which way the triangle of ink (the button text colour) in a part of a window points: the
// tip is the short end of the triangle. '?' when there is no single triangle.
char Pointing(HWND hwnd, const RECT& part)
{
    const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
    // The button's frame is drawn in the same colour: the arrow lies inside it.
    RECT in{part.left + 2, part.top + 2, part.right - 2, part.bottom - 2};
    RECT box{in.right, in.bottom, in.left, in.top};
    for (int y = in.top; y < in.bottom; ++y)
        for (int x = in.left; x < in.right; ++x)
            if (TestDriver::PixelAt(hwnd, x, y) == ink) {
                box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1), box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    if (box.right <= box.left)
        return '?';
    auto row = [&](int y) {
        int n = 0;
        for (int x = box.left; x < box.right; ++x)
            n += TestDriver::PixelAt(hwnd, x, y) == ink;
        return n;
    };
    auto column = [&](int x) {
        int n = 0;
        for (int y = box.top; y < box.bottom; ++y)
            n += TestDriver::PixelAt(hwnd, x, y) == ink;
        return n;
    };
    int top = row(box.top), bottom = row(box.bottom - 1), left = column(box.left), right = column(box.right - 1);
    if (top < bottom && left == right)
        return 'U';
    if (top > bottom && left == right)
        return 'D';
    if (left < right && top == bottom)
        return 'L';
    if (left > right && top == bottom)
        return 'R';
    return '?';
}

class ArrowTest : public ScriptDialogTest {
protected:
    ArrowTest() : ScriptDialogTest(kScript, 100) {}
    static RECT Client(HWND h)
    {
        RECT c;
        GetClientRect(h, &c);
        return c;
    }
};

TEST_F(ArrowTest, ScrollBarAndComboButtonsPointTheWayTheyMove)
{
    HWND vert = GetDlgItem(dlg, 11), horz = GetDlgItem(dlg, 12);
    RECT v = Client(vert), h = Client(horz);
    const int side = GetSystemMetrics(SM_CXVSCROLL);
    struct Case {
        const char* name;
        HWND hwnd;
        RECT part;
        char want;
    } cases[] = {
        {"vertical bar's top button", vert, {0, 0, v.right, v.right}, 'U'},
        {"vertical bar's bottom button", vert, {0, v.bottom - v.right, v.right, v.bottom}, 'D'},
        {"horizontal bar's left button", horz, {0, 0, h.bottom, h.bottom}, 'L'},
        {"horizontal bar's right button", horz, {h.right - h.bottom, 0, h.right, h.bottom}, 'R'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pointing(c.hwnd, c.part), c.want) << c.name;
    for (int id : {13, 14, 15}) {
        HWND combo = GetDlgItem(dlg, id);
        RECT r = Client(combo);
        EXPECT_EQ(Pointing(combo, RECT{r.right - side, 0, r.right, r.bottom}), 'D') << "combo " << id;
        // The scroll styles are the list's: the box's button reaches its right edge.
        RECT w;
        GetWindowRect(combo, &w);
        EXPECT_EQ(r.right, w.right - w.left) << "combo " << id;
        EXPECT_EQ(r.bottom, w.bottom - w.top) << "combo " << id;
    }

    const std::string shot = TempDir() + "/arrows.png";
    ASSERT_TRUE(TestDriver::Screenshot(dlg, shot));
    if (const char* keep = std::getenv("ORV_SCREENSHOT_DIR"); keep && *keep)
        std::filesystem::copy_file(shot, std::string(keep) + "/arrows.png",
                                   std::filesystem::copy_options::overwrite_existing);
    orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) + "/tests/platform/user/fixtures/arrows.png");
}

}  // namespace
