// Drag and drop between the program's windows through COleDataSource, COleDropTarget
// and the views' handlers, driven by the test driver; desktop drops onto registered
// views; COleDataObject on the clipboard.
#include "platform/winframework/afxole.h"

#include "platform/display/display.h"
#include "platform/framework/cfile.h"
#include "platform/gdi/wingdi.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/memory.h"
#include "platform/shell/shellapi.h"
#include "platform/user/testdriver.h"
#include "platform/winframework/afxdoc.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Plays whole drags with a scripted mouse and keyboard and compares what the source, the views and
// the data reader recorded. A button press makes the source window build a data source and run
// DoDragDrop inside its own handler; the views under the pointer log what they hear, and their
// answers decide the effect the source gets back. Tests line up the input, let RunUntilIdle play
// it, and check afterwards; a step that must happen in mid-drag goes through Then. The desktop
// tests send file names to the same views, and the last tests read a data object directly, without
// a drag.
const UINT kPrivateFormat = RegisterClipboardFormat("Drag Test Item");

// The format must take exactly two long values; a result over 63 characters is cut.
std::string Text(const char* format, long a, long b)
{
    char s[64];
    std::snprintf(s, sizeof s, format, a, b);
    return s;
}

// Stores the bytes with a closing zero, so "Tree" asks for 5 bytes. The block belongs to the
// caller until it is handed to a data source or the clipboard.
HGLOBAL BlockOf(const std::string& bytes)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(bytes.size() + 1));
    std::memcpy(GlobalLock(block), bytes.c_str(), bytes.size() + 1);
    GlobalUnlock(block);
    return block;
}

// Returns the block's full size, closing zero included and possibly padding after it, which is why
// callers cut the result with c_str(). A block that cannot be locked gives an empty string.
std::string BytesOf(HGLOBAL block)
{
    const char* p = static_cast<const char*>(GlobalLock(block));
    std::string s = p ? std::string(p, GlobalSize(block)) : std::string();
    if (p)
        GlobalUnlock(block);
    return s;
}

std::vector<std::string> NamesOf(HGLOBAL block)
{
    std::vector<std::string> names;
    HDROP drop(block.value);
    // The index 0xFFFF asks for the number of names instead of a name.
    UINT count = DragQueryFile(drop, 0xFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        char name[260];
        DragQueryFile(drop, i, name, sizeof name);
        names.emplace_back(name);
    }
    return names;
}

// A dragged file list as the program's browsers write it: a 12-byte head whose first
// word is the offset of the names.
class CFileSource : public COleDataSource {
public:
    std::string path;
    // Points at the owner's counter and must be set before the file list is read, since rendering
    // increments through it.
    int* renders = nullptr;

protected:
    // Runs when a format promised by DelayRenderData is read. The new block goes out through
    // global, and FALSE tells the reader that there is no data.
    BOOL OnRenderGlobalData(FORMATETC* format, HGLOBAL* global) override
    {
        if (format->cfFormat != CF_TEXT)
            return FALSE;
        *global = BlockOf("Tree");
        return TRUE;
    }
    BOOL OnRenderFileData(FORMATETC* format, CFile* file) override
    {
        if (format->cfFormat != CF_HDROP)
            return FALSE;  // offered, but it cannot be made
        ++*renders;
        // The byte 12 and the zero after it make the little-endian word 12, the offset at which
        // the path begins.
        BYTE head[12] = {12};
        file->Write(head, sizeof head);
        file->Write(path.c_str(), static_cast<UINT>(path.size() + 1));
        file->Write("", 1);
        return TRUE;
    }
};

