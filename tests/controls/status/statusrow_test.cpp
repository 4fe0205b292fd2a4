// The main window's bottom row in a frame of the test's own: the separator, page and zoom
// gadgets and the status pane laid out along it, the gadgets asking a view of the test's own
// (which has pages, a zoom and an object to drag), and the panes showing what the view's
// update handlers give them.
#include "controls/status/statusgadgets.h"
#include "controls/status/statuspane.h"
#include "controls/bars/mdiframeex.h"
#include "app/core/resourcestring.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"
#include "tests/support/png_fixture.h"
#include "view/gadgets/gadgetsource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A project window's view: three pages, a zoom from 25 to 400 per cent, and one object the
// mouse can drag, whose place and size (in hundredths of an inch, a pixel each) go to the
// status panes while it is dragged.
class CGadgetView : public CWnd, public CGadgetSource {
public:
    // The page counts from zero and is shown one higher, so 0 reads "Page 1 of 3"; its valid range
    // is 0 to pages - 1. The zoom is a percentage.
    int page = 0, pages = 3, zoom = 100;
    // In client pixels, with the right and bottom edges outside: 140 - 40 by 90 - 30 makes it 100
    // x 60, which the size pane shows as 1.00 x 0.60 in.
    RECT object{40, 30, 140, 90};
    bool dragging = false;
    // Where inside the object the mouse took hold, measured from its top left corner, so that the
    // object does not jump under the pointer at the first move.
    POINT grab{0, 0};
    std::vector<UINT> labelPresses;
    // Cleared by a test to make HasGadget deny the zoom gadget while the page gadget goes on being
    // served.
    bool servesZoom = true;

    // The view frees itself with its window, so it has to come from new, and nobody may delete it
    // or use a pointer to it once the window is gone.
    void PostNcDestroy() override { delete this; }

