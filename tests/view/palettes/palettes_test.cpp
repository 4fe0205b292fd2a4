/*
 * Checks where a palette window is placed and what a pick from it does to selected objects, to the
 * defaults for new ones, to the undo list and to the drawn shape tool. The placement cases call
 * PlacePalette directly with plain rectangles. The other tests send a command to the view, which
 * opens a window of FakePalettes and loads it with the current value. Pick then stores the test's
 * value, closes the window and sends the owner the command the palette was created with, upon
 * which the view reads the value back. The fakes must be registered before the first command and
 * closed before the view goes.
 */
#include "view/palettes/palettes.h"

#include "pageobjects/shapeobject.h"
#include "tests/view/core/view_fixture.h"
#include "tests/view/palettes/fake_palettes.h"
#include "view/editing/documentedits.h"
#include "view/selection/selection.h"
#include "view/tools/viewtools.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// One placement: the palette's size, the button it belongs to and the corner expected. The button
// counts only when onBar is set, and below stands last so that cases for palettes beside their
// button can leave it out.
struct PlaceCase {
    const char* name;
    SIZE palette;
    bool onBar;
    RECT button;
    POINT want;
    bool below = false;
};
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class PalettePlacement : public testing::TestWithParam<PlaceCase> {};

TEST_P(PalettePlacement, BesideItsButtonOrInTheViewAndAlwaysOnTheScreen)
{
    const PlaceCase& c = GetParam();
    const RECT view{100, 100, 500, 400};
    // A null button means that no tool bar shows it, and the view's rectangle decides instead. The
    // screen is 800 by 600 in every case.
    const POINT at = PlacePalette(c.palette, c.onBar ? &c.button : nullptr, view, SIZE{800, 600}, c.below);
    EXPECT_EQ(at.x, c.want.x);
    EXPECT_EQ(at.y, c.want.y);
}

// In the first case x is the button's right edge, 64, and y is its middle less half the palette,
// 211 - 30 = 181. Under a button the axes swap: x is 312 - 50 = 262 and y is the bottom edge, 43.
// The result is then kept on the screen: 784 + 100 passes 800, so x becomes 700. For a palette
// larger than the screen the left and top limits win, which gives 0, 0 and not a negative corner.
INSTANTIATE_TEST_SUITE_P(
    Places, PalettePlacement,
    testing::Values(PlaceCase{"right of the button, centred on it", {100, 60}, true, {40, 200, 64, 223}, {64, 181}},
                    PlaceCase{"no button: the middle of the view", {100, 60}, false, {}, {250, 220}},
                    PlaceCase{"near the right edge: moved left", {100, 60}, true, {760, 200, 784, 223}, {700, 181}},
                    PlaceCase{"near the bottom: moved up", {100, 60}, true, {40, 580, 64, 600}, {64, 540}},
                    PlaceCase{"above the top: moved down", {100, 60}, true, {40, 0, 64, 10}, {64, 0}},
                    PlaceCase{"larger than the screen: from the corner", {900, 700}, false, {}, {0, 0}},
                    PlaceCase{"warp shapes: centred under the button", {100, 60}, true, {300, 20, 324, 43}, {262, 43}, true},
                    PlaceCase{"warp shapes near the right edge", {100, 60}, true, {760, 20, 784, 43}, {700, 43}, true}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return "case" + std::to_string(info.index); });