// Starts a drag on every button-down, as the browsers do; clicks must still work.
class CSourceWnd : public CWnd {
public:
    std::vector<std::string> log;
    // One entry for each finished drag, in order.
    std::vector<DROPEFFECT> results;
    DROPEFFECT allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    int renders = 0;  // of the file list

protected:
    // Holds the handler until the drag is over, so the data source can live on the stack. The
    // order of the four offers is the order in which a target enumerates them. CF_DIB is promised
    // although the source refuses to render it, which gives the tests a format that is offered but
    // yields nothing.
    void Drag()
    {
        CFileSource source;
        source.path = "C:\\ART\\TREE.BMP";
        source.renders = &renders;
        source.DelayRenderFileData(CF_HDROP);
        source.DelayRenderData(CF_TEXT);
        source.DelayRenderFileData(CF_DIB);
        source.CacheGlobalData(static_cast<CLIPFORMAT>(kPrivateFormat), BlockOf("C:\\ART\\TREE.BMP|Tree"));
        results.push_back(source.DoDragDrop(allowed));
    }
    void OnLButtonDown(UINT, CPoint p)
    {
        // Logged ahead of the drag, because Drag returns after the button is up again or the drag
        // was cancelled.
        log.push_back(Text("down %ld,%ld", p.x, p.y));
        Drag();
    }
    void OnLButtonDblClk(UINT, CPoint p)
    {
        log.push_back(Text("double %ld,%ld", p.x, p.y));
        Drag();
    }
    void OnLButtonUp(UINT, CPoint p) { log.push_back(Text("up %ld,%ld", p.x, p.y)); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSourceWnd, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

// A view that takes drops as the program's page views do: move without a key, copy with
// Ctrl, link with Ctrl+Shift. Its log outlives it.
class CDropView : public CView {
public:
    // Has to be set before the view gets its first drag call, as the handlers write through it
    // unchecked.
    std::vector<std::string>* log = nullptr;
    std::string name;
    // A member, so the target's life ends with the view's.
    COleDropTarget target;
    bool refuse = false;
    bool destroyInOver = false;
    int dropFiles = 0;
    std::vector<std::string> droppedNames;  // CF_HDROP as it arrived
    std::string droppedItem;                // the private format
    std::string droppedText;
    bool droppedPicture = false;
    std::vector<UINT> formats;  // offered, as the last enter saw them

    // Collects the formats afresh at each enter. Asking whether a format is available does not
    // render it, so the source's render count stays at 0 until the drop.
    DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keys, CPoint p) override
    {
        Add("enter", p, keys);
        formats.clear();
        // Starts the enumeration from the first format; GetNextFormat then steps through until it
        // answers FALSE.
        data->BeginEnumFormats();
        FORMATETC f;
        while (data->GetNextFormat(&f))
            if (data->IsDataAvailable(f.cfFormat, &f))
                formats.push_back(f.cfFormat);
        return Effect(keys);
    }
    DROPEFFECT OnDragOver(COleDataObject*, DWORD keys, CPoint p) override
    {
        Add("over", p, keys);
        if (destroyInOver) {
            DestroyWindow();  // deletes this view and its target
            // Answers a constant, since no member may be touched once the view is deleted.
            return DROPEFFECT_COPY;
        }
        return Effect(keys);
    }
    void OnDragLeave() override { log->push_back("leave " + name); }
    // Reads each format the source may offer; a null block means that it was not offered or could
    // not be made. The blocks read for the names, the item and the text are this view's to free.
    BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint p) override
    {
        Add("drop", p, effect);
        if (HGLOBAL files = data->GetGlobalData(CF_HDROP)) {
            droppedNames = NamesOf(files);
            GlobalFree(files);
        }
        if (HGLOBAL item = data->GetGlobalData(static_cast<CLIPFORMAT>(kPrivateFormat))) {
            droppedItem = BytesOf(item).c_str();
            GlobalFree(item);
        }
        if (HGLOBAL text = data->GetGlobalData(CF_TEXT)) {
            droppedText = BytesOf(text).c_str();
            GlobalFree(text);
        }
        droppedPicture = data->GetGlobalData(CF_DIB) != HGLOBAL();
        return TRUE;
    }
    void OnDraw(CDC*) override {}

protected:
    // Refusal comes first. Shift counts only together with Ctrl: Shift alone is still a move, Ctrl
    // a copy, both a link. What the source allows is not considered here; the drag settles that
    // with this answer.
    DROPEFFECT Effect(DWORD keys) const
    {
        if (refuse)
            return DROPEFFECT_NONE;
        if (!(keys & MK_CONTROL))
            return DROPEFFECT_MOVE;
        return keys & MK_SHIFT ? DROPEFFECT_LINK : DROPEFFECT_COPY;
    }
    // The last number is the key state for enter and over but the effect for drop: "enter A 20,30
    // 1" has the left button held, "drop B 40,50 2" is a move.
    void Add(const char* what, CPoint p, DWORD n)
    {
        log->push_back(std::string(what) + " " + name + " " + Text("%ld,%ld", p.x, p.y) + " " + std::to_string(n));
    }
    // Counts drops that come as a plain WM_DROPFILES message, past the drop target. The handler
    // has to free the drop handle.
    LRESULT OnDropFilesMessage(WPARAM drop, LPARAM)
    {
        ++dropFiles;
        DragFinish(HDROP(static_cast<uint16_t>(drop)));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDropView, CView)
ON_MESSAGE(WM_DROPFILES, OnDropFilesMessage)
END_MESSAGE_MAP()

class OleDragTest : public testing::Test {
protected:
    // Lays out the source, two registered views and one unregistered window side by side without
    // overlap, so that a point belongs to one of them or to the bare frame.
    void SetUp() override
    {
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "Drag test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 800, 500}));
        source = new CSourceWnd;
        // Without CS_DBLCLKS the window would get a second button-down in place of the
        // double-click message.
        ASSERT_TRUE(source->Create(AfxRegisterWndClass(CS_DBLCLKS), "", WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 110},
                                   frame, 1));
        a = MakeView("A", RECT{200, 10, 400, 210}, 2);
        b = MakeView("B", RECT{450, 10, 650, 210}, 3);
        plain = new CWnd;
        ASSERT_TRUE(plain->Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{200, 300, 400, 400}, frame, 4));
        driver.RunUntilIdle();
    }
    // Destroying the frame takes its child windows along. The frame and the views delete
    // themselves with their windows; the two CWnd objects do not, so they are deleted here, after
    // their windows are gone.
    void TearDown() override
    {
        frame->DestroyWindow();
        delete source;
        delete plain;
    }
    // The log and name are set before Create so that the handlers can use them from the start.
    // Registering needs the window, so it follows Create.
    CDropView* MakeView(const char* name, RECT r, UINT id)
    {
        auto* v = new CDropView;
        v->log = &log;
        v->name = name;
        EXPECT_TRUE(v->Create(nullptr, "", WS_CHILD | WS_VISIBLE, r, frame, id));
        EXPECT_TRUE(v->target.Register(v));
        return v;
    }
    // The middle of the 100 by 100 source window, logged there as "down 50,50".
    POINT SourcePoint() const { return TestDriver::At(source->m_hWnd, 50, 50); }

    TestDriver driver;
    CFrameWnd* frame = nullptr;
    CSourceWnd* source = nullptr;
    // This pointer and b dangle once a test has destroyed the view.
    CDropView* a = nullptr;
    CDropView* b = nullptr;
    CWnd* plain = nullptr;
    std::vector<std::string> log;
};

