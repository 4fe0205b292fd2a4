// The system colours change while a frame is open: the frame passes the news to its bars,
// the tool bar maps its strip to the new button colours, and the frame, its tool, dialog
// and status bars and an open dialog are drawn in the new colours, then in the old ones.
#include "platform/resources/rc.h"
#include "platform/winframework/afxbars.h"
#include "platform/winframework/afxmdi.h"
#include "platform/winframework/afxsyscolors.h"
#include "tests/platform/user/dialog_fixture.h"
#include "tests/support/png_fixture.h"
#include "tests/support/run_tool.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The colours a change sets, and the indices they go to.
constexpr int kChanged[] = {COLOR_BTNFACE, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT, COLOR_BTNTEXT, COLOR_WINDOWTEXT};
constexpr COLORREF kNew[] = {RGB(200, 180, 120), RGB(90, 60, 20), RGB(250, 240, 200), RGB(0, 0, 160), RGB(160, 0, 0)};

std::array<COLORREF, 5> Current()
{
    std::array<COLORREF, 5> c{};
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = ::GetSysColor(kChanged[i]);
    return c;
}

void SetColours(const COLORREF* colours) { ::SetSysColors(5, kChanged, colours); }

// A tool bar that shows its strip, so a test can read the images' colours.
class CStripToolBar : public CToolBar {
public:
    COLORREF StripPixel(int x, int y) const
    {
        HDC screen = ::GetDC(HWND());
        HDC mem = ::CreateCompatibleDC(screen);
        HGDIOBJ old = ::SelectObject(mem, m_hbmImageWell);
        COLORREF c = ::GetPixel(mem, x, y);
        ::SelectObject(mem, old);
        ::DeleteDC(mem);
        ::ReleaseDC(HWND(), screen);
        return c;
    }
};

// The strip: three 16 x 15 images on the light grey of the button face, each a square of
// its own colour with a white top-left edge and a black and dark grey bottom-right edge.
bool WriteStrip(const std::string& dir)
{
    std::string ppm = "P3\n48 15\n255\n";
    const std::array<int, 3> centres[3] = {{200, 0, 0}, {0, 160, 0}, {0, 0, 200}};
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 48; ++x) {
            int i = x / 16, cx = x % 16;
            std::array<int, 3> c{192, 192, 192};
            if (cx >= 2 && cx < 14 && y >= 2 && y < 13) {
                if (cx == 2 || y == 2)
                    c = {255, 255, 255};
                else if (cx == 13 || y == 12)
                    c = {0, 0, 0};
                else if (cx == 12 || y == 11)
                    c = {128, 128, 128};
                else
                    c = centres[i];
            }
            ppm += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
        }
    std::ofstream(dir + "/tools.ppm") << ppm;
    return RunTool({"ppmtobmp", "-windows"}, dir + "/tools.ppm", dir + "/tools.bmp") == 0;
}

constexpr UINT IDB_TOOLS = 30;
constexpr int IDD_OPEN = 100, IDD_FINDBAR = 101;