    BOOL HasGadget(UINT gadget) override { return gadget == ID_PAGE_GADGET || (gadget == ID_ZOOM_GADGET && servesZoom); }
    // An arrow is enabled only while a step that way would change something: with three pages,
    // right is off at page 2 and left at page 0. A button that is neither label nor left counts as
    // right.
    BOOL IsGadgetButtonEnabled(UINT gadget, UINT button) override
    {
        if (button == ID_GADGET_LABEL)
            return TRUE;
        if (gadget == ID_PAGE_GADGET)
            return button == ID_GADGET_LEFT ? page > 0 : page < pages - 1;
        return button == ID_GADGET_LEFT ? zoom > 25 : zoom < 400;
    }
    // A label press is only written down and leaves the page and zoom alone. An arrow moves the
    // page by one, or halves or doubles the zoom, and the result is clamped to the same limits
    // that IsGadgetButtonEnabled tests. From 100 the zoom goes down to 50 and 25, and up to 200
    // and 400.
    void OnGadgetButton(UINT gadget, UINT button) override
    {
        if (button == ID_GADGET_LABEL) {
            labelPresses.push_back(gadget);
            return;
        }
        const int step = button == ID_GADGET_LEFT ? -1 : 1;
        if (gadget == ID_PAGE_GADGET)
            page = std::max(0, std::min(pages - 1, page + step));
        else
            zoom = step < 0 ? std::max(25, zoom / 2) : std::min(400, zoom * 2);
    }
    void GetGadgetText(UINT gadget, CString& text) override
    {
        char buffer[32];
        if (gadget == ID_PAGE_GADGET)
            std::snprintf(buffer, sizeof buffer, "Page %d of %d", page + 1, pages);
        else
            std::snprintf(buffer, sizeof buffer, "%d%%", zoom);
        text = buffer;
    }

protected:
    // Whole inches, then the remainder padded to two digits: 65 gives "0.65" and 5 gives "0.05",
    // where an unpadded remainder would read as "0.5".
    static std::string Inches(int hundredths)
    {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%d.%02d", hundredths / 100, hundredths % 100);
        return buffer;
    }
    // The joined string is a temporary that lives until the end of the full expression, so its
    // c_str() has to be taken inside the SetText call and not kept in a pointer beforehand. When
    // nothing is dragged the text is empty, unlike the single space the frame gives.
    void OnUpdatePosition(CCmdUI* ui)
    {
        ui->Enable(FALSE);  // the pane draws its own text
        ui->SetText(dragging ? (Inches(object.left) + ", " + Inches(object.top) + " in").c_str() : "");
    }
    void OnUpdateSize(CCmdUI* ui)
    {
        ui->Enable(FALSE);
        ui->SetText(dragging ? (Inches(object.right - object.left) + " x " + Inches(object.bottom - object.top) + " in")
                                   .c_str()
                             : "");
    }
    void OnUpdateAngle(CCmdUI* ui)
    {
        ui->Enable(FALSE);
        ui->SetText(dragging ? "0.0" : "");
    }
    // A press outside the object starts nothing. One inside takes the capture, so moves and the
    // release still reach this view when the pointer leaves it. A press at 50, 40 on the object at
    // 40, 30 gives a grab of 10, 10.
    void OnLButtonDown(UINT, CPoint p)
    {
        if (!PtInRect(&object, p))
            return;
        dragging = true;
        grab = POINT{p.x - object.left, p.y - object.top};
        SetCapture();
    }
    // Moves the object by the difference between where its corner should be and where it is. With
    // a grab of 10, 10 and the pointer at 110, 75, the corner belongs at 100, 65, so the object at
    // 40, 30 shifts by 60, 35. The panes are not touched here; they ask for the new place through
    // the update handlers.
    void OnMouseMove(UINT, CPoint p)
    {
        if (!dragging)
            return;
        OffsetRect(&object, p.x - grab.x - object.left, p.y - grab.y - object.top);
        Invalidate();
    }
    void OnLButtonUp(UINT, CPoint)
    {
        dragging = false;
        ReleaseCapture();
    }
    void OnPaint()
    {
        // Needed even if there were nothing to draw: constructing it begins the paint and
        // validates the window, without which WM_PAINT would keep coming and the queue would not
        // run dry.
        CPaintDC dc(this);
        CBrush brush(RGB(0, 128, 128));
        dc.FillRect(&object, &brush);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CGadgetView, CWnd)
ON_UPDATE_COMMAND_UI(ID_POSITION_PANE, OnUpdatePosition)
ON_UPDATE_COMMAND_UI(ID_SIZE_PANE, OnUpdateSize)
ON_UPDATE_COMMAND_UI(ID_ANGLE_PANE, OnUpdateAngle)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_PAINT()
END_MESSAGE_MAP()

// The main frame: without a view the panes show nothing and are disabled; the panes'
// commands are written down; the preview switch is the frame's.
class CRowFrame : public CMDIFrameWndEx {
public:
    std::vector<UINT> commands;
    // Borrowed from the fixture, which sets it once the pane's window exists; Preview uses it
    // without a check.
    CStatusPane* pane = nullptr;
    // The flag and the set of panes change first and the layout comes last, so that the row is
    // laid out once from the finished state.
    void Preview(BOOL on)
    {
        m_bInPrintPreview = on;
        if (on)
            pane->SetMessageOnly();
        else
            pane->SetNormalPanes();
        RecalcLayout();
    }

protected:
    // The text is one space rather than nothing, so a test can tell the frame's answer from the
    // view's empty one.
    void OnUpdatePane(CCmdUI* ui)
    {
        ui->SetText(" ");
        ui->Enable(FALSE);
    }
    void OnPane(UINT id) { commands.push_back(id); }
    DECLARE_MESSAGE_MAP()
};

// Both ranges run from the position pane's id to the angle pane's, so the size pane is covered
// only because its id lies between those two.
BEGIN_MESSAGE_MAP(CRowFrame, CMDIFrameWndEx)
ON_UPDATE_COMMAND_UI_RANGE(ID_POSITION_PANE, ID_ANGLE_PANE, OnUpdatePane)
ON_COMMAND_RANGE(ID_POSITION_PANE, ID_ANGLE_PANE, OnPane)
END_MESSAGE_MAP()

class CRowApp : public CWinApp {
public:
    CRowApp() : CWinApp("Row") {}
};

class StatusRowTest : public dlgtest::FrameworkDialogFixture {
protected:
    // The frame comes first because every gadget and the pane are created as its children. The
    // font is handed on only after the pane exists, since it is the pane's own font that the
    // gadgets get. The layout waits until everything is in place.
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        UseProgramResources();
        SetResourceLibrary(AfxGetResourceHandle());
        frame = new CRowFrame;
        ASSERT_TRUE(frame->Create(nullptr, "Row", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 760, 400}));
        app.m_pMainWnd = frame;
        // The frame's order: gadgets, then the status pane.
        ASSERT_TRUE(separator.Create(frame, "Separator Gadget", ID_SEPARATOR_GADGET));
        ASSERT_TRUE(pageGadget.Create(frame, "Page Gadget", ID_PAGE_GADGET));
        ASSERT_TRUE(zoomGadget.Create(frame, "Zoom Gadget", ID_ZOOM_GADGET));
        ASSERT_TRUE(pane.Create(frame));
        frame->pane = &pane;
        for (CStatusGadget* g : {static_cast<CStatusGadget*>(&separator), static_cast<CStatusGadget*>(&pageGadget),
                                 static_cast<CStatusGadget*>(&zoomGadget)})
            g->SendMessage(WM_SETFONT, pane.SendMessage(WM_GETFONT), TRUE);
        // The hook captures the fixture, so TearDown has to take it off before the fixture goes.
        driver.SetPreTranslate([this](MSG* m) { return app.PreTranslateMessage(m) != FALSE; });
        Layout();
    }
    // Undoes SetUp from the outside in: the message hook first, then the row's windows, then the
    // frame. The gadgets and the pane are members held by value, so their windows are destroyed
    // while the frame still stands; the handle checks keep this working when SetUp stopped
    // halfway. The frame came from new but is only destroyed here, not deleted.
    void TearDown() override
    {
        driver.SetPreTranslate(nullptr);
        for (CWnd* w : std::initializer_list<CWnd*>{&pane, &zoomGadget, &pageGadget, &separator})
            if (w->m_hWnd)
                w->DestroyWindow();
        if (frame && frame->m_hWnd)
            frame->DestroyWindow();
        app.m_pMainWnd = nullptr;
        SetResourceLibrary(HINSTANCE());
        FrameworkDialogFixture::TearDown();
    }
    // A project window with its view, active.
    void OpenProject()
    {
        child = new CMDIChildWnd;
        ASSERT_TRUE(child->Create(nullptr, "Project", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                                  RECT{10, 10, 420, 250}, frame, nullptr));
        view = new CGadgetView;
        RECT client{};
        child->GetClientRect(&client);
        // The id AFX_IDW_PANE_FIRST marks the view as the window that fills what the child frame's
        // layout leaves over.
        ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, child, AFX_IDW_PANE_FIRST));
        child->SetActiveView(view);
        child->ActivateFrame();
        Layout();
    }
    void Layout()
    {
        frame->RecalcLayout();
        Idle();
    }
    // The first run lets pending input change the view's state, OnIdle(0) then has the update
    // handlers read that state, and the last run works off the messages, such as paints, that the
    // updates caused. Without the middle step the labels and arrows would still show the old
    // state.
    void Idle()
    {
        driver.RunUntilIdle();
        app.OnIdle(0);
        driver.RunUntilIdle();
    }
    // Goes by way of screen coordinates, so the two windows need not be parent and child. The
    // result is relative to the client area of the second one.
    RECT WindowIn(const CWnd& w, const CWnd& in) const
    {
        RECT r{};
        w.GetWindowRect(&r);
        in.ScreenToClient(&r);
        return r;
    }
    void ClickOn(const CWnd& w, int button = 1)
    {
        RECT r{};
        w.GetClientRect(&r);
        driver.Click(TestDriver::At(w.m_hWnd, r.right / 2, r.bottom / 2), button);
        driver.RunUntilIdle();
        Idle();
    }
    // Copied into a std::string so that the expectations compare characters and not pointers.
    std::string TextOf(const CWnd& w) const
    {
        CString text;
        w.GetWindowText(text);
        return std::string(static_cast<LPCSTR>(text));
    }
    // The frame's whole client area, not just the row; the tests use its right and bottom edges as
    // the limits the row has to reach.
    RECT ClientRow() const
    {
        RECT c{};
        frame->GetClientRect(&c);
        return c;
    }

    CRowApp app;
    CRowFrame* frame = nullptr;
    CSeparatorGadget separator;
    CPageGadget pageGadget;
    CZoomGadget zoomGadget;
    CStatusPane pane;
    CMDIChildWnd* child = nullptr;
    CGadgetView* view = nullptr;
};

