// The main window's bars in the program itself: the five tool bars, the gadgets and the status
// pane follow the project windows and take their places around them; the View menu shows and
// hides each, and the setting outlives the program; bubble help comes under the pointer after
// its delay with the prompt in the status bar; the buttons and boxes follow their commands'
// handlers at idle; the zoom gadget shows the view's zoom; the status row's position and size
// follow an object while it is dragged and resized. And the frame's answer when the outside
// cartoon maker ends.
#include "tests/app/support/program_fixture.h"
#include "view/core/orvview.h"
#include "view/editing/editcommands.h"
#include "view/selection/selection.h"

#include "app/core/appprofile.h"
#include "controls/bars/bubble.h"
#include "controls/bars/toolbarex.h"
#include "controls/dialogs/cartoonreturn.h"
#include "tests/support/png_fixture.h"

#include <string>
#include <vector>

namespace {

class MainBarsTest : public ::testing::Test, public ProgramFixture {
protected:
    void Menu(char popup, char item)
    {
        driver.KeyWith(VK_MENU, static_cast<UINT>(popup));
        driver.Then([this, item] { driver.Key(static_cast<UINT>(item)); });
        Idle();
    }
    // The bar's place in the frame's client area; empty when hidden.
    RECT Place(CWnd& bar) const
    {
        if (!bar.m_hWnd || !::IsWindowVisible(bar.m_hWnd))
            return RECT{0, 0, 0, 0};
        RECT r{};
        bar.GetWindowRect(&r);
        POINT lt{r.left, r.top}, rb{r.right, r.bottom};
        ::ScreenToClient(Frame()->GetSafeHwnd(), &lt);
        ::ScreenToClient(Frame()->GetSafeHwnd(), &rb);
        return RECT{lt.x, lt.y, rb.x, rb.y};
    }
    std::vector<CControlBar*> Bars() const
    {
        std::vector<CControlBar*> bars;
        for (int i = 0; i < CMainFrame::kBars; ++i)
            bars.push_back(Frame()->GetBar(static_cast<CMainFrame::Bar>(i)));
        return bars;
    }
    static RECT ButtonRect(CMainToolBar& bar, UINT id)
    {
        RECT r{};
        bar.GetItemRect(bar.ButtonIndexOf(id), &r);
        return r;
    }
    void MoveTo(HWND hwnd, int x, int y)
    {
        driver.MoveMouse(TestDriver::At(hwnd, x, y));
        driver.RunUntilIdle();
    }
    static bool BubbleShows() { return GetBubble().m_hWnd && ::IsWindowVisible(GetBubble().m_hWnd); }
    static std::string BubbleText()
    {
        CString text;
        GetBubble().GetWindowText(text);
        return static_cast<LPCSTR>(text);
    }
    std::string StatusText() { return static_cast<LPCSTR>(Frame()->GetStatusPane().GetPaneText(0)); }
    UINT State(CMainToolBar& bar, UINT id) const { return bar.GetButtonState(id); }
    // The status row's pane of the command, as it shows now.
    std::string Pane(UINT id)
    {
        CStatusPane& pane = Frame()->GetStatusPane();
        const int index = pane.CommandToIndex(id);
        return index < 0 ? "<no pane>" : static_cast<LPCSTR>(pane.GetPaneText(index));
    }
};

TEST_F(MainBarsTest, TheBarsFollowTheProjectWindowsAndStandAroundThem)
{
    ASSERT_TRUE(Start());
    for (CControlBar* bar : Bars()) {
        ASSERT_TRUE(bar && bar->m_hWnd);
        EXPECT_FALSE(::IsWindowVisible(bar->m_hWnd)) << "no project, no bars";
    }
    NewProject(PROJECT_CARD);
    ASSERT_TRUE(ActiveProject());
    for (CControlBar* bar : Bars())
        EXPECT_TRUE(::IsWindowVisible(bar->m_hWnd));
    CMainFrame& f = *Frame();
    RECT client{};
    f.GetClientRect(&client);
    const RECT global = Place(f.GetGlobalBar()), text = Place(f.GetTextBar()), add = Place(f.GetAddBar()),
               modify = Place(f.GetModifyBar()), place = Place(f.GetPlaceBar()), status = Place(f.GetStatusPane()),
               zoom = Place(f.GetZoomGadget());
    // Global then Text across the top, Add then Modify down the left, Place down the right,
    // and between the side bars the bottom row: the page gadget (a card's faces), the zoom
    // gadget, then the status pane.
    EXPECT_EQ(global.top, 0);
    EXPECT_EQ(global.right - global.left, client.right);
    EXPECT_EQ(text.top, global.bottom);
    EXPECT_EQ(add.left, 0);
    EXPECT_EQ(add.top, text.bottom);
    EXPECT_EQ(modify.left, add.right);
    EXPECT_EQ(place.right, client.right);
    EXPECT_EQ(place.top, text.bottom);
    EXPECT_EQ(status.bottom, client.bottom);
    EXPECT_EQ(status.right, place.left);
    EXPECT_EQ(place.bottom, client.bottom);
    EXPECT_EQ(Place(f.GetPageGadget()).left, modify.right);
    EXPECT_EQ(zoom.left, Place(f.GetPageGadget()).right);
    EXPECT_EQ(zoom.bottom, client.bottom);
    EXPECT_LE(zoom.right, status.left + 1);
    // The project window fills what is left between them.
    RECT mdi{};
    ::GetWindowRect(f.m_hWndMDIClient, &mdi);
    POINT lt{mdi.left, mdi.top};
    ::ScreenToClient(f.GetSafeHwnd(), &lt);
    EXPECT_EQ(lt.x, modify.right);
    EXPECT_EQ(lt.y, text.bottom);

    // The zoom gadget shows the zoom the view draws at, and the whole page can be zoomed
    // into; a card's page gadget names the face shown, the front first.
    auto* view = dynamic_cast<COrvView*>(f.MDIGetActive()->GetActiveView());
    ASSERT_TRUE(view);
    EXPECT_EQ(Text(::GetDlgItem(f.GetZoomGadget().m_hWnd, ID_GADGET_LABEL)),
              std::to_string(static_cast<int>(view->GetZoomFactor() * 100.0)) + "%");
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(f.GetZoomGadget().m_hWnd, ID_GADGET_RIGHT)));
    EXPECT_GT(Place(f.GetPageGadget()).right - Place(f.GetPageGadget()).left, 0);
    EXPECT_FALSE(::IsWindowEnabled(f.GetPageGadget().m_left.m_hWnd));

    // Closing the project takes the bars away again.
    {
        ScriptedMessageBoxes boxes({IDNO});
        Menu('F', 'C');
    }
    ASSERT_FALSE(ActiveProject());
    for (CControlBar* bar : Bars())
        EXPECT_FALSE(::IsWindowVisible(bar->m_hWnd));
}

