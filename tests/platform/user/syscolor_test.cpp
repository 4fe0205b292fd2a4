// Changing the system colours while windows are open: the scheme and its brushes answer
// the new colours, every top-level window hears of it once, and the screen is drawn again.
#include "platform/user/testdriver.h"
#include "tests/platform/user/dialog_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

namespace {

std::map<uint16_t, int> g_heard;  // WM_SYSCOLORCHANGE by window handle

LRESULT CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_SYSCOLORCHANGE)
        ++g_heard[hwnd.value];
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

std::array<COLORREF, 21> Scheme()
{
    std::array<COLORREF, 21> s{};
    for (int i = 0; i < 21; ++i)
        s[static_cast<size_t>(i)] = GetSysColor(i);
    return s;
}

constexpr COLORREF kFace = RGB(200, 180, 120), kShadow = RGB(90, 60, 20), kHighlight = RGB(250, 240, 200);

class SysColorTest : public dlgtest::DialogTest {
protected:
    void SetUp() override
    {
        dlgtest::DialogTest::SetUp();
        g_heard.clear();
        WNDCLASS wc;
        wc.lpfnWndProc = CountingProc;
        wc.hbrBackground = HBRUSH(static_cast<uint16_t>(COLOR_BTNFACE + 1));
        wc.lpszClassName = "FaceCounter";
        RegisterClass(&wc);
    }
    void TearDown() override
    {
        for (HWND t = GetTopWindow(HWND()); t; t = GetTopWindow(HWND()))
            DestroyWindow(t);
        UnregisterClass("FaceCounter", HINSTANCE());
    }
    static HWND Make(DWORD style, HWND parent = HWND(), int x = 10, int y = 10)
    {
        return CreateWindow("FaceCounter", "", style, x, y, 120, 80, parent, HMENU(), HINSTANCE(), nullptr);
    }
    static void Change(COLORREF face, COLORREF shadow, COLORREF highlight)
    {
        const int which[] = {COLOR_BTNFACE, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT};
        const COLORREF to[] = {face, shadow, highlight};
        SetSysColors(3, which, to);
    }
};

TEST_F(SysColorTest, TheSchemeAndItsBrushesAnswerTheNewColoursAndBadIndicesAreSkipped)
{
    std::array<COLORREF, 21> before = Scheme();
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    // Indices outside the scheme sit between good ones; the good ones still apply.
    const int which[] = {-1, COLOR_BTNFACE, 21, COLOR_WINDOWTEXT, 300};
    const COLORREF to[] = {RGB(1, 1, 1), kFace, RGB(2, 2, 2), RGB(10, 20, 30), RGB(3, 3, 3)};
    SetSysColors(5, which, to);
    std::array<COLORREF, 21> expected = before;
    expected[COLOR_BTNFACE] = kFace;
    expected[COLOR_WINDOWTEXT] = RGB(10, 20, 30);
    EXPECT_EQ(Scheme(), expected);
    EXPECT_EQ(GetSysColor(-1), 0u);
    EXPECT_EQ(GetSysColor(21), 0u);

    // The brush keeps its handle and takes the colour; nobody can delete it.
    EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), face);
    LOGBRUSH lb{};
    ASSERT_EQ(GetObject(face, sizeof lb, &lb), static_cast<int>(sizeof lb));
    EXPECT_EQ(lb.lbColor, kFace);
    EXPECT_FALSE(DeleteObject(face));
    EXPECT_EQ(GetObject(face, sizeof lb, &lb), static_cast<int>(sizeof lb));

    // Nothing to change: no message either.
    HWND top = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SetSysColors(0, which, to);
    SetSysColors(2, nullptr, to);
    SetSysColors(2, which, nullptr);
    EXPECT_EQ(g_heard[top.value], 0);
    EXPECT_EQ(Scheme(), expected);
}

TEST_F(SysColorTest, EveryTopLevelWindowHearsItOnceAndTheScreenIsDrawnAgainInTheNewColours)
{
    HWND shown = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND hidden = Make(WS_OVERLAPPEDWINDOW, HWND(), 200, 10);
    HWND child = Make(WS_CHILD | WS_VISIBLE, shown, 5, 5);
    HWND dlg = Open(Load(R"(
100 DIALOG 150, 80, 120, 50
STYLE WS_POPUP | WS_CAPTION | WS_VISIBLE
CAPTION "Colours"
FONT 8, "MS Sans Serif"
BEGIN
    PUSHBUTTON "B", 10, 10, 10, 100, 20
END
)"),
                    100);
    HWND button = GetDlgItem(dlg, 10);
    RECT b;
    GetClientRect(button, &b);
    // The focused button has the default's double frame: face, highlight and shadow inside it.
    auto buttonLook = [&] {
        return std::array<COLORREF, 3>{TestDriver::PixelAt(button, 4, b.bottom / 2),
                                       TestDriver::PixelAt(button, 2, b.bottom / 2),
                                       TestDriver::PixelAt(button, b.right - 3, b.bottom / 2)};
    };
    const COLORREF oldFace = GetSysColor(COLOR_BTNFACE), oldShadow = GetSysColor(COLOR_BTNSHADOW),
                   oldHighlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    const std::array<COLORREF, 3> oldLook{oldFace, oldHighlight, oldShadow};
    ASSERT_EQ(buttonLook(), oldLook);

    Change(kFace, kShadow, kHighlight);
    EXPECT_EQ(g_heard[shown.value], 1);
    EXPECT_EQ(g_heard[hidden.value], 1);
    EXPECT_EQ(g_heard[child.value], 0);  // children are their top-level window's to tell
    driver.RunUntilIdle();
    // The class's face brush, the dialog's background and its button, all in the new colours.
    EXPECT_EQ(TestDriver::PixelAt(shown, 50, 30), kFace);
    EXPECT_EQ(TestDriver::PixelAt(child, 2, 2), kFace);
    EXPECT_EQ(TestDriver::PixelAt(dlg, 2, 2), kFace);
    EXPECT_EQ(buttonLook(), (std::array<COLORREF, 3>{kFace, kHighlight, kShadow}));

    // And back.
    Change(oldFace, oldShadow, oldHighlight);
    EXPECT_EQ(g_heard[shown.value], 2);
    driver.RunUntilIdle();
    EXPECT_EQ(TestDriver::PixelAt(shown, 50, 30), oldFace);
    EXPECT_EQ(buttonLook(), oldLook);
}

}  // namespace
