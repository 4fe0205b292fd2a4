// The document's selection, as the document keeps it and as the mouse and keys change it in
// the view: page order, area selection, stepping with Tab, picking, Shift-picking through a
// stack, moving and resizing with the mouse (undoable), nudging with the arrow keys.
#include "tests/view/editing/editing_fixture.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The tests name places in document units or by object index, and these helpers turn them into
// screen points through the view's own render context. Each input helper ends with Settle, so the
// selection is read only after the view has handled the input.
class SelectionTest : public EditingTest {
protected:
    static bool Same(const RECT& a, const RECT& b) { return ::EqualRect(&a, &b) != 0; }
    // The zoom is fixed before a test maps its first point, since mouse positions and pixel sizes
    // are both taken from the view's render context. Without the focus the Tab, arrow and Control
    // keys would have no view to go to.
    void SetUp() override
    {
        EditingTest::SetUp();
        view->SetZoom(zoom::k100, TRUE);
        Settle();
        ::SetFocus(view->GetSafeHwnd());
    }
    // This overload hides the inherited Screen that returns the picture's pixels, which is why a
    // test wanting those writes ViewTest::Screen().
    POINT Screen(LONG x, LONG y) const
    {
        const CRenderContext& rc = view->GetRenderContext();
        return TestDriver::At(view->GetSafeHwnd(), rc.DocToDeviceX(x), rc.DocToDeviceY(y));
    }
    POINT Centre(int index) const
    {
        const RECT b = At(index)->GetBounds();
        return Screen((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    }
    // Shift goes down and is settled before the button is pressed, and comes up only after the
    // release has been handled, so the whole click is seen with Shift held.
    void Click(POINT p, bool shift = false)
    {
        if (shift) {
            driver.KeyDown(VK_SHIFT);
            Settle();
        }
        driver.Press(p);
        driver.Release(p);
        Settle();
        if (shift)
            driver.KeyUp(VK_SHIFT);
        Settle();
    }
    // The pointer stops halfway before it reaches the end, so the view gets a move while the drag
    // is under way as well as one at the final point.
    void Drag(POINT from, POINT to)
    {
        driver.Press(from);
        driver.MoveMouse(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
        driver.MoveMouse(to);
        driver.Release(to);
        Settle();
    }
    void Key(UINT key)
    {
        driver.Key(key);
        Settle();
    }
    // The vector is compared as a whole, so a test on it checks the order and the absence of
    // duplicates along with the membership.
    std::vector<CPageObject*> Selected() const { return GetSelection(doc.get()); }
};

TEST_F(SelectionTest, PickedInAnyOrderTheSelectionKeepsPageOrderAndEveryViewShowsItsMarks)
{
    // The reference picture is matched against the screen while nothing is selected. Only then can
    // a later difference be put down to the selection marks.
    const std::vector<COLORREF> page = Direct();
    ASSERT_EQ(Differences(ViewTest::Screen(), page), 0u);
    SelectObject(Doc(), At(5));
    SelectObject(Doc(), At(0));
    SelectObject(Doc(), At(2));
    // Object 2 is selected a second time on purpose: picked as 5, 0, 2, 2 the selection must read
    // 0, 2, 5, with object 2 in it once.
    SelectObject(Doc(), At(2));
    EXPECT_EQ(Selected(), (std::vector<CPageObject*>{At(0), At(2), At(5)}));
    Settle();
    EXPECT_GT(Differences(ViewTest::Screen(), page), 0u) << "the marks show";
    DeselectObject(Doc(), At(2));
    EXPECT_EQ(Selected(), (std::vector<CPageObject*>{At(0), At(5)}));
    DeselectAll(Doc());
    Settle();
    EXPECT_EQ(Differences(ViewTest::Screen(), page), 0u) << "and go with the selection";
}

struct AreaCase {
    const char* name;
    RECT band;  // relative to object 0's bound box
    bool picked;
};

void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.name; }

class AreaSelection : public SelectionTest, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(AreaSelection, OnlyWholeBoundBoxesArePicked)
{
    const AreaCase c = GetParam();
    const RECT b = At(0)->GetBounds();
    // Each side of the band is the box's side plus an offset. A left offset of 1 starts the band
    // one unit inside the box, and a bottom offset of -1 ends it one unit short; either is enough
    // to leave the object out, while four zeros, the box itself, still pick it.
    const RECT band{b.left + c.band.left, b.top + c.band.top, b.right + c.band.right, b.bottom + c.band.bottom};
    SelectObjectsInRect(Doc(), &band);
    EXPECT_EQ(IsObjectSelected(Doc(), At(0)), c.picked ? TRUE : FALSE);
    // The total is checked too, so a band that also caught a neighbour would fail even with object
    // 0 right.
    EXPECT_EQ(Selected().size(), c.picked ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Bands, AreaSelection,
                         ::testing::Values(AreaCase{"exactly_the_box", {0, 0, 0, 0}, true},
                                           AreaCase{"around_it", {-10, -10, 10, 10}, true},
                                           AreaCase{"cutting_its_left", {1, 0, 0, 0}, false},
                                           AreaCase{"cutting_its_bottom", {0, 0, 0, -1}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectionTest, AreaAndSelectAllLeaveOutExclusiveAndUnpickableObjects)
{
    At(1)->m_common.m_objectFlags |= OBJECT_NOT_PICKABLE;
    At(2)->m_common.m_handleFlags |= selflag::kExclusive;
    // A null rectangle selects over the whole page: the count below comes to all objects but the
    // two flagged ones.
    SelectObjectsInRect(Doc(), nullptr);
    EXPECT_FALSE(IsObjectSelected(Doc(), At(1)));
    EXPECT_FALSE(IsObjectSelected(Doc(), At(2)));
    EXPECT_EQ(int(Selected().size()), List()->GetCount() - 2);
    // An exclusive object selected by a click goes when an area selection starts.
    DeselectAll(Doc());
    Click(Centre(2));
    EXPECT_EQ(Selected(), std::vector<CPageObject*>{At(2)});
    // Object 2 is the only thing selected here, so its absence afterwards shows that the area
    // selection drops what it would not itself pick, instead of just adding to it.
    SelectObjectsInRect(Doc(), nullptr);
    EXPECT_FALSE(IsObjectSelected(Doc(), At(2)));
}

TEST_F(SelectionTest, TabAndShiftTabStepThroughThePage)
{
    struct Case {
        std::vector<int> selected;
        bool forward;
        int expected;  // -1: nothing selected afterwards
    };
    const int last = List()->GetCount() - 1;
    // With nothing selected Tab takes the first object and Shift+Tab the last. From object 3 they
    // go to 4 and 2. Stepping past either end does not wrap round but leaves nothing selected, and
    // so does a step from two selected objects.
    for (const Case& c : {Case{{}, true, 0}, Case{{}, false, last}, Case{{3}, true, 4}, Case{{3}, false, 2},
                          Case{{last}, true, -1}, Case{{0}, false, -1}, Case{{1, 2}, true, -1}}) {
        // The cases share one document, so what the previous step left selected has to go first.
        DeselectAll(Doc());
        for (int i : c.selected)
            SelectObject(Doc(), At(i));
        if (c.forward)
            Key(VK_TAB);
        else {
            // Key settles before it returns, so the Tab is handled while Shift is still down.
            driver.KeyDown(VK_SHIFT);
            Key(VK_TAB);
            driver.KeyUp(VK_SHIFT);
        }
        const std::vector<CPageObject*> expected =
            c.expected < 0 ? std::vector<CPageObject*>{} : std::vector<CPageObject*>{At(c.expected)};
        EXPECT_EQ(Selected(), expected) << c.selected.size() << " " << c.forward;
    }
}

TEST_F(SelectionTest, ClicksPickShiftClicksAddAndTakeOutAndAnEmptyPlaceClears)
{
    Click(Centre(0));
    EXPECT_EQ(Selected(), std::vector<CPageObject*>{At(0)});
    Click(Centre(1));
    EXPECT_EQ(Selected(), std::vector<CPageObject*>{At(1)});
    Click(Centre(7), true);
    EXPECT_EQ(Selected(), (std::vector<CPageObject*>{At(1), At(7)}));
    // Object 1 is already in the selection, so the same Shift-click that added object 7 now takes
    // object 1 out and leaves 7 alone.
    Click(Centre(1), true);
    EXPECT_EQ(Selected(), std::vector<CPageObject*>{At(7)});
    // Between the first two objects of the first row lies nothing.
    const RECT a = At(0)->GetBounds(), b = At(1)->GetBounds();
    Click(Screen((a.right + b.left) / 2, a.top + 100));
    EXPECT_TRUE(Selected().empty());
    Click(Centre(3));
    Key(VK_ESCAPE);
    EXPECT_TRUE(Selected().empty()) << "Escape drops the selection";
    // Were selecting recorded as a command, Undo would step through clicks before it reached a
    // real edit.
    EXPECT_EQ(Commands().GetCount(), 0) << "picking is no step of its own";
}

TEST_F(SelectionTest, ARubberBandPicksWhatLiesWhollyInsideIt)
{
    const RECT first = At(0)->GetBounds(), second = At(1)->GetBounds();
    // From above-left of the first object to just inside the second one's right edge.
    Drag(Screen(first.left - 200, first.top - 200), Screen(second.right - 200, second.bottom + 200));
    EXPECT_EQ(Selected(), std::vector<CPageObject*>{At(0)});
    // The band now ends 200 units beyond the second object's right edge instead of 200 short of
    // it, which is all that brings that object in.
    Drag(Screen(first.left - 200, first.top - 200), Screen(second.right + 200, second.bottom + 200));
    EXPECT_EQ(Selected(), (std::vector<CPageObject*>{At(0), At(1)}));
    // A band that never moved selects nothing.
    Click(Screen((first.right + second.left) / 2, first.top + 400));
    EXPECT_TRUE(Selected().empty());
}

TEST_F(SelectionTest, ShiftClicksStepDownThroughAStackAndBackToTheTop)
{
    // Three rectangles on one another in the gap between the first two objects.
    for (int i = 0; i < 3; ++i)
        Add(OBJECT_RECTANGLE, RECT{2750 + 20 * i, 1000, 3150, 2300});
    Settle();
    // The count is taken after the three were added, so the last three indices are theirs, the one
    // added last lying on top.
    const int n = List()->GetCount();
    CPageObject *bottom = At(n - 3), *middle = At(n - 2), *top = At(n - 1);
    // The point lies in all three rectangles: their left edges are 2750, 2770 and 2790, and they
    // share the right edge 3150, the top 1000 and the bottom 2300.
    const POINT p = Screen(3000, 1600);
    // A Shift-click on the selected object takes it out, and the next one picks the object below
    // it, so picks and empty selections alternate. After the bottom one the turn starts again at
    // the top. The clicks build on one another, so nothing may be deselected between them.
    const std::vector<std::vector<CPageObject*>> expected{{top}, {}, {middle}, {}, {bottom}, {}, {top}};
    for (size_t i = 0; i < expected.size(); ++i) {
        Click(p, true);
        EXPECT_EQ(Selected(), expected[i]) << "shift-click " << i;
    }
}

TEST_F(SelectionTest, ADragMovesTheSelectionAndUndoPutsItBack)
{
    // The stored records are kept from before the move, so that the undo is checked against the
    // whole stored state and not just the box.
    const std::vector<uint8_t> start = Records();
    Click(Centre(0));
    const RECT before = At(0)->GetBounds();
    const POINT from = Centre(0);
    Drag(from, POINT{from.x + 50, from.y + 30});
    const RECT after = At(0)->GetBounds();
    const LONG step = view->GetRenderContext().m_pixelSizeX;
    // The mouse moves 50 pixels, and step is the document units in one pixel. Positions are
    // rounded on the way between the two, hence the tolerance of one pixel.
    EXPECT_NEAR(after.left - before.left, 50 * step, step);
    EXPECT_NEAR(after.top - before.top, 30 * step, step);
    // An unchanged width tells a move from a resize that happened to shift the left edge.
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    ASSERT_EQ(Commands().GetCount(), 1);
    CString name;
    Commands().GetUndoName(name);
    EXPECT_STREQ(name, "Move");
    Key('Z');  // without Control: nothing
    EXPECT_EQ(Commands().GetCurrent(), 1);
    driver.KeyDown(VK_CONTROL);
    Key('Z');
    driver.KeyUp(VK_CONTROL);
    EXPECT_EQ(Records(), start);
    driver.KeyDown(VK_CONTROL);
    Key('Y');
    driver.KeyUp(VK_CONTROL);
    EXPECT_TRUE(Same(after, At(0)->GetBounds()));
    // A drag that comes back to where it began, and one dropped with Escape, record nothing.
    const POINT again = Centre(0);
    driver.Press(again);
    driver.MoveMouse(POINT{again.x + 40, again.y});
    // The object has left its place by now, so it is the net distance of zero at the release that
    // keeps this drag from being recorded.
    driver.MoveMouse(again);
    driver.Release(again);
    Settle();
    driver.Press(again);
    driver.MoveMouse(POINT{again.x + 40, again.y});
    // Escape comes while the button is still down; the release that follows, 40 pixels away, must
    // not finish the dropped drag.
    driver.Key(VK_ESCAPE);
    driver.Release(POINT{again.x + 40, again.y});
    Settle();
    // The one command is still the first move, which Control+Y brought back.
    EXPECT_EQ(Commands().GetCount(), 1);
    EXPECT_TRUE(Same(after, At(0)->GetBounds()));
}

TEST_F(SelectionTest, DraggingACornerHandleResizesAndUndoTakesItBack)
{
    Click(Centre(0));
    const RECT before = At(0)->GetBounds();
    // The object is selected by the click above, so a press on its bottom right corner lands on a
    // handle; the opposite corner has to stay exactly where it was.
    const POINT corner = Screen(before.right, before.bottom);
    Drag(corner, POINT{corner.x + 40, corner.y + 20});
    const RECT after = At(0)->GetBounds();
    const LONG step = view->GetRenderContext().m_pixelSizeX;
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_NEAR(after.right - before.right, 40 * step, 2 * step);
    EXPECT_NEAR(after.bottom - before.bottom, 20 * step, 2 * step);
    CString name;
    Commands().GetUndoName(name);
    EXPECT_STREQ(name, "Resize");
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_TRUE(Same(before, At(0)->GetBounds()));
}

TEST_F(SelectionTest, ArrowKeysNudgeByAPixelAndPressesInARowAreOneStep)
{
    Click(Centre(0));
    const RECT before = At(0)->GetBounds();
    const LONG step = view->GetRenderContext().m_pixelSizeX;
    Key(VK_RIGHT);
    Key(VK_RIGHT);
    Key(VK_DOWN);
    // Two presses to the right and one down add up in the box, yet they are held as one command,
    // so the single undo below takes back all three.
    EXPECT_EQ(At(0)->GetBounds().left, before.left + 2 * step);
    EXPECT_EQ(At(0)->GetBounds().top, before.top + step);
    EXPECT_EQ(Commands().GetCount(), 1);
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_TRUE(Same(before, At(0)->GetBounds()));
}

}  // namespace
