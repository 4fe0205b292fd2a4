// The freehand and crop tools driven by the mouse in the view.
#include "pageobjects/shapeobject.h"
#include "pageobjects/shaperecord.h"
#include "tests/view/editing/editing_fixture.h"
#include "view/editing/drawtools.h"

#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>

namespace {

// Drives the freehand and crop tools with simulated mouse input in a view and checks the page's
// objects, the undo steps and the view's current event handler. Each test sends a tool's command
// first and then plays a stroke, because the command is what installs the handler that the mouse
// input has to reach. Positions start as document coordinates and become screen points just before
// use, while offsets within a stroke are plain pixels. For freehand shapes the outline record is
// read back from the database to see whether the path was closed.
class DrawToolTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        // Strokes are sized in pixels, so a fixed zoom gives them the same size in document units
        // on each run.
        view->SetZoom(zoom::k100, TRUE);
        Settle();
        ::SetFocus(view->GetSafeHwnd());
        // Taken once the fixture has filled the page. Tests compare with it, and it doubles as the
        // index of the first object drawn afterwards.
        count = List()->GetCount();
    }
    POINT Screen(LONG x, LONG y) const
    {
        // The conversion uses the view's state at the time of the call, so a point kept across a
        // change of zoom or scroll would be stale.
        const CRenderContext& rc = view->GetRenderContext();
        return TestDriver::At(view->GetSafeHwnd(), rc.DocToDeviceX(x), rc.DocToDeviceY(y));
    }
    void Stroke(std::vector<POINT> points)
    {
        // There must be at least one point, since front() of an empty vector is undefined. A
        // single point sends no move at all, which makes the stroke a plain click.
        driver.Press(points.front());
        for (size_t i = 1; i < points.size(); ++i)
            driver.MoveMouse(points[i]);
        driver.Release(points.back());
        Settle();
    }
    void Command(UINT id) { ::SendMessage(view->GetSafeHwnd(), WM_COMMAND, id, 0); }
    // The drawn shape's outline record: its name and whether it is closed.
    std::pair<std::string, bool> Outline(CPageObject* object)
    {
        auto* shape = dynamic_cast<CShapeObject*>(object);
        if (!shape)
            return {"", false};
        // A successful lock has to be matched by ReleaseRecord, so there is no return between the
        // null check and the release.
        auto* record = static_cast<CShapeRecord*>(doc->GetDatabase()->LockRecord(shape->m_shape.m_shapeRecord));
        if (!record)
            return {"", false};
        // Closed: its last point is its first.
        const DWORD* words = record->m_outline.GetWords();
        std::vector<std::pair<DWORD, DWORD>> points;
        // The records vary in length, so the walk steps by the size that the word at i gives. A
        // size of 0 has to end it, because i would never advance.
        for (LONG i = 0; i < record->m_outline.GetWordCount();) {
            const int n = PathRecordWords(words[i]);
            if (n == 0)
                break;
            // The last two words of a record are taken as its end point. A record of 3 words at i
            // = 0 gives words 1 and 2; one of 7 words gives words 5 and 6. Anything shorter than 3
            // has no room for a point after its first word.
            if (n >= 3)
                points.emplace_back(words[i + n - 2], words[i + n - 1]);
            i += n;
        }
        // The name is copied into the string while the record is still locked. Two equal points
        // alone do not count as closed; it takes at least three.
        std::pair<std::string, bool> out{record->GetSharedName() ? record->GetSharedName() : "",
                                         points.size() > 2 && points.front() == points.back()};
        ReleaseRecord(record);
        return out;
    }
    int count = 0;
};

struct StrokeEnd {
    const char* name;
    int dx, dy;  // the release from the press, in pixels
    bool closed;
};

// GoogleTest finds this overload by argument type and prints the name in its messages instead of
// the struct's bytes.
void PrintTo(const StrokeEnd& c, std::ostream* os) { *os << c.name; }

class StrokeClosing : public DrawToolTest, public ::testing::WithParamInterface<StrokeEnd> {};

TEST_P(StrokeClosing, AStrokeEndingNearItsStartIsClosed)
{
    const StrokeEnd c = GetParam();
    Command(drawtool::kFreehand);
    ASSERT_EQ(view->GetEventHandler(), FreehandToolHandler);
    const POINT start = Screen(2900, 1200);
    // The two middle points are the same for each case, so the release point alone decides whether
    // the outline closes.
    Stroke({start, POINT{start.x + 40, start.y + 10}, POINT{start.x + 30, start.y + 50},
            POINT{start.x + c.dx, start.y + c.dy}});
    ASSERT_EQ(List()->GetCount(), count + 1);
    CPageObject* drawn = List()->Last();
    EXPECT_EQ(drawn->GetType(), OBJECT_SHAPE);
    const auto [name, closed] = Outline(drawn);
    EXPECT_TRUE(std::regex_match(name, std::regex("DRAW[0-9a-f]{16}"))) << name;
    EXPECT_EQ(closed, c.closed);
    EXPECT_EQ(view->GetEventHandler(), COrvView::DefaultEventHandler) << "one stroke, then the tool goes";
    CString step;
    Commands().GetUndoName(step);
    EXPECT_STREQ(step, "Drawing");
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(List()->GetCount(), count);
}