class SysColorFrameTest : public dlgtest::DialogTest {
protected:
    void SetUp() override
    {
        dlgtest::DialogTest::SetUp();
        ASSERT_TRUE(WriteStrip(TempDir())) << "ppmtobmp (netpbm) is needed";
        auto compiled = orv::res::CompileScriptText(R"(
#define IDOK 1
#define IDCANCEL 2
30 BITMAP "tools.bmp"
100 DIALOG 120, 70, 110, 56
STYLE WS_POPUP | WS_CAPTION | WS_VISIBLE
CAPTION "Open"
FONT 8, "MS Sans Serif"
BEGIN
    EDITTEXT 10, 6, 6, 98, 12
    DEFPUSHBUTTON "OK", IDOK, 6, 26, 46, 16
    PUSHBUTTON "Cancel", IDCANCEL, 58, 26, 46, 16
END
101 DIALOG 0, 0, 200, 18
STYLE WS_CHILD
FONT 8, "MS Sans Serif"
BEGIN
    LTEXT "Find:", 11, 4, 4, 24, 10
    PUSHBUTTON "Next", 12, 30, 2, 40, 14
END
)",
                                                    TempDir() + "/colours.rc");
        std::string path = TempDir() + "/colours.res";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(compiled.bundle.data()),
                   static_cast<std::streamsize>(compiled.bundle.size()));
        resources = LoadResourceBundleFile(path);
        ASSERT_TRUE(resources) << LastResourceLibraryError();
        AfxSetResourceHandle(resources);
        defaults = Current();
    }
    void TearDown() override
    {
        AfxSetResourceHandle(previous);
        FreeResourceLibrary(resources);
    }
    void ExpectScreen(HWND hwnd, const std::string& name)
    {
        std::string path = TempDir() + "/" + name + ".png";
        ASSERT_TRUE(TestDriver::Screenshot(hwnd, path));
        orvtest::ExpectPngMatchesFixture(
            path, std::string(ORV_SOURCE_DIR) + "/tests/platform/winframework/fixtures/" + name + ".png");
    }

    HINSTANCE previous = AfxGetResourceHandle();
    HINSTANCE resources;
    std::array<COLORREF, 5> defaults{};
};

TEST_F(SysColorFrameTest, TheFrameItsBarsTheStripAndAnOpenDialogTakeTheNewColoursAndGoBack)
{
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "Colours", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 360, 240}));
    auto* tools = new CStripToolBar;
    tools->m_bAutoDelete = TRUE;
    ASSERT_TRUE(tools->Create(frame));
    ASSERT_TRUE(tools->LoadBitmap(IDB_TOOLS));
    const UINT buttons[] = {101, ID_SEPARATOR, 102, 103};
    tools->SetButtons(buttons, 4);
    auto* find = new CDialogBar;
    find->m_bAutoDelete = TRUE;
    ASSERT_TRUE(find->Create(frame, IDD_FINDBAR, WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_TOOLBAR + 1));
    auto* status = new CStatusBar;
    status->m_bAutoDelete = TRUE;
    ASSERT_TRUE(status->Create(frame));
    const UINT panes[] = {ID_SEPARATOR};
    ASSERT_TRUE(status->SetIndicators(panes, 1));
    frame->RecalcLayout();
    HWND dlg = Open(resources, IDD_OPEN);
    ::SetDlgItemText(dlg, 10, "Notes");
    driver.RunUntilIdle();
    tools->SetButtonStyle(3, TBBS_DISABLED);  // the disabled look follows the shadow colour too
    driver.RunUntilIdle();

    // The strip's greys, black and white are the button colours: first the default ones.
    auto stripLook = [&] {
        return std::array<COLORREF, 4>{tools->StripPixel(0, 0), tools->StripPixel(21, 12), tools->StripPixel(28, 5),
                                       tools->StripPixel(21, 2)};
    };
    auto buttonColours = [] {
        return std::array<COLORREF, 4>{::GetSysColor(COLOR_BTNFACE), ::GetSysColor(COLOR_BTNTEXT),
                                       ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT)};
    };
    EXPECT_EQ(stripLook(), buttonColours());
    ExpectScreen(frame->m_hWnd, "syscolor_default");

    SetColours(kNew);
    driver.RunUntilIdle();
    EXPECT_EQ(stripLook(), (std::array<COLORREF, 4>{kNew[0], kNew[3], kNew[1], kNew[2]}));
    // The shared set the bars draw with follows as well.
    const AFX_SYSCOLORS& shared = AfxGetSysColors();
    EXPECT_EQ(shared.clrBtnFace, kNew[0]);
    LOGPEN pen{};
    ASSERT_EQ(::GetObject(shared.hpenBtnShadow, sizeof pen, &pen), static_cast<int>(sizeof pen));
    EXPECT_EQ(pen.lopnColor, kNew[1]);
    ExpectScreen(frame->m_hWnd, "syscolor_changed");

    SetColours(defaults.data());
    driver.RunUntilIdle();
    EXPECT_EQ(stripLook(), buttonColours());
    ExpectScreen(frame->m_hWnd, "syscolor_default");

    // A strip the program made itself is its own: it is shown as it is after a change.
    HDC screen = ::GetDC(HWND());
    HBITMAP own = ::CreateCompatibleBitmap(screen, 48, 15);
    ::ReleaseDC(HWND(), screen);
    HDC mem = ::CreateCompatibleDC(HDC());
    HGDIOBJ old = ::SelectObject(mem, own);
    RECT all{0, 0, 48, 15};
    ::FillRect(mem, &all, ::GetSysColorBrush(COLOR_BTNFACE));
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    tools->SetBitmap(own);
    SetColours(kNew);
    driver.RunUntilIdle();
    EXPECT_EQ(tools->StripPixel(0, 0), defaults[0]);
    SetColours(defaults.data());
    frame->DestroyWindow();
}