TEST_F(OleDragTest, DraggingOverTwoViewsEntersLeavesAndDropsAtClientPoints)
{
    driver.Press(SourcePoint());
    driver.MoveMouse(TestDriver::At(a->m_hWnd, 20, 30));
    driver.MoveMouse(TestDriver::At(a->m_hWnd, 25, 35));
    driver.MoveMouse(TestDriver::At(b->m_hWnd, 40, 50));
    driver.Release(TestDriver::At(b->m_hWnd, 40, 50));
    driver.RunUntilIdle();
    // The first move onto a view is heard as enter without an over, A hears its leave before B its
    // enter, and a release at the last point adds no further over.
    EXPECT_EQ(log, (std::vector<std::string>{"enter A 20,30 1", "over A 25,35 1", "leave A", "enter B 40,50 1",
                                             "drop B 40,50 2"}));
    EXPECT_EQ(source->results, (std::vector<DROPEFFECT>{DROPEFFECT_MOVE}));
    // The button-up ended the drag: the source never saw it.
    EXPECT_EQ(source->log, (std::vector<std::string>{"down 50,50"}));
    // Offered in the order the source put them; the file list rendered only when read.
    EXPECT_EQ(b->formats, (std::vector<UINT>{CF_HDROP, CF_TEXT, CF_DIB, kPrivateFormat}));
    EXPECT_EQ(source->renders, 1);
    EXPECT_EQ(b->droppedNames, (std::vector<std::string>{"C:\\ART\\TREE.BMP"}));
    EXPECT_EQ(b->droppedItem, "C:\\ART\\TREE.BMP|Tree");
    EXPECT_EQ(b->droppedText, "Tree");
    EXPECT_FALSE(b->droppedPicture);
    // The drag captured the mouse and must have given it back.
    EXPECT_EQ(::GetCapture(), HWND());

    // Released far away with no move reported on the way: still a drag, not a click.
    log.clear();
    driver.Press(SourcePoint());
    driver.Release(TestDriver::At(a->m_hWnd, 7, 8));
    driver.RunUntilIdle();
    // The button is already up when the view is entered, hence key state 0, yet the drop still
    // follows as a move.
    EXPECT_EQ(log, (std::vector<std::string>{"enter A 7,8 0", "drop A 7,8 2"}));
    EXPECT_EQ(source->log.size(), 2u);  // a second button-down and no button-up
}

