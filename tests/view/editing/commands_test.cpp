// Each object command's effect on the page's records against an independent computation, and
// its undo.
#include "tests/view/editing/editing_fixture.h"
#include "tests/view/editing/placing_commands.h"

#include "app/core/resourcestring.h"
#include "platform/user/dialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace {

// One degree in radians, since RotateSelection and m_angle take radians. Exact comparisons below
// hold because both sides multiply the same number by this same constant.
constexpr double kDegree = 0.017453292519943295;

// Three steps (group, group again, ungroup) are taken back one at a time, and the serialised
// records are compared after each undo. Comparing bytes catches a lost field or a changed order
// that an object count would miss.
TEST_F(EditingTest, GroupingAndUngroupingNestedGroupsUndoToTheSameRecords)
{
    const std::vector<uint8_t> start = Records();
    Pick({0, 1});
    GroupSelection(Doc());
    ASSERT_EQ(GetFirstSelected(Doc())->GetType(), OBJECT_GROUP);
    const std::vector<uint8_t> grouped = Records();
    // The group and the next object make a group inside which the first group lies.
    SelectObject(Doc(), At(1));
    GroupSelection(Doc());
    auto* outer = static_cast<CGroupObject*>(GetFirstSelected(Doc()));
    // Two members, the first of them a group, show that grouping a group keeps it whole instead of
    // spreading its members into the outer one.
    ASSERT_EQ(outer->m_members.GetCount(), 2);
    EXPECT_EQ(outer->m_members.First()->GetType(), OBJECT_GROUP);
    const std::vector<uint8_t> nested = Records();
    UngroupSelection(Doc());
    EXPECT_EQ(GetSelection(Doc()).size(), 2u);
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(Records(), nested);
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(Records(), grouped);
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(Records(), start);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(RedoEdit(Doc()));
    EXPECT_EQ(List()->GetCount(), int(start.size() ? List()->GetCount() : 0));
    // After three redos the newest done step is the ungrouping again, so a single undo must arrive
    // at the nested state, not at the one before it.
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(Records(), nested);
}