TEST_F(MainBarsTest, TheViewMenuShowsAndHidesEachBarAndTheProgramRemembers)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_POSTER);
    CMainFrame& f = *Frame();
    const int globalHeight = Place(f.GetGlobalBar()).bottom;
    ASSERT_GT(globalHeight, 0);
    Menu('V', 'G');
    EXPECT_FALSE(::IsWindowVisible(f.GetGlobalBar().m_hWnd));
    EXPECT_EQ(Place(f.GetTextBar()).top, 0) << "the Text bar moves up";
    EXPECT_EQ(GetAppProfile().GetIniInt("Bars", "ShowGlobal", 1), 0);
    // The View menu, wherever the menus before it leave it.
    HMENU bar = ::GetMenu(f.GetSafeHwnd()), view{};
    for (int i = 0; i < ::GetMenuItemCount(bar) && !view; ++i) {
        char name[32] = {};
        ::GetMenuString(bar, i, name, sizeof name, MF_BYPOSITION);
        if (std::string(name) == "&View")
            view = ::GetSubMenu(bar, i);
    }
    ASSERT_TRUE(view);
    Idle();
    // The menu's checks as it opens.
    f.SendMessage(WM_INITMENUPOPUP, static_cast<WPARAM>(view.value), 1);
    EXPECT_EQ(::GetMenuState(view, ID_GLOBAL_BAR, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_NE(::GetMenuState(view, ID_PLACE_BAR, MF_BYCOMMAND) & MF_CHECKED, 0u);
    Menu('V', 'L');
    EXPECT_FALSE(::IsWindowVisible(f.GetPlaceBar().m_hWnd));

    // Started again, the two stay hidden with a project and the others show.
    Stop();
    ASSERT_TRUE(Start());
    NewProject(PROJECT_POSTER);
    EXPECT_FALSE(::IsWindowVisible(Frame()->GetGlobalBar().m_hWnd));
    EXPECT_FALSE(::IsWindowVisible(Frame()->GetPlaceBar().m_hWnd));
    EXPECT_TRUE(::IsWindowVisible(Frame()->GetTextBar().m_hWnd));
    EXPECT_TRUE(::IsWindowVisible(Frame()->GetAddBar().m_hWnd));
    Menu('V', 'G');
    EXPECT_TRUE(::IsWindowVisible(Frame()->GetGlobalBar().m_hWnd));
    EXPECT_EQ(GetAppProfile().GetIniInt("Bars", "ShowGlobal", 0), 1);
}

TEST_F(MainBarsTest, BubbleHelpComesAfterItsDelayWithThePromptAndGoesWhenThePointerLeaves)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_POSTER);
    CGlobalToolBar& global = Frame()->GetGlobalBar();
    const RECT save = ButtonRect(global, ID_FILE_SAVE);
    MoveTo(global.m_hWnd, (save.left + save.right) / 2 - 1, (save.top + save.bottom) / 2);
    MoveTo(global.m_hWnd, (save.left + save.right) / 2, (save.top + save.bottom) / 2);
    EXPECT_FALSE(BubbleShows());
    driver.Advance(CBubble::kDelayMs - 1);
    driver.RunUntilIdle();
    EXPECT_FALSE(BubbleShows()) << "not before its delay";
    driver.Advance(1);
    driver.RunUntilIdle();
    ASSERT_TRUE(BubbleShows());
    EXPECT_EQ(BubbleText(), "Save");
    EXPECT_EQ(StatusText(), "Saves the project");
    const std::string shot = dir.Picture("program_bubble.png");
    ASSERT_TRUE(TestDriver::Screenshot(Frame()->GetSafeHwnd(), shot));
    orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/bubble.png");

    // Into the project window: the tip goes, the bars let the mouse go, the idle prompt is back.
    CMDIChildWnd* child = Frame()->MDIGetActive();
    ASSERT_TRUE(child);
    MoveTo(child->GetSafeHwnd(), 200, 200);
    Idle();
    EXPECT_FALSE(BubbleShows());
    EXPECT_FALSE(CToolBarEx::IsTracking());
    EXPECT_EQ(StatusText(), "Ready");
}