TEST_F(OleDragTest, AClickOrDoubleClickInsideTheStartRectangleStaysAClick)
{
    POINT p = SourcePoint();
    driver.Press(p);
    driver.MoveMouse(POINT{p.x + 2, p.y - 2});  // within the drag distance
    driver.Release(POINT{p.x + 2, p.y - 2});
    driver.RunUntilIdle();
    // A button-up inside the start rectangle ends the drag with no effect, and the source window
    // still gets that button-up, at 52,48.
    EXPECT_EQ(source->log, (std::vector<std::string>{"down 50,50", "up 52,48"}));
    // Lets the double-click time run out, so the next press does not pair with the click before.
    driver.Advance(2000);
    driver.DoubleClick(p);
    driver.RunUntilIdle();
    EXPECT_EQ(source->log, (std::vector<std::string>{"down 50,50", "up 52,48", "down 50,50", "up 50,50", "double 50,50",
                                                     "up 50,50"}));
    // Three drags began and came to nothing: the first press, and both presses of the double
    // click.
    EXPECT_EQ(source->results, (std::vector<DROPEFFECT>(3, DROPEFFECT_NONE)));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(::GetCapture(), HWND());
}

TEST_F(OleDragTest, TheKeysChooseTheEffectWithinWhatTheSourceAllows)
{
    struct Case {
        const char* name;
        std::vector<UINT> held;     // before the press
        std::vector<UINT> pressed;  // once over the view
        DROPEFFECT allowed;
        DROPEFFECT effect;
        // The state when the view is entered; a key pressed later shows in the effect but not
        // here.
        DWORD keysAtEnter;
    };
    // When the source allows copying alone, the view's move turns into a copy, but its link is not
    // turned into anything: the effect is none.
    const DROPEFFECT all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    const Case cases[] = {
        {"no key moves", {}, {}, all, DROPEFFECT_MOVE, MK_LBUTTON},
        {"ctrl copies", {VK_CONTROL}, {}, all, DROPEFFECT_COPY, MK_LBUTTON | MK_CONTROL},
        {"ctrl and shift link", {VK_CONTROL, VK_SHIFT}, {}, all, DROPEFFECT_LINK, MK_LBUTTON | MK_CONTROL | MK_SHIFT},
        {"ctrl pressed on the way copies", {}, {VK_CONTROL}, all, DROPEFFECT_COPY, MK_LBUTTON},
        {"a move the source forbids copies", {}, {}, DROPEFFECT_COPY, DROPEFFECT_COPY, MK_LBUTTON},
        {"a link the source forbids is refused",
         {VK_CONTROL, VK_SHIFT},
         {},
         DROPEFFECT_COPY,
         DROPEFFECT_NONE,
         MK_LBUTTON | MK_CONTROL | MK_SHIFT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        source->results.clear();
        source->allowed = c.allowed;
        // Held keys go down before the mouse button, so the view sees them already at enter.
        for (UINT k : c.held)
            driver.KeyDown(k);
        driver.Press(SourcePoint());
        POINT over = TestDriver::At(b->m_hWnd, 60, 70);
        driver.MoveMouse(over);
        for (UINT k : c.pressed)
            driver.KeyDown(k);
        // The release comes while the keys are still down, because they choose the effect of the
        // drop.
        driver.Release(over);
        for (UINT k : c.held)
            driver.KeyUp(k);
        for (UINT k : c.pressed)
            driver.KeyUp(k);
        driver.RunUntilIdle();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), "enter B 60,70 " + std::to_string(c.keysAtEnter));
        EXPECT_EQ(source->results, (std::vector<DROPEFFECT>{c.effect}));
        // With an effect of none the view hears a leave where the drop would have been.
        EXPECT_EQ(log.back(), c.effect ? "drop B 60,70 " + std::to_string(c.effect) : std::string("leave B"));
        // A key change is heard where the mouse is.
        EXPECT_EQ(log.size(), c.pressed.empty() ? 2u : 3u);
    }
}