// Joins the view fixture to the fake palettes. The helpers work through window messages and mouse
// input, so that the tests take the same path as a user's commands.
class PaletteTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        RegisterViewTools();
        RegisterViewPalettes(&palettes);
        // The outline the fake gallery hands out with any shape name, drawn in a square from 0 to
        // FIXED_ONE.
        palettes.m_triangle.MoveTo(0, FIXED_ONE);
        palettes.m_triangle.LineTo(FIXED_ONE / 2, 0);
        palettes.m_triangle.LineTo(FIXED_ONE, FIXED_ONE);
        palettes.m_triangle.AddClose();
        palettes.m_triangle.AddEnd();
        view->SetZoom(zoom::k100, TRUE);
        Settle();
        ::SetFocus(view->GetSafeHwnd());
    }
    void TearDown() override
    {
        // The palette windows belong to the view's window and the registered pointer leads to a
        // member of this fixture, so both are cleared while the view still exists.
        palettes.CloseAll();
        ViewTest::TearDown();
    }
    void Command(UINT id) { ::SendMessage(view->GetSafeHwnd(), WM_COMMAND, id, 0); }
    BOOL Checked(UINT id) { return CommandChecked(view, id); }
    // Takes a point in document units through the view's current zoom and scroll to the place
    // where the test's mouse must go.
    POINT At(LONG x, LONG y) const
    {
        const CRenderContext& rc = view->GetRenderContext();
        return TestDriver::At(view->GetSafeHwnd(), rc.DocToDeviceX(x), rc.DocToDeviceY(y));
    }
    // Chooses the tool by its command and drags from one corner of r to the other. A new object
    // goes to the end of the page's list, so the last one is the result. It is left selected,
    // which the palette commands after it rely on.
    CPageObject* Draw(UINT tool, RECT r)
    {
        Command(tool);
        driver.Press(At(r.left, r.top));
        driver.MoveMouse(At((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        driver.MoveMouse(At(r.right, r.bottom));
        driver.Release(At(r.right, r.bottom));
        Settle();
        return doc->GetCurrentObjectList()->Last();
    }
    // The picture without the selection's marks against the page drawn directly.
    size_t UnmarkedDifferences()
    {
        // This drops the selection for the caller too: a test that goes on to use a palette on the
        // object has to select it again.
        DeselectAll(doc.get());
        Settle();
        return Differences(Screen(), Direct());
    }
    static LONG Attribute(CPageObject* object, int attribute)
    {
        CObjectAttributes set(nullptr);
        object->GetAttributes(&set, FALSE);
        // A recognisable start value: if Get were to leave v alone, the comparison would fail on
        // 0x12345 and not on a random number.
        LONG v = 0x12345;
        set.Get(attribute, &v);
        return v;
    }
    FakePalettes palettes;
};

// Follows one palette all the way: opened and checked in the menu, loaded from the selected
// rectangle, placed, picked from and closed.
TEST_F(PaletteTest, APaletteOpensWithTheObjectsColourAndItsPickColoursTheObject)
{
    CPageObject* box = Draw(viewtool::kRectangleTool, RECT{1800, 1800, 3600, 3600});
    ASSERT_EQ(box->GetType(), OBJECT_RECTANGLE);
    const LONG before = Attribute(box, ATTR_FILL_COLOR);
    Command(palettecmd::kFillColour);
    ASSERT_TRUE(palettes.IsOpen(CPaletteWindows::kFill));
    EXPECT_TRUE(Checked(palettecmd::kFillColour));
    EXPECT_TRUE(AnyPaletteOpen());
    EXPECT_EQ(palettes.m_loaded[CPaletteWindows::kFill].colour, before) << "loaded with the object's fill";
    // In the middle of the view: no tool bar carries the button here.
    RECT placed, area;
    ::GetWindowRect(palettes.Window(CPaletteWindows::kFill), &placed);
    view->GetViewRect(&area);
    // The view's rectangle is in client coordinates and GetWindowRect gives screen ones, so the
    // centre is converted before the two are compared. The tolerance of 1 allows for the halves
    // lost in whole division.
    POINT centre{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    ::ClientToScreen(view->GetSafeHwnd(), &centre);
    EXPECT_NEAR((placed.left + placed.right) / 2, centre.x, 1);

    // The bytes from the top are black, yellow, magenta and cyan, so 0x00FF00FF has full yellow
    // and full cyan.
    PaletteValue green;
    green.colour = 0x00FF00FF;  // cyan and yellow
    palettes.Pick(CPaletteWindows::kFill, green);
    Settle();
    EXPECT_EQ(Attribute(box, ATTR_FILL_COLOR), green.colour);
    EXPECT_FALSE(AnyPaletteOpen());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(UnmarkedDifferences(), 0u) << "the object drawn again in its new colour";

    // A colour palette without a current colour gives none.
    SelectObject(doc.get(), box);
    Command(palettecmd::kLineColour);
    // Pick uses SendMessage, which returns only when the view has handled the command, so the
    // attribute can be read at once. An object without a line colour holds -2, whereas a palette
    // without a current colour holds -1.
    palettes.Pick(CPaletteWindows::kLineColour, PaletteValue{});
    EXPECT_EQ(Attribute(box, ATTR_OUTLINE_COLOR), -2);
}

// The ellipse stays selected through the whole loop, so each palette in turn works on what the
// ones before it left.
TEST_F(PaletteTest, TheCommandClosesAnOpenPaletteAndEachPaletteSetsOnlyItsOwnAttributes)
{
    CPageObject* box = Draw(viewtool::kEllipseTool, RECT{1800, 1800, 3600, 3600});
    struct Case {
        UINT command;
        CPaletteWindows::Which which;
        PaletteValue pick;
        int attribute;
        LONG want;
    };
    PaletteValue line;
    line.style = -1, line.variant = 0, line.width = 4 * FIXED_ONE;
    PaletteValue shadow;
    shadow.style = 1, shadow.variant = 0, shadow.x = 2 * FIXED_ONE, shadow.y = -2 * FIXED_ONE;
    PaletteValue colour;
    colour.colour = 0x7F000000;
    for (const Case& c : {Case{palettecmd::kLineStyle, CPaletteWindows::kLine, line, ATTR_OUTLINE_WIDTH, 4 * FIXED_ONE},
                          Case{palettecmd::kShadowStyle, CPaletteWindows::kShadow, shadow, ATTR_SHADOW_X, 2 * FIXED_ONE},
                          Case{palettecmd::kShadowColour, CPaletteWindows::kShadowColour, colour, ATTR_SHADOW_COLOR,
                               0x7F000000}}) {
        // Read afresh in each round, before the palette opens, so a change of the fill is blamed
        // on the command that made it.
        const LONG fill = Attribute(box, ATTR_FILL_COLOR);
        Command(c.command);
        ASSERT_TRUE(palettes.IsOpen(c.which)) << c.command;
        // The same command opens and closes in turn. This second one closes the palette with
        // nothing picked, and the third opens it again for the pick.
        Command(c.command);
        EXPECT_FALSE(palettes.IsOpen(c.which)) << c.command << ": the command again closes it";
        EXPECT_FALSE(Checked(c.command));
        Command(c.command);
        palettes.Pick(c.which, c.pick);
        EXPECT_EQ(Attribute(box, c.attribute), c.want) << c.command;
        EXPECT_EQ(Attribute(box, ATTR_FILL_COLOR), fill) << c.command << ": the fill stays";
    }
}

// With nothing selected a pick goes to the defaults for new objects. The test looks for it in the
// next rectangle drawn and in what the palette loads afterwards, and makes sure that the page and
// the undo list are left alone.
TEST_F(PaletteTest, WithNoObjectAPickChangesWhatTheNextObjectTakes)
{
    // Cleared first, so that the flag checked after the pick can only have been set by the pick.
    doc->SetModifiedFlag(FALSE);
    CPageObject* first = doc->GetCurrentObjectList()->First();
    const LONG firstFill = Attribute(first, ATTR_FILL_COLOR);
    Command(palettecmd::kFillColour);
    PaletteValue red;
    red.colour = 0x00FFFF00;  // magenta and yellow
    palettes.Pick(CPaletteWindows::kFill, red);
    EXPECT_FALSE(doc->IsModified()) << "nothing on the page changed";
    EXPECT_EQ(Attribute(first, ATTR_FILL_COLOR), firstFill);
    CPageObject* box = Draw(viewtool::kRectangleTool, RECT{1800, 1800, 3600, 3600});
    EXPECT_EQ(Attribute(box, ATTR_FILL_COLOR), red.colour);
    // Nothing selected again, the palette shows the defaults; a pick there records nothing.
    DeselectAll(doc.get());
    Command(palettecmd::kFillColour);
    EXPECT_EQ(palettes.m_loaded[CPaletteWindows::kFill].colour, red.colour);
    const BOOL couldUndo = DocumentCommands(doc.get()).CanUndo();
    ASSERT_TRUE(couldUndo) << "the rectangle's making";
    // The name of the newest undo step is taken before and after the pick. It is still the
    // rectangle's as long as the pick adds no step of another name.
    CString before;
    DocumentCommands(doc.get()).GetUndoName(before);
    Command(palettecmd::kLineColour);
    PaletteValue black;
    black.colour = static_cast<LONG>(0xFF000000);
    palettes.Pick(CPaletteWindows::kLineColour, black);
    CString after;
    DocumentCommands(doc.get()).GetUndoName(after);
    EXPECT_EQ(std::string(before), std::string(after)) << "no undo step for the defaults";
}

TEST_F(PaletteTest, AMixedSelectionOpensWithNoColourAndOnePickColoursAllInOneUndoStep)
{
    CPageObject* red = Draw(viewtool::kRectangleTool, RECT{1800, 1800, 3600, 3600});
    CPageObject* blue = Draw(viewtool::kRectangleTool, RECT{5400, 1800, 7200, 3600});
    // The two fills are applied to the objects directly, not through a palette, so the step undone
    // below is the pick. One attribute set serves both, the second Set replacing the first colour.
    CObjectAttributes look(doc->GetDatabase());
    look.Set(ATTR_FILL_COLOR, 0x00FFFF00, FALSE);
    red->ApplyAttributes(&look);
    look.Set(ATTR_FILL_COLOR, 0x00FF0000, FALSE);
    blue->ApplyAttributes(&look);
    DeselectAll(doc.get());
    SelectObject(doc.get(), red);
    SelectObject(doc.get(), blue);
    Command(palettecmd::kFillColour);
    EXPECT_EQ(palettes.m_loaded[CPaletteWindows::kFill].colour, -1) << "mixed: no current colour";
    PaletteValue green;
    green.colour = 0x00FF00FF;
    palettes.Pick(CPaletteWindows::kFill, green);
    Settle();
    EXPECT_EQ(Attribute(red, ATTR_FILL_COLOR), green.colour);
    EXPECT_EQ(Attribute(blue, ATTR_FILL_COLOR), green.colour);
    EXPECT_EQ(UnmarkedDifferences(), 0u);
    // A single undo has to restore two different colours, so the step must keep each object's own
    // earlier fill and not one value for the whole selection.
    ASSERT_TRUE(UndoEdit(doc.get()));
    Settle();
    EXPECT_EQ(Attribute(red, ATTR_FILL_COLOR), 0x00FFFF00) << "one step takes both back";
    EXPECT_EQ(Attribute(blue, ATTR_FILL_COLOR), 0x00FF0000);
    EXPECT_EQ(UnmarkedDifferences(), 0u);
    ASSERT_TRUE(RedoEdit(doc.get()));
    EXPECT_EQ(Attribute(red, ATTR_FILL_COLOR), green.colour);
}

// The shapes command does two things at once: it switches to the creation tool and opens the
// gallery. The pick only names the shape, and the drag afterwards makes the object.
TEST_F(PaletteTest, TheShapeGalleryPicksTheShapeTheDrawnShapeToolMakes)
{
    const int before = doc->GetCurrentObjectList()->GetCount();
    Command(palettecmd::kShapes);
    EXPECT_EQ(view->GetEventHandler(), CreationToolHandler);
    EXPECT_EQ(view->m_createKind, viewtool::kDrawnShapeKind);
    ASSERT_TRUE(palettes.IsOpen(CPaletteWindows::kShapes));
    // Must be set before Pick: ReadShape reports no shape while the name is null. The shape
    // travels through ReadShape, so the value given to Pick is left empty.
    palettes.m_shapeName = "Triangle";
    palettes.Pick(CPaletteWindows::kShapes, PaletteValue{});
    ASSERT_STREQ(view->m_currentShape.m_name, "Triangle");
    EXPECT_EQ(view->GetEventHandler(), CreationToolHandler) << "the tool stays for the drag";
    driver.Press(At(1800, 1800));
    driver.MoveMouse(At(2700, 2700));
    driver.MoveMouse(At(3600, 3600));
    driver.Release(At(3600, 3600));
    Settle();
    ASSERT_EQ(doc->GetCurrentObjectList()->GetCount(), before + 1);
    auto* shape = dynamic_cast<CShapeObject*>(doc->GetCurrentObjectList()->Last());
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->GetType(), OBJECT_SHAPE);
    EXPECT_GT(shape->m_shape.m_shapeRecord, 0);
    // Adding the same shape again has to return the number the object already holds, so that
    // objects of one shape share a record.
    EXPECT_EQ(doc->GetDatabase()->AddShapeRecordRef(view->m_currentShape), shape->m_shape.m_shapeRecord)
        << "the document's one record of that name";
    EXPECT_EQ(UnmarkedDifferences(), 0u);

    // Picked again with the gallery closed, the command switches the tool off.
    Command(palettecmd::kShapes);
    // Close destroys the window without sending the view a command, so the next command finds the
    // tool still chosen but no gallery open.
    palettes.Close(CPaletteWindows::kShapes);
    Command(palettecmd::kShapes);
    EXPECT_EQ(view->GetEventHandler(), COrvView::DefaultEventHandler);
}

// The gallery is closed without a pick and m_shapeName stays null, so the tool has no shape to
// draw. The drag must leave the object count as it was and still end with the default handler, not
// with a tool that does nothing.
TEST_F(PaletteTest, WithoutAPickedShapeTheDrawnShapeToolMakesNothing)
{
    const int before = doc->GetCurrentObjectList()->GetCount();
    Command(palettecmd::kShapes);
    palettes.Close(CPaletteWindows::kShapes);
    driver.Press(At(1800, 1800));
    driver.MoveMouse(At(3600, 3600));
    driver.Release(At(3600, 3600));
    Settle();
    EXPECT_EQ(doc->GetCurrentObjectList()->GetCount(), before);
    EXPECT_EQ(view->GetEventHandler(), COrvView::DefaultEventHandler);
}

}  // namespace