TEST_F(MainBarsTest, ButtonsAndBoxesFollowTheirHandlersAtIdle)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_POSTER);
    CMainFrame& f = *Frame();
    // The project saves and prints; nothing is selected or edited, so there is nothing to cut,
    // no text to set in bold and no face or size to choose.
    EXPECT_EQ(State(f.GetGlobalBar(), ID_FILE_SAVE) & TBBS_DISABLED, 0u);
    EXPECT_EQ(State(f.GetGlobalBar(), ID_FILE_PRINT) & TBBS_DISABLED, 0u);
    EXPECT_NE(State(f.GetGlobalBar(), ID_EDIT_CUT) & TBBS_DISABLED, 0u);
    EXPECT_NE(State(f.GetTextBar(), 32871) & TBBS_DISABLED, 0u);
    EXPECT_FALSE(::IsWindowEnabled(f.GetTextBar().m_faceBox.m_hWnd));
    EXPECT_FALSE(::IsWindowEnabled(f.GetTextBar().m_sizeBox.m_hWnd));
    // A press on a disabled button does nothing; one on Save opens the save dialog.
    int dialogs = 0;
    ScriptModalDialogs({[this, &dialogs](HWND) {
        ++dialogs;
        driver.Key(VK_ESCAPE);
    }});
    const auto press = [&](UINT id) {
        const RECT r = ButtonRect(f.GetGlobalBar(), id);
        driver.Click(TestDriver::At(f.GetGlobalBar().m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
        Idle();
    };
    press(ID_EDIT_CUT);
    EXPECT_EQ(dialogs, 0);
    press(ID_FILE_SAVE);
    EXPECT_EQ(dialogs, 1);
    SetModalDialogHook(nullptr);
}

// A project of two pages (the second added as the page commands will add it): the page
// gadget takes its place in the bottom row and its arrows, enabled as the document can go,
// turn the pages.
TEST_F(MainBarsTest, ThePageGadgetsArrowsTurnThePagesOfAProjectOfSeveral)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_POSTER);
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->AddPage(), ERRORCODE_None);
    Frame()->RecalcLayout();
    Idle();
    CPageGadget& gadget = Frame()->GetPageGadget();
    const RECT place = Place(gadget);
    EXPECT_GT(place.right - place.left, 0);
    EXPECT_EQ(place.left, Place(Frame()->GetModifyBar()).right);
    EXPECT_EQ(Place(Frame()->GetZoomGadget()).left, place.right);
    EXPECT_EQ(Text(gadget.m_label.m_hWnd), "Page 1 of 2");
    EXPECT_FALSE(::IsWindowEnabled(gadget.m_left.m_hWnd));
    ASSERT_TRUE(::IsWindowEnabled(gadget.m_right.m_hWnd));
    RECT r{};
    gadget.m_right.GetClientRect(&r);
    driver.Click(TestDriver::At(gadget.m_right.m_hWnd, r.right / 2, r.bottom / 2));
    Idle();
    EXPECT_EQ(doc->GetCurrentPageIndex(), 1);
    EXPECT_EQ(Text(gadget.m_label.m_hWnd), "Page 2 of 2");
    EXPECT_TRUE(::IsWindowEnabled(gadget.m_left.m_hWnd));
    EXPECT_FALSE(::IsWindowEnabled(gadget.m_right.m_hWnd));
    const std::string shot = dir.Picture("program_page_gadget.png");
    ASSERT_TRUE(TestDriver::Screenshot(Frame()->GetSafeHwnd(), shot));
    orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/page_gadget.png");
}