TEST_F(OleDragTest, EscOrTheOtherButtonCancelsAndTheTargetHearsTheDataLeave)
{
    for (bool byEsc : {true, false}) {
        SCOPED_TRACE(byEsc ? "esc" : "right button");
        log.clear();
        source->results.clear();
        POINT over = TestDriver::At(a->m_hWnd, 5, 6);
        driver.Press(SourcePoint());
        driver.MoveMouse(over);
        if (byEsc)
            driver.Key(VK_ESCAPE);
        else
            driver.Click(over, 2);
        // The left button is still down after the cancel, so this move and release show that the
        // drag has really ended: B hears nothing.
        driver.MoveMouse(TestDriver::At(b->m_hWnd, 5, 6));
        driver.Release(TestDriver::At(b->m_hWnd, 5, 6));
        driver.RunUntilIdle();
        std::vector<std::string> heard{"enter A 5,6 1", "leave A"};
        if (!byEsc)  // the click moves the mouse there first
            heard.insert(heard.begin() + 1, "over A 5,6 1");
        EXPECT_EQ(log, heard);
        EXPECT_EQ(source->results, (std::vector<DROPEFFECT>{DROPEFFECT_NONE}));
        EXPECT_EQ(::GetCapture(), HWND());
    }
}

TEST_F(OleDragTest, WhereNothingTakesTheDataTheCursorSaysNoAndTheDropIsNone)
{
    HCURSOR no = LoadCursor(HINSTANCE(), IDC_NO);
    // Matters to the second case alone; the plain window has no drop target to ask.
    b->refuse = true;
    struct Case {
        const char* name;
        HWND over;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"an unregistered window", plain->m_hWnd, {}},
        {"a view that refuses", b->m_hWnd, {"enter B 30,30 1", "leave B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        source->results.clear();
        HCURSOR during = HCURSOR();
        POINT at = TestDriver::At(c.over, 30, 30);
        driver.Press(SourcePoint());
        driver.MoveMouse(at);
        // Runs once the moves have been played and the drag is still on, so the cursor is read in
        // mid-drag. The release is given from inside, or the drag would be over by then.
        driver.Then([&] {
            during = ::GetCursor();
            driver.Release(at);
        });
        driver.RunUntilIdle();
        EXPECT_EQ(during, no);
        EXPECT_EQ(log, c.heard);
        EXPECT_EQ(source->results, (std::vector<DROPEFFECT>{DROPEFFECT_NONE}));
    }
    // Over a view that takes it, the cursor is an arrow again.
    HCURSOR during = HCURSOR();
    driver.Press(SourcePoint());
    driver.MoveMouse(TestDriver::At(a->m_hWnd, 30, 30));
    driver.Then([&] {
        during = ::GetCursor();
        // Ends the drag without a drop, after the cursor has been read.
        driver.Key(VK_ESCAPE);
    });
    driver.RunUntilIdle();
    EXPECT_EQ(during, LoadCursor(HINSTANCE(), IDC_ARROW));
}

TEST_F(OleDragTest, ATargetDestroyedDuringTheDragIsLeftAndTheDragGoesOn)
{
    a->destroyInOver = true;
    // Taken now because the view object is deleted along with its window; later steps go by the
    // handle.
    HWND aWnd = a->m_hWnd;
    driver.Press(SourcePoint());
    driver.MoveMouse(TestDriver::At(aWnd, 10, 10));
    driver.MoveMouse(TestDriver::At(aWnd, 12, 10));  // A destroys itself here
    driver.Then([&] {
        EXPECT_FALSE(::IsWindow(aWnd));
        driver.MoveMouse(TestDriver::At(frame->m_hWnd, 300, 100));  // where A was
        driver.MoveMouse(TestDriver::At(b->m_hWnd, 10, 10));
        driver.Release(TestDriver::At(b->m_hWnd, 10, 10));
    });
    driver.RunUntilIdle();
    // A has no "leave" entry, being gone before one could reach it, and the copy it answered last
    // has no effect: the drag goes on to B and ends as a move.
    EXPECT_EQ(log,
              (std::vector<std::string>{"enter A 10,10 1", "over A 12,10 1", "enter B 10,10 1", "drop B 10,10 2"}));
    EXPECT_EQ(source->results, (std::vector<DROPEFFECT>{DROPEFFECT_MOVE}));

    // A view destroyed between moves while the data is over it hears nothing more.
    log.clear();
    driver.Press(SourcePoint());
    driver.MoveMouse(TestDriver::At(b->m_hWnd, 10, 10));
    driver.Then([&] {
        b->DestroyWindow();
        // Released over the bare frame where B was, so nothing takes the data and the result is
        // none.
        driver.Release(TestDriver::At(frame->m_hWnd, 500, 50));
    });
    driver.RunUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"enter B 10,10 1"}));
    EXPECT_EQ(source->results.back(), DROPEFFECT_NONE);
}

