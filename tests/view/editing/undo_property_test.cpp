// Random runs of every object command and of page insertions and deletions on a page of mixed
// objects: undoing all gives back the page's records byte for byte (and the page shown), redoing all gives back the last state, and the command list's
// limit drops the oldest steps and no more.
#include "tests/view/editing/editing_fixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>

namespace {

struct UndoRun {
    unsigned seed;
    int commands;
    int limit;  // -1: none
};

void PrintTo(const UndoRun& r, std::ostream* os)
{
    *os << "seed" << r.seed << "_" << r.commands << "_limit" << r.limit;
}

class UndoProperty : public EditingTest, public ::testing::WithParamInterface<UndoRun> {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        // A group of two (and one inside it), an object half off the page, one that the area
        // selection leaves alone.
        Add(OBJECT_RECTANGLE, RECT{-900, 600, 900, 1800});
        Add(OBJECT_ELLIPSE, RECT{3000, 9000, 5400, 10800});
        Pick({0, 1});
        GroupSelection(Doc());
        Pick({2, 3});
        GroupSelection(Doc());
        DeselectAll(Doc());
        DocumentCommands(Doc()).RemoveAll();
    }
    // One random command on a random selection; FALSE when nothing was recorded.
    bool RandomCommand(std::mt19937& random)
    {
        const int count = List()->GetCount();
        if (count == 0)
            return false;
        DeselectAll(Doc());
        const int picks = 1 + int(random() % 3);
        for (int i = 0; i < picks; ++i)
            SelectObject(Doc(), At(int(random() % unsigned(count))));
        CCommand* const before = Commands().GetUndoCommand();
        const int count0 = Commands().GetCount();
        lastKind = int(random() % 19);
        switch (lastKind) {
        case 0: MoveSelection(LONG(random() % 2000) - 1000, LONG(random() % 2000) - 1000); break;
        case 1: {
            auto* command = new CObjectStateCommand(cmdname::kResize);
            if (!command->Before(Doc(), TRUE)) {
                delete command;
                break;
            }
            auto* p = static_cast<CPlacedObject*>(GetFirstSelected(Doc()));
            const RECT r = p->GetRect();
            p->SetRect(r.left, r.top, r.right + LONG(random() % 900), r.bottom + LONG(random() % 900));
            p->PlaceInRect(nullptr, 0);
            command->After();
            AddCommand(Doc(), command, FALSE);
            break;
        }
        case 2: RotateSelection(Doc(), double(random() % 3600) / 10.0 * 0.017453292519943295); break;
        case 3: FlipSelection(Doc(), TRUE); break;
        case 4: FlipSelection(Doc(), FALSE); break;
        case 5: DeleteSelection(Doc(), FALSE, 0); break;
        case 6: DuplicateSelection(Doc()); break;
        case 7: GroupSelection(Doc()); break;
        case 8: UngroupSelection(Doc()); break;
        case 9: BringObjectsToFront(Doc()); break;
        case 10: SendObjectsToBack(Doc()); break;
        case 11: BringObjectsForward(Doc()); break;
        case 12: SendObjectsBackward(Doc()); break;
        case 13: AlignObjectsInPanel(Doc(), cmdname::kCentre); break;
        case 14: AlignObjectsInPanel(Doc(), random() % 2 ? cmdname::kCentreH : cmdname::kCentreV); break;
        case 15: ApplySelectionWrap(Doc(), LONG(random() % 3)); break;
        case 17: {
            // Copies of the current page before or after it.
            const LONG current = Doc()->GetCurrentPageIndex();
            InsertPages(Doc(), current + LONG(random() % 2), 1 + int(random() % 2), current);
            break;
        }
        case 18: DeletePages(Doc(), Doc()->GetCurrentPageIndex(), Doc()->GetCurrentPageIndex()); break;
        default: AlignObjectsInPanel(Doc(), cmdname::kFit); break;
        }
        return Commands().GetUndoCommand() != before || Commands().GetCount() != count0;
    }
    // The current page's records, which page it is and how many there are.
    std::vector<uint8_t> State() const
    {
        std::vector<uint8_t> state = Records();
        for (LONG n : {Doc()->GetCurrentPageIndex(), Doc()->GetPageCount()})
            for (int shift = 0; shift < 32; shift += 8)
                state.push_back(static_cast<uint8_t>(n >> shift));
        return state;
    }
    int lastKind = -1;
    std::vector<int> kinds;
};

TEST_P(UndoProperty, UndoingEverythingGivesBackTheRecordsAndRedoingGivesBackTheEnd)
{
    const UndoRun run = GetParam();
    SetUndoLimit(static_cast<int16_t>(run.limit));
    std::mt19937 random(run.seed);
    std::vector<std::vector<uint8_t>> states{State()};
    int recorded = 0;
    for (int attempt = 0; recorded < run.commands && attempt < run.commands * 5; ++attempt)
        if (RandomCommand(random)) {
            ++recorded;
            kinds.push_back(lastKind);
            states.push_back(State());
        }
    ASSERT_EQ(recorded, run.commands) << "the random run records its commands";
    const std::vector<uint8_t> end = State();

    const int kept = run.limit < 0 ? run.commands : std::min(run.limit, run.commands);
    EXPECT_EQ(Commands().GetCount(), kept);
    for (int i = 0; i < kept; ++i) {
        ASSERT_TRUE(UndoEdit(Doc())) << "undo " << i;
        ASSERT_EQ(State(), states[size_t(run.commands - i - 1)])
            << "after undo " << i << " of a command of kind " << kinds[size_t(run.commands - i - 1)];
    }
    EXPECT_FALSE(UndoEdit(Doc())) << "undo past the start";
    EXPECT_EQ(State(), states[size_t(run.commands - kept)]);
    for (int i = 0; i < kept; ++i)
        ASSERT_TRUE(RedoEdit(Doc())) << "redo " << i;
    EXPECT_FALSE(RedoEdit(Doc())) << "redo past the end";
    EXPECT_EQ(State(), end);
    // And back once more: commands done twice still take back exactly.
    while (UndoEdit(Doc())) {
    }
    EXPECT_EQ(State(), states[size_t(run.commands - kept)]);
}

INSTANTIATE_TEST_SUITE_P(Runs, UndoProperty,
                         ::testing::Values(UndoRun{1, 220, -1}, UndoRun{7, 240, -1}, UndoRun{42, 200, 25}),
                         [](const ::testing::TestParamInfo<UndoRun>& info) {
                             return "seed" + std::to_string(info.param.seed) + "_limit" +
                                    (info.param.limit < 0 ? std::string("none") : std::to_string(info.param.limit));
                         });

}  // namespace