// The limit is not a plain distance: (6, 6) is about 8.5 pixels from the start and closes, while 7
// pixels to the left does not, although 7 to the right does.
INSTANTIATE_TEST_SUITE_P(Ends, StrokeClosing,
                         ::testing::Values(StrokeEnd{"six_right_six_down", 6, 6, true},
                                           StrokeEnd{"seven_right", 7, 0, true}, StrokeEnd{"seven_left", -7, 0, false},
                                           StrokeEnd{"far_away", 60, 60, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrawToolTest, AClickWithoutMovementDrawsNothingAndControlKeepsTheTool)
{
    Command(drawtool::kFreehand);
    const POINT p = Screen(2900, 1200);
    Stroke({p});
    EXPECT_EQ(List()->GetCount(), count);
    EXPECT_EQ(Commands().GetCount(), 0);
    // Control has to be down when the command is handled. It is let go before the strokes, so the
    // tool stays because of how it was picked and not because the key is held while drawing.
    driver.KeyDown(VK_CONTROL);
    Settle();
    Command(drawtool::kFreehand);
    driver.KeyUp(VK_CONTROL);
    Settle();
    Stroke({p, POINT{p.x + 30, p.y + 30}, POINT{p.x + 60, p.y}});
    Stroke({p, POINT{p.x + 20, p.y + 40}, POINT{p.x + 50, p.y + 10}});
    EXPECT_EQ(List()->GetCount(), count + 2);
    EXPECT_EQ(view->GetEventHandler(), FreehandToolHandler) << "picked with Control the tool stays";
    // Indices count from 0, so the two new shapes are at count and count + 1.
    EXPECT_NE(Outline(At(count)).first, Outline(At(count + 1)).first) << "each stroke its own outline";
}

TEST_F(DrawToolTest, TheCropToolCutsTheFrameAndMovesTheContentEachUndoable)
{
    Pick({0});
    ASSERT_TRUE(IsCroppableSelection(view));
    Command(drawtool::kCrop);
    ASSERT_EQ(view->GetEventHandler(), CropToolHandler);
    auto* object = At(0);
    // The page's bytes are kept at two stages, here and after the first crop, and each undo below
    // must land exactly on one of them.
    const std::vector<uint8_t> start = Records();
    const RECT before = object->GetBounds();
    // The right handle in by 30 pixels: the frame shrinks, the content keeps its place.
    const POINT right = Screen(before.right, (before.top + before.bottom) / 2);
    Stroke({right, POINT{right.x - 15, right.y}, POINT{right.x - 30, right.y}});
    EXPECT_LT(object->GetBounds().right, before.right);
    // 1.0 is the uncropped value, the one that the reset further down brings back.
    EXPECT_LT(object->m_common.m_cropRight, 1.0);
    EXPECT_EQ(view->GetEventHandler(), CropToolHandler) << "the tool stays";
    const std::vector<uint8_t> cropped = Records();
    // Dragged all the way past the left edge, the frame keeps some width.
    const POINT edge = Screen(object->GetBounds().right, (before.top + before.bottom) / 2);
    // The start point was worked out again from the current bounds, because the first crop moved
    // the right edge away from before.right.
    Stroke({edge, POINT{edge.x - 200, edge.y}, POINT{edge.x - 400, edge.y}});
    EXPECT_GT(object->GetBounds().right, object->GetBounds().left) << "a crop to nothing is refused";
    // The limited crop is a step of its own, so one undo goes back to the first crop and not to
    // the untouched picture.
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(Records(), cropped);
    // A drag inside moves the content within the frame, which stays.
    const RECT frame = object->GetBounds();
    const double left = object->m_common.m_cropLeft;
    const POINT middle = Screen((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    Stroke({middle, POINT{middle.x + 10, middle.y}, POINT{middle.x + 20, middle.y}});
    const RECT moved = object->GetBounds();
    EXPECT_TRUE(::EqualRect(&frame, &moved));
    // The frame's rectangle is unchanged, so the shift of the content shows only in the crop
    // values.
    EXPECT_NE(object->m_common.m_cropLeft, left);
    CString step;
    Commands().GetUndoName(step);
    EXPECT_STREQ(step, "Move Picture");
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(Records(), cropped);
    // Reset shows the whole content again, and is itself undoable.
    ResetPictureCrop(view);
    EXPECT_EQ(object->m_common.m_cropRight, 1.0);
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(Records(), cropped);
    // The reset and the content move are undone by now, which leaves the first crop as the next
    // step back.
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(Records(), start);
    // Selecting two objects returns the view to its own tool at the next event.
    SelectObject(Doc(), At(1));
    driver.MoveMouse(Screen(100, 100));
    Settle();
    EXPECT_EQ(view->GetEventHandler(), COrvView::DefaultEventHandler);
    EXPECT_FALSE(IsCroppableSelection(view));
}

}  // namespace