TEST_F(OleDragTest, TheSourceGoingAwayEndsTheDragWithNone)
{
    driver.Press(SourcePoint());
    driver.MoveMouse(TestDriver::At(a->m_hWnd, 10, 10));
    // The window goes away inside its own button-down handler, but the object stays until
    // TearDown. It has to, because Drag still writes the result into it after DoDragDrop returns.
    CSourceWnd* gone = source;
    driver.Then([&] { gone->DestroyWindow(); });
    driver.RunUntilIdle();
    // The view under the pointer still hears the data leave, although no button or key ended the
    // drag.
    EXPECT_EQ(log, (std::vector<std::string>{"enter A 10,10 1", "leave A"}));
    EXPECT_EQ(gone->results, (std::vector<DROPEFFECT>{DROPEFFECT_NONE}));
}

// The drag fixture with drive C mapped to a temporary directory, so that host paths dropped from
// the desktop reach a view as names such as C:\LETTER.TXT.
class DesktopDropTest : public OleDragTest {
protected:
    void SetUp() override
    {
        OleDragTest::SetUp();
        ClearDriveTable();
        SetDriveMapping('C', dir.Path());
    }
    // Puts the drive table back, as it is shared beyond this fixture.
    void TearDown() override
    {
        ResetDriveTable();
        OleDragTest::TearDown();
    }
    std::string Host(const char* name) const { return dir.File(name); }

    CTestDirectory dir{"orv-oledrop"};
};