TEST_F(StatusRowTest, WithAViewTheGadgetsTakeTheRowsStartAndThePaneTheRest)
{
    OpenProject();
    const RECT client = ClientRow();
    const RECT sep = separator.GetLayoutRect(), page = pageGadget.GetLayoutRect(), zoom = zoomGadget.GetLayoutRect();
    EXPECT_EQ(sep.left, 0);
    EXPECT_EQ(sep.right, 0) << "the separator never takes width";
    EXPECT_EQ(page.left, 0);
    EXPECT_GT(page.right, page.left);
    EXPECT_EQ(zoom.left, page.right);
    EXPECT_EQ(page.bottom, client.bottom);
    EXPECT_EQ(zoom.bottom - zoom.top, page.bottom - page.top);
    const RECT bar = WindowIn(pane, *frame);
    EXPECT_EQ(bar.left, zoom.right);
    EXPECT_EQ(bar.right, client.right);
    EXPECT_EQ(bar.top, zoom.top) << "the pane is as high as the gadgets";
    // The MDI client has to end exactly where the row begins, with neither a gap nor an overlap.
    RECT mdi{};
    ::GetWindowRect(frame->m_hWndMDIClient, &mdi);
    frame->ScreenToClient(&mdi);
    EXPECT_EQ(mdi.left, 0) << "the row takes no width from the frame's client";
    EXPECT_EQ(mdi.bottom, zoom.top);

    // The arrows follow the view at idle; the label shows its text.
    EXPECT_FALSE(pageGadget.m_left.IsWindowEnabled());
    EXPECT_TRUE(pageGadget.m_right.IsWindowEnabled());
    EXPECT_EQ(TextOf(pageGadget.m_label), "Page 1 of 3");
    EXPECT_EQ(TextOf(zoomGadget.m_label), "100%");
    // Two clicks take the page from 0 to 2, the last of three, so the arrows swap: right goes off
    // and left comes on.
    ClickOn(pageGadget.m_right);
    ClickOn(pageGadget.m_right);
    EXPECT_EQ(view->page, 2);
    EXPECT_EQ(TextOf(pageGadget.m_label), "Page 3 of 3");
    EXPECT_FALSE(pageGadget.m_right.IsWindowEnabled());
    EXPECT_TRUE(pageGadget.m_left.IsWindowEnabled());
    ClickOn(zoomGadget.m_left);
    EXPECT_EQ(TextOf(zoomGadget.m_label), "50%");

    // A double click on a label is a second press.
    RECT label{};
    zoomGadget.m_label.GetClientRect(&label);
    driver.DoubleClick(TestDriver::At(zoomGadget.m_label.m_hWnd, label.right / 2, label.bottom / 2));
    driver.RunUntilIdle();
    EXPECT_EQ(view->labelPresses, (std::vector<UINT>{ID_ZOOM_GADGET, ID_ZOOM_GADGET}));

    // A gadget the view does not serve takes no width.
    view->servesZoom = false;
    // The view's answer has changed but no window has moved yet; the row must be laid out again
    // before its rectangles mean anything.
    Layout();
    EXPECT_EQ(zoomGadget.GetLayoutRect().right, zoomGadget.GetLayoutRect().left);
    EXPECT_EQ(WindowIn(pane, *frame).left, pageGadget.GetLayoutRect().right);
}