// Bars that count what they hear of the colour change.
class CCountingToolBar : public CToolBar {
public:
    int heard = 0;

protected:
    void OnSysColorChange()
    {
        ++heard;
        CToolBar::OnSysColorChange();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCountingToolBar, CToolBar)
ON_WM_SYSCOLORCHANGE()
END_MESSAGE_MAP()

class CCountingStatusBar : public CStatusBar {
public:
    int heard = 0;

protected:
    void OnSysColorChange()
    {
        ++heard;
        CStatusBar::OnSysColorChange();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCountingStatusBar, CStatusBar)
ON_WM_SYSCOLORCHANGE()
END_MESSAGE_MAP()

// A program's main frame maps the message itself: the framework's handling comes first,
// then its own, which writes down what the bars had heard by then.
class CColourMainFrame : public CMDIFrameWnd {
public:
    std::vector<std::array<int, 3>> heardWhen;
    std::array<const int*, 3> counts{};

protected:
    void OnSysColorChange()
    {
        CMDIFrameWnd::OnSysColorChange();
        heardWhen.push_back({*counts[0], *counts[1], *counts[2]});
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CColourMainFrame, CMDIFrameWnd)
ON_WM_SYSCOLORCHANGE()
END_MESSAGE_MAP()

TEST_F(SysColorFrameTest, EveryBarHearsOfTheChangeOnceAlsoHiddenOrInADocumentFrame)
{
    auto* frame = new CColourMainFrame;
    ASSERT_TRUE(frame->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 500, 360}));
    CCountingToolBar tools;
    ASSERT_TRUE(tools.Create(frame));
    CCountingStatusBar status;
    ASSERT_TRUE(status.Create(frame, WS_CHILD | CBRS_BOTTOM));  // hidden
    auto* child = new CMDIChildWnd;
    ASSERT_TRUE(
        child->Create(nullptr, "Document", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, RECT{10, 10, 300, 200}, frame));
    CCountingToolBar childTools;
    ASSERT_TRUE(childTools.Create(child));
    frame->counts = {&tools.heard, &status.heard, &childTools.heard};
    frame->RecalcLayout();
    driver.RunUntilIdle();

    SetColours(kNew);
    EXPECT_EQ(tools.heard, 1);
    EXPECT_EQ(status.heard, 1);
    EXPECT_EQ(childTools.heard, 1);
    // The program's handler ran once, after the framework had told every bar.
    EXPECT_EQ(frame->heardWhen, (std::vector<std::array<int, 3>>{{1, 1, 1}}));

    SetColours(defaults.data());
    EXPECT_EQ(tools.heard, 2);
    EXPECT_EQ(childTools.heard, 2);
    childTools.DestroyWindow();
    tools.DestroyWindow();
    status.DestroyWindow();
    frame->DestroyWindow();
}

}  // namespace