TEST_F(DesktopDropTest, FilesFromTheDesktopReachARegisteredViewAsDropFileData)
{
    // The view accepts files too: its drop target wins, and it hears of the drop once.
    DragAcceptFiles(a->m_hWnd, TRUE);
    POINT at = TestDriver::At(a->m_hWnd, 15, 25);
    display::DeliverDrop(at, {Host("LETTER.TXT"), Host("PAGE.ORP")});
    driver.RunUntilIdle();
    // No key or button is down, so the state is 0. The view answers move, but the drop arrives as
    // 1, a copy.
    EXPECT_EQ(log, (std::vector<std::string>{"enter A 15,25 0", "drop A 15,25 1"}));
    EXPECT_EQ(a->droppedNames, (std::vector<std::string>{"C:\\LETTER.TXT", "C:\\PAGE.ORP"}));
    EXPECT_EQ(a->dropFiles, 0);

    // A refusing view hears the data leave; nothing falls through to WM_DROPFILES. The
    // view hears of the drop only when the queue reaches it.
    log.clear();
    a->refuse = true;
    // TRUE tells that the drop was accepted for delivery, not that the view took it; the view
    // refuses later.
    EXPECT_TRUE(orv::shell::DeliverDroppedFiles(at, {Host("LETTER.TXT")}));
    EXPECT_TRUE(log.empty());
    driver.RunUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"enter A 15,25 0", "leave A"}));
    EXPECT_EQ(a->dropFiles, 0);

    // Under a modal window (the frame disabled) the view takes nothing.
    log.clear();
    a->refuse = false;
    frame->EnableWindow(FALSE);
    // The disabled frame is noticed at once, so here the call itself answers FALSE and nothing is
    // queued.
    EXPECT_FALSE(orv::shell::DeliverDroppedFiles(at, {Host("LETTER.TXT")}));
    frame->EnableWindow(TRUE);
    driver.RunUntilIdle();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(a->dropFiles, 0);

    // Once revoked, the window is one that only accepts files.
    a->target.Revoke();
    log.clear();
    EXPECT_TRUE(orv::shell::DeliverDroppedFiles(at, {Host("LETTER.TXT")}));
    driver.RunUntilIdle();
    EXPECT_TRUE(log.empty());
    // With the target revoked, the DragAcceptFiles call at the start of the test counts again and
    // the files come as WM_DROPFILES.
    EXPECT_EQ(a->dropFiles, 1);

    // A view destroyed before the queue reaches its drop hears nothing; the block goes.
    size_t blocks = GlobalBlockCount();
    EXPECT_TRUE(orv::shell::DeliverDroppedFiles(TestDriver::At(b->m_hWnd, 5, 5), {Host("LETTER.TXT")}));
    // The queued drop holds a global block until it is handled. Once the view is gone, the count
    // has to fall back to where it was.
    EXPECT_GT(GlobalBlockCount(), blocks);
    b->DestroyWindow();
    driver.RunUntilIdle();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(GlobalBlockCount(), blocks);
}