TEST_F(StatusRowTest, WithoutAViewOrWithTheStatusBarHiddenTheGadgetsTakeNoWidth)
{
    EXPECT_EQ(pageGadget.GetLayoutRect().right, 0);
    EXPECT_EQ(zoomGadget.GetLayoutRect().right, 0);
    EXPECT_EQ(WindowIn(pane, *frame).left, 0);
    // Pane 1 is the position pane, the first one after the message pane at index 0.
    EXPECT_EQ(std::string(static_cast<LPCSTR>(pane.GetPaneText(1))), " ") << "the frame's text without a view";

    OpenProject();
    pane.ShowWindow(SW_HIDE);
    Layout();
    EXPECT_EQ(pageGadget.GetLayoutRect().right, pageGadget.GetLayoutRect().left);
    RECT mdi{};
    ::GetWindowRect(frame->m_hWndMDIClient, &mdi);
    frame->ScreenToClient(&mdi);
    EXPECT_EQ(mdi.bottom, ClientRow().bottom) << "the client takes the whole height";
}

TEST_F(StatusRowTest, InPrintPreviewThePaneShowsTheMessageAloneAndTheGadgetsRest)
{
    OpenProject();
    EXPECT_EQ(pane.GetCount(), 4);
    frame->Preview(TRUE);
    Idle();
    EXPECT_EQ(pane.GetCount(), 1);
    EXPECT_EQ(pageGadget.GetLayoutRect().right, pageGadget.GetLayoutRect().left);
    EXPECT_FALSE(pageGadget.m_right.IsWindowEnabled()) << "no view: every button disabled";
    ClickOn(pane);
    EXPECT_TRUE(frame->commands.empty()) << "no pane to click";

    frame->Preview(FALSE);
    Idle();
    EXPECT_EQ(pane.GetCount(), 4);
    RECT size{};
    // Index 2 is the size pane. The click has to be aimed at this rectangle, because ClickOn would
    // hit the middle of the whole bar.
    pane.GetItemRect(2, &size);
    for (int button : {1, 2}) {
        driver.Click(TestDriver::At(pane.m_hWnd, (size.left + size.right) / 2, (size.top + size.bottom) / 2), button);
        driver.RunUntilIdle();
    }
    EXPECT_EQ(frame->commands, (std::vector<UINT>{ID_SIZE_PANE, ID_SIZE_PANE})) << "either button sends the pane's id";
}