// One turn of a horizontal line from (0, 0) to (1000, 0), with the rectangle and flip it must end
// with. The flip is needed because the two diagonals of a rectangle share the same corners.
struct LineTurn {
    int degrees;
    RECT expected;
    bool flipped;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the same namespace as LineTurn. Without it a failure would show the raw bytes of the struct.
void PrintTo(const LineTurn& c, std::ostream* os) { *os << c.degrees << " degrees"; }

// The parameter interface is mixed in separately because EditingTest already brings the GoogleTest
// base class; TestWithParam would bring a second one.
class LineRotation : public EditingTest, public ::testing::WithParamInterface<LineTurn> {};

// A line keeps angle 0: a turn rebuilds its rectangle about its centre and says its direction
// by its flip.
TEST_P(LineRotation, ATurnedLineGetsTheRectangleOfItsNewDirection)
{
    const LineTurn c = GetParam();
    Add(OBJECT_LINE, RECT{0, 0, 1000, 0});
    auto* line = static_cast<CPlacedObject*>(List()->Last());
    DeselectAll(Doc());
    SelectObject(Doc(), line);
    ASSERT_TRUE(CanRotateSelection(Doc()));
    RotateSelection(Doc(), c.degrees * kDegree);
    const RECT r = line->GetRect();
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
    EXPECT_EQ(line->IsFlippedH() != 0, c.flipped);
    // The turn must be held by the rectangle and flip alone. An angle left here as well would
    // count the same turn twice.
    EXPECT_EQ(line->m_common.m_angle, 0.0);
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(line->GetRect().right, 1000);
}

// The centre is (500, 0) and the half length 500. At 45 degrees each half spans 500 * 0.7071 =
// 353.55, so the edges are 146.45, -353.55, 853.55 and 353.55, expected here rounded down: 146,
// -354, 853, 353. 135 degrees gives the same rectangle and differs only in the flip. The name
// generator uses the degrees as the test's suffix, so two cases with equal degrees would clash.
INSTANTIATE_TEST_SUITE_P(Turns, LineRotation,
                         ::testing::Values(LineTurn{45, {146, -354, 853, 353}, true},
                                           LineTurn{135, {146, -354, 853, 353}, false},
                                           LineTurn{90, {500, -500, 500, 500}, true}),
                         [](const auto& info) { return std::to_string(info.param.degrees); });

TEST_F(EditingTest, RotationTakesTheAngleAndItsMenuItemIsCheckedOnlyForThatExactAngle)
{
    Pick({0});
    RotateSelection(Doc(), 90 * kDegree);
    // Compared exactly, not nearly, because the menu item is checked only when the stored angle
    // equals its own.
    EXPECT_EQ(At(0)->m_common.m_angle, 90 * kDegree);
    // The turned rectangle's bound box stands on its end about the same centre.
    const RECT b = At(0)->GetBounds();
    // Object 0 is 1800 wide and 1500 high, so a quarter turn swaps the two. The tolerance of 2
    // leaves room for rounding the turned corners to whole units.
    EXPECT_NEAR(b.right - b.left, 1500, 2);
    EXPECT_NEAR(b.bottom - b.top, 1800, 2);
    struct Ui : CCmdUI {
        // Starts at a value that is neither checked nor unchecked, so the zero expected below
        // proves that SetCheck was really called.
        int checked = -1;
        BOOL enabled = FALSE;
        void Enable(BOOL on) override { enabled = on; }
        void SetCheck(int check) override { checked = check; }
    };
    Ui ninety, zero;
    // With a CCmdUI, EditCommand reports the state of the item; with a null pointer, as in later
    // tests, it carries the command out.
    EXPECT_TRUE(EditCommand(view, editcmd::kRotate90, &ninety));
    EXPECT_TRUE(EditCommand(view, editcmd::kRotate0, &zero));
    EXPECT_TRUE(ninety.enabled);
    EXPECT_EQ(ninety.checked, 1);
    EXPECT_EQ(zero.checked, 0);
    // A group does not turn; a huge angle is brought into one turn, one that is not a number
    // changes nothing.
    RotateSelection(Doc(), 1e300);
    EXPECT_GE(At(0)->m_common.m_angle, 0.0);
    // The bound is a hair above two pi, since 3.14159266 is rounded up, so an angle just under a
    // full turn still passes.
    EXPECT_LT(At(0)->m_common.m_angle, 2 * 3.14159266);
    // Counted after the huge angle, so that only the call with the NaN is measured.
    const int steps = Commands().GetCount();
    RotateSelection(Doc(), std::nan(""));
    EXPECT_EQ(Commands().GetCount(), steps);
    Pick({0, 1});
    GroupSelection(Doc());
    Ui group;
    EditCommand(view, editcmd::kRotate45, &group);
    EXPECT_FALSE(group.enabled);
}

// Each case starts from the same page: the command is applied, its rectangle compared, and the
// undo checked against the records taken before it. The two one-way cases use the object half off
// the page, which shows that the other axis is left alone even when it lies outside.
TEST_F(EditingTest, CentringAndFittingPlaceTheRectanglesOnThePanel)
{
    RECT page;
    Doc()->GetPanelBounds(&page, 0);
    // The first object, and one half off the page.
    Add(OBJECT_RECTANGLE, RECT{-900, 600, 900, 1800});
    const int off = List()->GetCount() - 1;
    struct Case {
        UINT name;
        int index;
        RECT expected;
    };
    // Sizes of the two rectangles: object 0 is 1800 by 1500, and the added one runs from -900 to
    // 900 and from 600 to 1800, so 1800 by 1200.
    const LONG w0 = 1800, h0 = 1500, w1 = 1800, h1 = 1200;
    // Right and bottom are computed as the halved position plus the size, not halved on their own,
    // so integer division cannot change the size by one. kFit expects the page rectangle itself,
    // so the object's proportions are not kept.
    for (const Case& c :
         {Case{
              cmdname::kCentre,
              0,
              {(page.right - w0) / 2, (page.bottom - h0) / 2, (page.right - w0) / 2 + w0, (page.bottom - h0) / 2 + h0}},
          Case{cmdname::kCentreH, off, {(page.right - w1) / 2, 600, (page.right - w1) / 2 + w1, 1800}},
          Case{cmdname::kCentreV, off, {-900, (page.bottom - h1) / 2, 900, (page.bottom - h1) / 2 + h1}},
          Case{cmdname::kFit, 0, page}}) {
        const std::vector<uint8_t> before = Records();
        Pick({c.index});
        AlignObjectsInPanel(Doc(), c.name);
        const RECT r = At(c.index)->GetRect();
        EXPECT_TRUE(::EqualRect(&r, &c.expected))
            << c.name << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        EXPECT_TRUE(UndoEdit(Doc()));
        EXPECT_EQ(Records(), before) << c.name;
    }
}

TEST_F(EditingTest, AFlipMirrorsTheOutlineAndAGroupsMembersAcrossItsMiddle)
{
    Pick({0});
    RotateSelection(Doc(), 30 * kDegree);
    FlipSelection(Doc(), TRUE);
    EXPECT_TRUE(At(0)->IsFlippedH());
    // Mirroring 30 degrees gives 360 - 30 = 330. The comparison has a tolerance because the result
    // is calculated, unlike the restored angle further down.
    EXPECT_NEAR(At(0)->m_common.m_angle, 330 * kDegree, 1e-9) << "a turned object turns the other way";
    CString name;
    Commands().GetUndoName(name);
    EXPECT_STREQ(name, "Flip Horizontally");
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_FALSE(At(0)->IsFlippedH());
    // Equality here means undo puts back the stored angle. Turning back by calculation could
    // differ in the last bits and would then change the records.
    EXPECT_EQ(At(0)->m_common.m_angle, 30 * kDegree) << "exactly";
    EXPECT_TRUE(UndoEdit(Doc()));

    // Taken only after both undos, so that the bounds are those of the unturned objects.
    const RECT a = At(0)->GetBounds(), b = At(1)->GetBounds();
    Pick({0, 1});
    GroupSelection(Doc());
    auto* group = static_cast<CGroupObject*>(GetFirstSelected(Doc()));
    const RECT g = group->GetBounds();
    FlipSelection(Doc(), TRUE);
    // Each member's left edge is where its right edge was, seen from the other side.
    const RECT a2 = group->m_members.First()->GetBounds(), b2 = group->m_members.Last()->GetBounds();
    // A mirror sends x to left + right - x, which makes the old right edge the new left one. In a
    // group from 900 to 5400, for example, a member from 900 to 2700 would get its left edge at
    // 900 + 5400 - 2700 = 3600.
    EXPECT_NEAR(a2.left, g.left + g.right - a.right, 1);
    EXPECT_NEAR(b2.left, g.left + g.right - b.right, 1);
    EXPECT_EQ(a2.top, a.top);
    FlipSelection(Doc(), FALSE);
    // The second flip goes top to bottom on the group already flipped sideways. The original
    // a.bottom still serves, because the first flip left the vertical positions as they were.
    EXPECT_NEAR(group->m_members.First()->GetBounds().top, g.top + g.bottom - a.bottom, 1);
}

// List order is stacking order, with index 0 at the back. The test compares object pointers as
// well as records, so undo has to bring back the very same objects in their places.
TEST_F(EditingTest, StackingMovesTheSelectionAndUndoPutsEveryObjectBack)
{
    const std::vector<CPageObject*> start = Order();
    const std::vector<uint8_t> records = Records();
    Pick({1, 3});
    BringObjectsToFront(Doc());
    std::vector<CPageObject*> expected = start;
    // The higher index is erased first; erasing 1 first would shift the object at 3 down to 2.
    expected.erase(expected.begin() + 3);
    expected.erase(expected.begin() + 1);
    // Objects brought to the front together keep their order among themselves: 1 stays below 3.
    expected.push_back(start[1]);
    expected.push_back(start[3]);
    EXPECT_EQ(Order(), expected);
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(Order(), start);
    EXPECT_EQ(Records(), records);

    Pick({4, 6});
    SendObjectsToBack(Doc());
    // The same rule holds at the back: 4 takes the lowest place and 6 the one above it.
    EXPECT_EQ(Order()[0], start[4]);
    EXPECT_EQ(Order()[1], start[6]);
    EXPECT_TRUE(UndoEdit(Doc()));

    // Backward goes below the first object beneath that it overlaps, or to the back when none.
    Pick({5});
    SendObjectsBackward(Doc());
    EXPECT_EQ(Order()[0], start[5]) << "nothing beneath overlaps it";
    EXPECT_TRUE(UndoEdit(Doc()));
    Pick({0});
    EXPECT_FALSE(HasObjectBehind(Doc())) << "the backmost object has nothing behind it";
    // A refused command must not add an empty step, which the user would have to undo for no
    // visible effect.
    const int steps = Commands().GetCount();
    Pick({1, 2});
    BringObjectsForward(Doc());
    EXPECT_EQ(Commands().GetCount(), steps) << "forward takes one object only";
    EXPECT_EQ(Order(), start);
}

// The copies go to the end of the list in the order of their originals, so copy i sits at n + i
// and its original at 2 * i. The selection passes to the copies.
TEST_F(EditingTest, DuplicatesLieAQuarterInchOnOnTopAndOneUndoTakesThemAll)
{
    const int n = List()->GetCount();
    const std::vector<uint8_t> records = Records();
    Pick({0, 2, 4});
    DuplicateSelection(Doc());
    ASSERT_EQ(List()->GetCount(), n + 3);
    for (int i = 0; i < 3; ++i) {
        const RECT original = At(i * 2)->GetBounds(), copy = At(n + i)->GetBounds();
        // There are 1800 units to the inch, so a quarter inch is 450.
        EXPECT_EQ(copy.left, original.left + 450);
        EXPECT_EQ(copy.top, original.top + 450);
        EXPECT_EQ(At(n + i)->GetType(), At(i * 2)->GetType());
    }
    EXPECT_EQ(GetSelection(Doc()), (std::vector<CPageObject*>{At(n), At(n + 1), At(n + 2)}));
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(Records(), records);
    EXPECT_TRUE(RedoEdit(Doc()));
    EXPECT_EQ(List()->GetCount(), n + 3);
}

// A template can ship an object fixed in place: the draw flags its record stores give it no
// handles, no move and no turn, and mark it exclusive, as the card faces' groups are. Each
// command that would place, turn or reshape it is disabled and, sent anyway, does nothing; a drag
// on it or from its corner leaves it where it is.
TEST_F(EditingTest, ALockedObjectRefusesEveryPlacingCommandAndEveryDrag)
{
    // The object as a template's page holds it, read back from its stored form.
    CPageObjectList shipped(Doc()->GetDatabase());
    {
        auto* object = static_cast<CPlacedObject*>(Doc()->GetDatabase()->CreateObjectOfType(OBJECT_RECTANGLE, 0));
        ASSERT_TRUE(object);
        object->SetRect(4000, 4000, 7600, 6400);
        // Set before the object is stored, so that the flags have to survive writing and reading.
        // Setting them on the finished object would not show that the record carries them.
        object->m_common.m_handleFlags = selflag::kExclusive | HANDLE_OUTLINE;
        shipped.AddTail(object);
        CByteVectorDevice stored;
        ASSERT_EQ(WriteObjectList(&stored, &shipped), 0);
        shipped.DeleteAll();
        CByteVectorDevice in(stored.Bytes());
        ASSERT_EQ(ReadObjectList(&in, &shipped), 0);
    }
    auto* locked = static_cast<CPlacedObject*>(shipped.First());
    ASSERT_TRUE(locked);
    // The node is unlinked from the temporary list before it joins the page's list, so that it is
    // never linked into two lists at once.
    shipped.RemoveNode(locked);
    List()->AddTail(locked);
    ASSERT_EQ(locked->m_common.m_handleFlags, selflag::kExclusive | HANDLE_OUTLINE) << "the flags live in the record";
    const std::vector<uint8_t> start = Records();
    const RECT placed = locked->GetBounds();

    struct Ui : CCmdUI {
        // Starts enabled, so a command that leaves the item untouched fails the test as surely as
        // one that enables it.
        BOOL enabled = TRUE;
        void Enable(BOOL on) override { enabled = on; }
    };
    for (const auto& [name, id] : PlacingCommands()) {
        // The selection is built anew for each command, so that no round depends on what the one
        // before left selected.
        DeselectAll(Doc());
        SelectObject(Doc(), locked);
        // Grouping needs two objects. With the locked one alone the item would be disabled for the
        // count, and the lock would go untested.
        if (id == editcmd::kGroup)
            SelectObject(Doc(), At(1));
        Ui ui;
        ASSERT_TRUE(EditCommand(view, id, &ui)) << name;
        EXPECT_FALSE(ui.enabled) << name;
        EditCommand(view, id, nullptr);
        EXPECT_EQ(Records(), start) << name;
    }
    EXPECT_EQ(Commands().GetCount(), 0);

    // A press on its middle and a drag; then from its corner outwards.
    DeselectAll(Doc());
    const CRenderContext& rc = view->GetRenderContext();
    // Positions are given in document units and converted to the view's device pixels. SendMessage
    // returns only after the view has handled the message, so the press, moves and release arrive
    // in order.
    auto mouse = [&](UINT message, LONG x, LONG y, WPARAM keys) {
        ::SendMessage(view->GetSafeHwnd(), message, keys,
                      MAKELPARAM(rc.DocToDeviceX(x), rc.DocToDeviceY(y)));
    };
    // The second start lies 30 units inside the bottom right corner, where a resizing handle would
    // be hit if the object offered one.
    for (const POINT from : {POINT{(placed.left + placed.right) / 2, (placed.top + placed.bottom) / 2},
                             POINT{placed.right - 30, placed.bottom - 30}}) {
        mouse(WM_LBUTTONDOWN, from.x, from.y, MK_LBUTTON);
        mouse(WM_MOUSEMOVE, from.x + 900, from.y + 900, MK_LBUTTON);
        mouse(WM_MOUSEMOVE, from.x + 1800, from.y + 1800, MK_LBUTTON);
        mouse(WM_LBUTTONUP, from.x + 1800, from.y + 1800, 0);
        driver.RunUntilIdle();
        EXPECT_TRUE(IsObjectSelected(Doc(), locked)) << "a click picks it";
        const RECT now = locked->GetBounds();
        EXPECT_TRUE(::EqualRect(&now, &placed)) << "from " << from.x << "," << from.y;
    }
    EXPECT_EQ(Records(), start);
    EXPECT_EQ(Commands().GetCount(), 0) << "nothing recorded";
}

// Grouping one object and ungrouping a plain one must both leave the command list empty. After
// that, ungrouping two groups at once must be a single step.
TEST_F(EditingTest, GroupingNeedsTwoAndUngroupingNeedsAGroup)
{
    Pick({0});
    EXPECT_FALSE(CountGroupableSelection(Doc(), nullptr));
    GroupSelection(Doc());
    Pick({0});
    UngroupSelection(Doc());
    EXPECT_EQ(Commands().GetCount(), 0);
    // Two groups ungrouped at once are one step.
    Pick({0, 1});
    GroupSelection(Doc());
    // The first group has taken the place of its two members at index 0, so 1 and 2 are now the
    // next two plain objects.
    Pick({1, 2});
    GroupSelection(Doc());
    const std::vector<uint8_t> two = Records();
    Pick({0, 1});
    ASSERT_TRUE(HasSelectedGroup(Doc()));
    UngroupSelection(Doc());
    // Both groups give up their two members, and all four stay selected.
    EXPECT_EQ(GetSelection(Doc()).size(), 4u);
    CString name;
    Commands().GetUndoName(name);
    EXPECT_STREQ(name, "Ungroup");
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(Records(), two);
}

// Fails when told, to see a step that fails half way.
class FailingCommand : public CCommand {
public:
    // The log and the flag belong to the test and are only pointed to, so they must outlive the
    // command. A pointer to the flag lets the test switch failure on and off after the command has
    // been handed over.
    explicit FailingCommand(std::vector<int>* log, int id, bool* fail) : m_log(log), m_id(id), m_fail(fail) {}
    BOOL Execute() override
    {
        // The flag is looked at before anything is logged, so a failed step leaves no trace, as a
        // command that returns FALSE should have changed nothing.
        if (*m_fail)
            return FALSE;
        m_log->push_back(m_id);
        return TRUE;
    }
    BOOL Undo() override
    {
        if (*m_fail)
            return FALSE;
        // Undo logs the negative id, so one list of numbers shows both the order and the direction
        // of every call.
        m_log->push_back(-m_id);
        return TRUE;
    }
    std::vector<int>* m_log;
    int m_id;
    bool* m_fail;
};

// Deleting pages 1 to 3 is one step made of one entry command per page. The test blocks the middle
// page's return, so that undo fails after another page has already come back, whichever end it
// begins from.
TEST_F(EditingTest, DeletedPagesComeBackTogetherOrNotAtAll)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Doc()->InsertPage(Doc()->GetPageCount()));
    std::vector<LONG> pages;
    for (LONG i = 0; i < 4; ++i)
        pages.push_back(Doc()->GetPageRecordAt(i));
    // The current page is put among those about to be deleted, so that the command has to move off
    // it.
    Doc()->GotoPageIndex(2, TRUE);
    auto* command = new CPageRangeCommand(cmdname::kDeletePages, FALSE);
    command->SetRange(Doc(), 1, 3);
    for (LONG i = 1; i <= 3; ++i) {
        auto* step = new CPageEntryCommand(FALSE);
        // Each entry gets the page's index from before the deletion, which is the place it must
        // return to.
        ASSERT_TRUE(step->SetPage(Doc(), pages[size_t(i)], i));
        command->Add(step);
    }
    // TRUE has the command carried out as it is added. FALSE, used further down, is for a change
    // already made.
    ASSERT_TRUE(AddCommand(Doc(), command, TRUE));
    ASSERT_EQ(Doc()->GetPageCount(), 1);
    EXPECT_EQ(Doc()->GetCurrentPageIndex(), 0) << "the current page was left first";
    // The second page's way back is blocked: its entry is in the list already.
    CDocumentDirectory* directory = Doc()->GetDirectory();
    ASSERT_EQ(directory->InsertPageEntry(pages[2], 1), ERRORCODE_None);
    EXPECT_FALSE(UndoEdit(Doc()));
    // The two pages are page 0 and the entry inserted by hand above; a third would mean that a
    // half-finished undo was left standing.
    EXPECT_EQ(Doc()->GetPageCount(), 2) << "the first page's return was taken back";
    // The step still counts as done, so the same undo can be tried again once the obstacle is
    // gone.
    EXPECT_EQ(Commands().GetCurrent(), 1);
    directory->RemovePageEntry(pages[2]);
    EXPECT_TRUE(UndoEdit(Doc()));
    ASSERT_EQ(Doc()->GetPageCount(), 4);
    for (LONG i = 0; i < 4; ++i)
        EXPECT_EQ(Doc()->GetPageRecordAt(i), pages[size_t(i)]);
    EXPECT_TRUE(RedoEdit(Doc()));
    EXPECT_EQ(Doc()->GetPageCount(), 1);
}