TEST(OleDataObjectTest, TheClipboardIsReadThroughCopies)
{
    TestDriver driver;
    HWND owner = CreateWindow("Static", "", WS_OVERLAPPED, 0, 0, 10, 10, HWND(), HMENU(), HINSTANCE(), nullptr);
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    // The clipboard takes over the blocks it is given, so the test does not free them.
    SetClipboardData(CF_TEXT, BlockOf("words"));
    SetClipboardData(kPrivateFormat, BlockOf("item"));
    HDC screen = GetDC(HWND());
    SetClipboardData(CF_BITMAP, HGLOBAL(CreateCompatibleBitmap(screen, 4, 4).value));
    ReleaseDC(HWND(), screen);
    CloseClipboard();

    COleDataObject data;
    EXPECT_FALSE(data.IsDataAvailable(CF_TEXT));  // attached to nothing
    ASSERT_TRUE(data.AttachClipboard());
    data.BeginEnumFormats();
    std::vector<std::pair<UINT, DWORD>> formats;
    FORMATETC f;
    while (data.GetNextFormat(&f))
        formats.emplace_back(f.cfFormat, f.tymed);
    // The formats come in the order they were set. The bitmap is reported as a GDI object, not as
    // memory, which is why GetGlobalData answers nothing for it below.
    EXPECT_EQ(formats, (std::vector<std::pair<UINT, DWORD>>{
                           {CF_TEXT, TYMED_HGLOBAL}, {kPrivateFormat, TYMED_HGLOBAL}, {CF_BITMAP, TYMED_GDI}}));
    EXPECT_TRUE(data.IsDataAvailable(static_cast<CLIPFORMAT>(kPrivateFormat)));
    // The bitmap on the clipboard is not offered as a DIB as well.
    EXPECT_FALSE(data.IsDataAvailable(CF_DIB));

    HGLOBAL text = data.GetGlobalData(CF_TEXT);
    ASSERT_TRUE(text);
    EXPECT_STREQ(BytesOf(text).c_str(), "words");
    GlobalFree(text);  // the reader's own copy: the clipboard still has its block
    CFile* file = data.GetFileData(CF_TEXT);
    ASSERT_TRUE(file);
    char read[6] = {};
    // Five letters and the closing zero, so read ends up terminated.
    EXPECT_EQ(file->Read(read, 6), 6u);
    EXPECT_STREQ(read, "words");
    // The file object belongs to the reader, like the block above.
    delete file;
    EXPECT_FALSE(data.GetGlobalData(CF_BITMAP));  // not a memory block
    EXPECT_FALSE(data.GetGlobalData(CF_DIB));
    data.Release();
    // After Release the object is attached to nothing again, although the clipboard still holds
    // the text.
    EXPECT_FALSE(data.IsDataAvailable(CF_TEXT));
    DestroyWindow(owner);
}

TEST(OleDataObjectTest, ASourceIsReadThroughCopiesAndRendersAtEachRead)
{
    int renders = 0;
    CFileSource source;
    source.path = "C:\\ART\\SUN.BMP";
    source.renders = &renders;
    source.CacheGlobalData(static_cast<CLIPFORMAT>(kPrivateFormat), BlockOf("first"));
    source.DelayRenderFileData(CF_HDROP);
    source.CacheGlobalData(static_cast<CLIPFORMAT>(kPrivateFormat), BlockOf("second"));  // keeps its place
    COleDataObject data;
    data.Attach(&source);
    data.BeginEnumFormats();
    std::vector<UINT> formats;
    FORMATETC f;
    while (data.GetNextFormat(&f))
        formats.push_back(f.cfFormat);
    EXPECT_EQ(formats, (std::vector<UINT>{kPrivateFormat, CF_HDROP}));
    // Listing the formats must not make the source render.
    EXPECT_EQ(renders, 0);

    HGLOBAL one = data.GetGlobalData(static_cast<CLIPFORMAT>(kPrivateFormat));
    HGLOBAL two = data.GetGlobalData(static_cast<CLIPFORMAT>(kPrivateFormat));
    ASSERT_TRUE(one && two);
    // Each read hands out a block of its own, so freeing one leaves the other readable.
    EXPECT_NE(one, two);
    GlobalFree(one);
    EXPECT_STREQ(BytesOf(two).c_str(), "second");
    GlobalFree(two);
    // A delayed format is not kept after it is rendered: the first read brings the count to 1, the
    // second to 2.
    for (int read = 1; read <= 2; ++read) {
        CFile* file = data.GetFileData(CF_HDROP);
        ASSERT_TRUE(file);
        // For this path the sum is 12 for the head, 14 characters, the closing zero and one byte
        // more: 28.
        EXPECT_EQ(file->GetLength(), 12u + source.path.size() + 2);
        delete file;
        EXPECT_EQ(renders, read);
    }
    FORMATETC asGdi;
    asGdi.tymed = TYMED_GDI;
    // The format is offered, but as a file; asking for it as a GDI object has to fail.
    EXPECT_FALSE(data.IsDataAvailable(CF_HDROP, &asGdi));
    // The data object reads through to the source, so emptying the source takes both formats away
    // from it too.
    source.Empty();
    EXPECT_FALSE(data.IsDataAvailable(CF_HDROP));
    EXPECT_FALSE(data.GetGlobalData(static_cast<CLIPFORMAT>(kPrivateFormat)));
}

}  // namespace