TEST_F(StatusRowTest, ThePanesShowThePlaceAndSizeOfAnObjectWhileItIsDragged)
{
    OpenProject();
    // Each pane is as wide as its string and its picture, and 2.
    UINT id = 0, style = 0;
    int width = 0;
    // Pictures are counted without the message pane, so pane 1 is compared with picture 0. The
    // strict comparison demands room for the string beyond the picture and the 2 pixels.
    pane.GetPaneInfo(1, id, style, width);
    EXPECT_TRUE(pane.HasPicture(0));
    EXPECT_GT(width, pane.GetPictureWidth(0) + 2);

    // The press lands 10, 10 inside the object. The move to 110, 75 then puts its corner at 100,
    // 65, which the position pane shows as 1.00, 0.65 in, while the size stays 100 x 60.
    driver.Press(TestDriver::At(view->m_hWnd, 50, 40));
    driver.RunUntilIdle();
    driver.MoveMouse(TestDriver::At(view->m_hWnd, 110, 75));
    driver.RunUntilIdle();
    // The move has changed only the view so far; the panes take up the new text in this idle pass.
    Idle();
    EXPECT_EQ(std::string(static_cast<LPCSTR>(pane.GetPaneText(1))), "1.00, 0.65 in");
    EXPECT_EQ(std::string(static_cast<LPCSTR>(pane.GetPaneText(2))), "1.00 x 0.60 in");
    // Taken with the button still down, since the release empties the panes.
    const std::string shot = files.Picture("status_row_dragging.png");
    ASSERT_TRUE(TestDriver::Screenshot(frame->m_hWnd, shot));
    orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) + "/tests/controls/status/fixtures/"
                                                                         "status_row_dragging.png");
    driver.Release(TestDriver::At(view->m_hWnd, 110, 75));
    Idle();
    EXPECT_EQ(std::string(static_cast<LPCSTR>(pane.GetPaneText(1))), "");
}

struct FitCase {
    const char* name;
    // The gadget's whole width in pixels, arrows included.
    int width;
    bool fits;
};

// Lets GoogleTest print a failing case by its name instead of its raw bytes. It has to stay in the
// namespace of FitCase to be found.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class GadgetFitTest : public StatusRowTest, public testing::WithParamInterface<FitCase> {};

// At height 21 the left arrow is 21 - 2 = 19 wide and the right one 17, together 36. A width of 45
// leaves 9 for the label and the space around it, and is the least that fits; 44 falls one short.
// The arrow widths are expected in the failing case too, so the rectangles must be filled in even
// when the answer is FALSE.
TEST_P(GadgetFitTest, AGadgetTooNarrowForAFourPixelLabelDoesNotFit)
{
    RECT left{}, label{}, right{};
    EXPECT_EQ(pageGadget.CalcButtonRects(21, GetParam().width, &left, &label, &right) != FALSE, GetParam().fits);
    EXPECT_EQ(left.right - left.left, 19);
    EXPECT_EQ(right.right - right.left, 19 - 2);
}

INSTANTIATE_TEST_SUITE_P(Widths, GadgetFitTest,
                         testing::Values(FitCase{"JustWideEnough", 45, true}, FitCase{"OnePixelShort", 44, false},
                                         FitCase{"Wide", 160, true}),
                         [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST_F(StatusRowTest, AMaximisedMainWindowMakesTheRowTallerAndTheArrowsKeepTheirSize)
{
    OpenProject();
    const RECT before = pageGadget.GetLayoutRect();
    // Measured relative to the gadget, so the row's move to the bottom of a larger frame does not
    // matter. Only the arrow's width and height are compared later, which leaves it free to sit
    // elsewhere in the taller row.
    const RECT arrow = WindowIn(pageGadget.m_left, pageGadget);
    frame->ShowWindow(SW_SHOWMAXIMIZED);
    Layout();
    const RECT after = pageGadget.GetLayoutRect();
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top + 3);
    const RECT arrowAfter = WindowIn(pageGadget.m_left, pageGadget);
    EXPECT_EQ(arrowAfter.right - arrowAfter.left, arrow.right - arrow.left);
    EXPECT_EQ(arrowAfter.bottom - arrowAfter.top, arrow.bottom - arrow.top);
}

}  // namespace