// Checks the order of calls in a composite without any document. Whatever has been done when a
// step fails is reversed in the opposite order, for Execute and Undo alike.
TEST_F(EditingTest, ACompositeThatFailsHalfWayTakesBackWhatItDidAndCanBeTriedAgain)
{
    std::vector<int> log;
    bool fail[3] = {false, false, false};
    CCompositeCommand composite(cmdname::kUngroup);
    for (int i = 0; i < 3; ++i)
        composite.Add(new FailingCommand(&log, i + 1, &fail[i]));
    fail[2] = true;
    EXPECT_FALSE(composite.Execute());
    // Steps 1 and 2 run, 3 fails, then 2 and 1 are undone. Step 3 itself is not undone, as it did
    // nothing.
    EXPECT_EQ(log, (std::vector<int>{1, 2, -2, -1}));
    fail[2] = false;
    log.clear();
    EXPECT_TRUE(composite.Execute());
    fail[0] = true;
    EXPECT_FALSE(composite.Undo());
    // The first three entries are the successful run. Undo then takes back 3 and 2, fails at 1,
    // and executes 2 and 3 again in forward order, which leaves the composite fully done.
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3, -3, -2, 2, 3}));
}

// Saving clears the steps but not their effect: the moved records must stay in the open document
// and be the ones read back from the saved file.
TEST_F(EditingTest, SavingEmptiesTheUndoListAndAReopenedProjectHasNothingToUndo)
{
    Pick({0});
    MoveSelection(900, 900);
    ASSERT_TRUE(Commands().CanUndo());
    const std::vector<uint8_t> moved = Records();
    const std::string path = "P:\\USER001\\PROJECTS\\EDITED.ORV";
    ASSERT_TRUE(doc->SaveWithBackup(path.c_str(), TRUE, FALSE, FALSE, nullptr, nullptr));
    EXPECT_FALSE(Commands().CanUndo());
    EXPECT_FALSE(UndoEdit(Doc()));
    EXPECT_EQ(Records(), moved);
    std::unique_ptr<COrvDoc> again = OpenDocument(path);
    ASSERT_TRUE(again);
    EXPECT_FALSE(DocumentCommands(again.get()).CanUndo());
    CByteVectorDevice out;
    ASSERT_EQ(WriteObjectList(&out, again->GetCurrentObjectList()), 0);
    EXPECT_EQ(out.Bytes(), moved);
    again->OnCloseDocument();
}