TEST_F(MainBarsTest, TheCartoonMakersEndLetsTheWaitingFrameGoAndBringsItUp)
{
    ASSERT_TRUE(Start());
    CMainFrame& f = *Frame();
    // The bridge that ran the cartoon maker holds the frame disabled while it waits.
    f.BeginModalStayDisabled(TRUE);
    GetCartoonMakerWait() = CCartoonMakerWait{FALSE, TRUE};
    HWND other = ::CreateWindow("STATIC", "Cartoons", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, HWND(), HMENU(),
                                HINSTANCE(), nullptr);
    Idle();
    ASSERT_FALSE(::IsWindowEnabled(f.GetSafeHwnd()));
    ASSERT_NE(::GetTopWindow(HWND()), f.GetSafeHwnd());

    f.PostMessage(::RegisterWindowMessage("Drawlark2OrTermination"), 0, 0);
    Idle();
    EXPECT_TRUE(GetCartoonMakerWait().m_ended);
    EXPECT_FALSE(GetCartoonMakerWait().m_holdsMainWindow);
    EXPECT_TRUE(::IsWindowEnabled(f.GetSafeHwnd()));
    EXPECT_FALSE(::GetProp(f.GetSafeHwnd(), CMainFrame::kStayDisabledProperty));
    EXPECT_EQ(::GetTopWindow(HWND()), f.GetSafeHwnd());
    ::DestroyWindow(other);
    GetCartoonMakerWait() = CCartoonMakerWait{};
}