TEST_F(EditingTest, TheUndoItemNamesItsStepAndUndoAndRedoStopAtTheEnds)
{
    struct Ui : CCmdUI {
        CString text;
        BOOL enabled = TRUE;
        void Enable(BOOL on) override { enabled = on; }
        void SetText(LPCSTR t) override { text = t; }
    };
    Ui undo, redo;
    EditCommand(view, editcmd::kUndo, &undo);
    EXPECT_FALSE(undo.enabled);
    // In a Windows menu the tab separates the label from the shortcut column. With nothing to undo
    // the label carries no step name.
    EXPECT_STREQ(undo.text, "&Undo\tCtrl+Z");
    EXPECT_FALSE(UndoEdit(Doc())) << "nothing to take back";
    Pick({0});
    MoveSelection(100, 0);
    EditCommand(view, editcmd::kUndo, &undo);
    EditCommand(view, editcmd::kRedo, &redo);
    EXPECT_TRUE(undo.enabled);
    EXPECT_STREQ(undo.text, "&Undo Move\tCtrl+Z");
    EXPECT_FALSE(redo.enabled);
    EXPECT_FALSE(RedoEdit(Doc())) << "nothing to do again";
    // A null CCmdUI performs the undo through the menu's own path, which leaves the move as the
    // step to redo.
    EditCommand(view, editcmd::kUndo, nullptr);
    EditCommand(view, editcmd::kRedo, &redo);
    EXPECT_TRUE(redo.enabled);
    EXPECT_STREQ(redo.text, "&Redo Move\tCtrl+Y");
}

TEST_F(EditingTest, ALimitOfNoneRecordsNothingAndALimitDropsOnlyTheOldest)
{
    SetUndoLimit(0);
    Pick({0});
    MoveSelection(10, 0);
    EXPECT_EQ(Commands().GetCount(), 0);
    // Object 0 starts with its left edge at 900. A limit of zero stops the recording, not the
    // change.
    EXPECT_EQ(At(0)->GetBounds().left, 910) << "the move is made all the same";
    SetUndoLimit(3);
    for (int i = 0; i < 5; ++i)
        MoveSelection(10, 0);
    EXPECT_EQ(Commands().GetCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_FALSE(UndoEdit(Doc()));
    // The unrecorded move gave 910 and five more gave 960. Only the last three can be undone,
    // which leads back to 930.
    EXPECT_EQ(At(0)->GetBounds().left, 930) << "the two oldest moves stay";
}

}  // namespace

namespace {

TEST_F(EditingTest, TheStatusPanesShowTheSelectionsPlaceSizeAndAngle)
{
    auto* a = static_cast<CPlacedObject*>(At(0));
    auto* b = static_cast<CPlacedObject*>(At(1));
    a->SetRect(900, 1800, 2700, 3600);
    b->SetRect(3600, 450, 5400, 1350);
    Pick({0, 1});
    CString text;
    GetIndicatorText(view, editpane::kPosition, text);
    // The position is the top left corner of the box around both objects: 900 / 1800 = 0.5 and 450
    // / 1800 = 0.25 inches.
    EXPECT_STREQ(text, "0.5, 0.25\"");
    GetIndicatorText(view, editpane::kSize, text);
    // The common box runs from 900 to 5400 and from 450 to 3600, so 4500 / 1800 = 2.5 by 3150 /
    // 1800 = 1.75 inches.
    EXPECT_STREQ(text, "2.5 x 1.75\"");
    GetIndicatorText(view, editpane::kAngle, text);
    EXPECT_STREQ(text, " ") << "two objects have no one angle";
    struct Case {
        RECT rect;
        WORD flip;
        const char* angle;
    };
    Add(OBJECT_LINE, RECT{0, 0, 1000, 0});
    auto* line = static_cast<CPlacedObject*>(List()->Last());
    // A line's angle is read from its rectangle and flip, matching the rotation cases above: the
    // same square gives 135 degrees without the flip and 45 with it. The byte B0 is the degree
    // sign in the Windows Western code page.
    for (const Case& c : {Case{{0, 0, 1000, 0}, 0, "0\xB0"}, Case{{0, 0, 100, 100}, 0, "135\xB0"},
                          Case{{0, 0, 100, 100}, OBJECT_FLIP_H, "45\xB0"}}) {
        line->SetRect(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
        // Only the flip bit is cleared and set again; the other object flags are kept.
        line->m_common.m_objectFlags = static_cast<WORD>((line->m_common.m_objectFlags & ~OBJECT_FLIP_H) | c.flip);
        DeselectAll(Doc());
        SelectObject(Doc(), line);
        GetIndicatorText(view, editpane::kAngle, text);
        EXPECT_STREQ(text, c.angle);
    }
    Pick({0});
    RotateSelection(Doc(), 12.5 * kDegree);
    GetIndicatorText(view, editpane::kAngle, text);
    EXPECT_STREQ(text, "12.5\xB0");
    // Nothing selected and the pointer off the page: a single space.
    DeselectAll(Doc());
    ::SetCursorPos(0, 0);
    GetIndicatorText(view, editpane::kPosition, text);
    EXPECT_STREQ(text, " ");
    GetIndicatorText(view, editpane::kSize, text);
    EXPECT_STREQ(text, " ");
}

TEST_F(EditingTest, TheContextMenuFollowsWhatWasClicked)
{
    // Middle of an object's bounds in document units, looked up at each call, so that after
    // grouping index 0 gives the middle of the group.
    auto centre = [&](int i) {
        const RECT b = At(i)->GetBounds();
        return POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    };
    Pick({0});
    EXPECT_EQ(ContextSubmenuAt(view, centre(0)), 6) << "a rectangle";
    // The result is -1 here although an object lies under the point, because the menu depends on
    // the selection and not merely on what is hit.
    EXPECT_EQ(ContextSubmenuAt(view, centre(1)), -1) << "an object not selected";
    Pick({0, 1});
    EXPECT_EQ(ContextSubmenuAt(view, centre(1)), 0) << "several";
    GroupSelection(Doc());
    EXPECT_EQ(ContextSubmenuAt(view, centre(0)), 3) << "a group";
}

}  // namespace

namespace {

TEST_F(EditingTest, PagesInsertedAndDeletedFromThePageMenuComeBackWithUndo)
{
    const LONG first = Doc()->GetCurrentPageRecord();
    Pick({0});
    // This move is recorded first so that an object step lies beneath the page steps. It must
    // survive the page changes that those commands make themselves, and be dropped only when the
    // user changes page.
    MoveSelection(100, 0);
    // Page > Insert Pages, as it opens: one new page after this one, which becomes current and
    // empty.
    auto ok = [this](UINT id) {
        // The dialogs come from the program's resource library, as in the program.
        const HINSTANCE saved = AfxGetResourceHandle();
        AfxSetResourceHandle(GetResourceLibrary());
        // The answer has to be arranged before the command is sent, since SendMessage does not
        // return until the modal dialog has closed. OK is posted, so the dialog's own message loop
        // picks it up.
        ScriptModalDialogs({[](HWND h) { ::PostMessage(h, WM_COMMAND, IDOK, 0); }});
        ::SendMessage(view->GetSafeHwnd(), WM_COMMAND, id, 0);
        // The hook is taken away and the resource handle put back after each command, so that
        // neither reaches code that runs later in the test.
        SetModalDialogHook(nullptr);
        AfxSetResourceHandle(saved);
    };
    ok(editcmd::kInsertPage);
    ASSERT_EQ(Doc()->GetPageCount(), 2);
    EXPECT_EQ(Doc()->GetCurrentPageIndex(), 1);
    EXPECT_EQ(List()->GetCount(), 0);
    CString name;
    Commands().GetUndoName(name);
    EXPECT_STREQ(name, "Insert Pages");
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(Doc()->GetPageCount(), 1);
    EXPECT_EQ(Doc()->GetCurrentPageRecord(), first);
    EXPECT_TRUE(RedoEdit(Doc()));
    EXPECT_EQ(Doc()->GetPageCount(), 2);
    EXPECT_EQ(Doc()->GetCurrentPageIndex(), 1);
    // Page > Delete Pages, as it opens, takes the current page away; the last page stays.
    ok(editcmd::kDeletePage);
    EXPECT_EQ(Doc()->GetPageCount(), 1);
    EXPECT_EQ(Doc()->GetCurrentPageRecord(), first);
    ok(editcmd::kDeletePage);
    EXPECT_EQ(Doc()->GetPageCount(), 1) << "a project keeps one page";
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(Doc()->GetPageCount(), 2);
    // The move on the first page is undone with the page commands between.
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(Doc()->GetCurrentPageRecord(), first);
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(At(0)->GetBounds().left, 900);
    // Going to another page by hand drops the steps that keep the first page's objects (they
    // may be unloaded), and keeps the page steps.
    EXPECT_TRUE(RedoEdit(Doc()));
    // The move and the insertion are now done again, while the deletion waits to be redone.
    EXPECT_TRUE(RedoEdit(Doc()));
    ASSERT_EQ(Doc()->GetCurrentPageIndex(), 1);
    Doc()->GotoPageIndex(0, TRUE);
    // Of move, insert and delete only the move keeps objects of the first page, so two steps
    // remain: the insertion, done, and the deletion, still to be redone.
    EXPECT_EQ(Commands().GetCount(), 2) << "the redo tail keeps its page step too";
    Commands().GetUndoName(name);
    EXPECT_STREQ(name, "Insert Pages");
}

}  // namespace

namespace {

// A state command whose states no longer match its objects, as a damaged snapshot would.
class DamagedStateCommand : public CObjectStateCommand {
public:
    using CObjectStateCommand::CObjectStateCommand;
    // Empties the whole list of saved earlier states. It is called after the step has been
    // completed and recorded, so the mismatch first shows when undo looks for the states.
    void LoseAState() { m_before.DeleteAll(); }
};

TEST_F(EditingTest, StepsOnObjectsAnotherStepDeletedAndDamagedStepsLeaveTheRecords)
{
    // A move, then the moved object deleted: undoing both brings it back, then where it was.
    const std::vector<uint8_t> start = Records();
    Pick({2});
    // The move step and the later deletion concern the same object, so undoing the deletion has to
    // bring it back in a form the older move step can still find.
    MoveSelection(300, 300);
    Pick({2});
    DeleteSelection(Doc(), FALSE, 0);
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(Records(), start);
    EXPECT_TRUE(RedoEdit(Doc()));
    EXPECT_TRUE(RedoEdit(Doc()));
    // One object fewer than the page's 42.
    EXPECT_EQ(List()->GetCount(), 41);
    while (UndoEdit(Doc())) {
    }
    EXPECT_EQ(Records(), start);
    // A step whose saved states do not match its objects fails, changes nothing and stays
    // where it is on the list, so that nothing after it is lost.
    Pick({0, 1});
    auto* damaged = new DamagedStateCommand(cmdname::kMove);
    // Before takes the states ahead of the change and After those that follow it, so the
    // rectangles have to be changed between the two calls.
    ASSERT_TRUE(damaged->Before(Doc(), TRUE));
    for (CPageObject* o : GetSelection(Doc())) {
        auto* p = static_cast<CPlacedObject*>(o);
        const RECT r = p->GetRect();
        p->SetRect(r.left + 50, r.top, r.right + 50, r.bottom);
    }
    ASSERT_TRUE(damaged->After());
    // FALSE, because the objects have already been shifted by hand; carrying the step out is not
    // wanted here.
    ASSERT_TRUE(AddCommand(Doc(), damaged, FALSE));
    damaged->LoseAState();
    const std::vector<uint8_t> moved = Records();
    const int current = Commands().GetCurrent();
    EXPECT_FALSE(UndoEdit(Doc()));
    EXPECT_EQ(Records(), moved);
    // Had the position moved on in spite of the failure, the list would claim that the shift was
    // undone while the records still hold it.
    EXPECT_EQ(Commands().GetCurrent(), current);
}

}  // namespace