TEST_F(MainBarsTest, ThePositionAndSizeFollowAnObjectWhileItIsDragged)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_POSTER);
    COrvView* view = ActiveView();
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(view && doc);
    const HWND window = view->GetSafeHwnd();
    DrawRectangle(view, {200, 150}, {300, 230});
    CPageObject* shape = GetFirstSelected(doc);
    ASSERT_TRUE(shape) << "the new rectangle is selected";
    // What the panes must show for the selection as it now stands.
    auto expected = [&](UINT pane) {
        CString text;
        GetIndicatorText(view, pane, text);
        return std::string(text);
    };
    auto device = [&] {
        RECT r = shape->GetBounds();
        view->GetRenderContext().MapRectToDevice(r, TRUE);
        return r;
    };
    const std::string startPosition = Pane(editpane::kPosition), startSize = Pane(editpane::kSize);
    EXPECT_EQ(startPosition, expected(editpane::kPosition));
    EXPECT_NE(startPosition, " ") << "a selected object shows where it is";

    // A move in three steps, the panes read at idle between them, the button still held.
    RECT r = device();
    POINT grip{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    driver.Press(TestDriver::At(window, grip.x, grip.y));
    Idle();
    std::vector<std::string> positions;
    for (int step = 1; step <= 3; ++step) {
        driver.MoveMouse(TestDriver::At(window, grip.x + 20 * step, grip.y + 10 * step));
        Idle();
        SCOPED_TRACE(step);
        positions.push_back(Pane(editpane::kPosition));
        EXPECT_EQ(positions.back(), expected(editpane::kPosition)) << "the pane follows the object";
        EXPECT_EQ(Pane(editpane::kSize), startSize) << "a move keeps the size";
    }
    driver.Release(TestDriver::At(window, grip.x + 60, grip.y + 30));
    Idle();
    EXPECT_NE(positions[0], startPosition);
    EXPECT_NE(positions[1], positions[0]);
    EXPECT_NE(positions[2], positions[1]);
    EXPECT_EQ(Pane(editpane::kPosition), positions[2]) << "the dropped object stays where the last step showed";

    // The bottom right handle dragged out in two steps: the size follows, the position stays.
    r = device();
    const std::string dropped = Pane(editpane::kPosition);
    driver.Press(TestDriver::At(window, r.right - 1, r.bottom - 1));
    Idle();
    std::vector<std::string> sizes;
    for (int step = 1; step <= 2; ++step) {
        driver.MoveMouse(TestDriver::At(window, r.right - 1 + 15 * step, r.bottom - 1 + 15 * step));
        Idle();
        SCOPED_TRACE(step);
        sizes.push_back(Pane(editpane::kSize));
        EXPECT_EQ(sizes.back(), expected(editpane::kSize));
        EXPECT_EQ(Pane(editpane::kPosition), dropped);
    }
    const std::string shot = dir.Picture("status_while_resized.png");
    ASSERT_TRUE(TestDriver::Screenshot(Frame()->GetSafeHwnd(), shot));
    orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/status_while_resized.png");
    driver.Release(TestDriver::At(window, r.right - 1 + 30, r.bottom - 1 + 30));
    Idle();
    EXPECT_NE(sizes[0], startSize);
    EXPECT_NE(sizes[1], sizes[0]);
}

}  // namespace
