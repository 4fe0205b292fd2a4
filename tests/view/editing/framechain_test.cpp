// Deleting text frames that a story runs through, and undoing it: the frames left keep the
// whole story, undo gives the chain and its records back byte for byte, and a story left
// without a frame goes with the step that holds it.
#include "tests/view/text/frame_bytes.h"
#include "tests/view/text/text_fixture.h"

#include "storage/directoryrecord.h"
#include "text/model/framerecord.h"
#include "text/model/recordlock.h"
#include "view/editing/documentedits.h"
#include "view/editing/editcommands.h"
#include "view/editing/objectcommands.h"
#include "view/text/framelinks.h"

#include <string>
#include <vector>

namespace {

// Checks that a story and its layout survive edits to the frames and objects around it. One
// fixture types a story, links three frames into a chain and compares frame and text records as
// bytes across delete, undo and redo; a table of cases varies which frames go. The other lays a
// rectangle over a frame of text and compares the laid-out lines as the wrap mode, the rectangle's
// place or the page changes. In both, the baseline bytes have to be taken before the edit, since
// undo is judged by equality with them.
class FrameChainTest : public TextViewTest {
protected:
    void SetUp() override
    {
        TextViewTest::SetUp();
        // A skip only returns from the function that raised it, so the base's skip has to be
        // looked for here, before its frame is used.
        if (IsSkipped())
            return;
        // The two new frames share the band from 9000 to 10800 down the page and run from 1800 to
        // 5400 and from 7200 to 10800 across, so they do not overlap.
        second = AddFrame(RECT{1800, 1800 * 5, 1800 * 3, 1800 * 6});
        third = AddFrame(RECT{1800 * 4, 1800 * 5, 1800 * 6, 1800 * 6});
        ASSERT_TRUE(second && third);
        OpenFrame();
        std::string story;
        // The story is typed while the first frame stands alone; the links made below then give it
        // two more frames to run into.
        for (int i = 0; i < 40; ++i)
            story += "word" + std::to_string(i) + " and more words ";
        Type(story);
        view->EndTextEditing();
        // Each link joins a frame to the one after it, and 0 means success. The chain is checked
        // as a whole once both are made.
        ASSERT_EQ(LinkTextFrames(Db(), Number(frameObject), Number(second)), 0);
        ASSERT_EQ(LinkTextFrames(Db(), Number(second), Number(third)), 0);
        Settle();
        ASSERT_EQ(Chain(), (std::vector<LONG>{Number(frameObject), Number(second), Number(third)}));
        // Kept as a number because the tests go on looking for the text after the frames that lead
        // to it have been deleted.
        text = frameObject->GetTextRecordNumber();
    }
    CDocumentDatabase* Db() { return doc->GetDatabase(); }
    LONG Number(CTextFrameObject* f) { return f->GetFrameNumber(); }
    // This starts from the first frame, so it does not suit a chain whose first frame has been
    // deleted; the tests then call ChainOf with the new head.
    std::vector<LONG> Chain() { return ChainOf(Db(), Number(frameObject)); }
    // The lookup gives an index, so 0 counts as found and only a negative result means the text is
    // not listed.
    BOOL Listed(LONG number) { return doc->GetDirectory()->FindTextRecordEntry(number) >= 0; }
    LONG Length()
    {
        // A record that is missing or of another type gives -1, which keeps a lost story apart
        // from an empty one.
        CTextRecord* record = LockRecordIfAs<CTextRecord>(Db(), text, CTextRecordBase::kType);
        const LONG n = record ? record->GetLength() : -1;
        if (record)
            ReleaseRecord(record);
        return n;
    }
    // The frame record's stored block and its laid-out lines and words.
    static std::vector<BYTE> FrameBytes(CTextFrameObject* f) { return FrameRecordBytes(f); }
    std::vector<std::vector<BYTE>> AllBytes()
    {
        // The text is added last, so a single comparison covers the three frames and the story
        // they share.
        return {FrameBytes(frameObject), FrameBytes(second), FrameBytes(third), TextBytes(frameObject)};
    }
    void Delete(std::initializer_list<CTextFrameObject*> frames)
    {
        // Clears what is already selected, which would otherwise be deleted too. The frames then
        // go in a single step, so one undo brings them all back.
        DeselectAll(doc.get());
        for (CTextFrameObject* f : frames)
            SelectObject(doc.get(), f);
        DeleteSelection(doc.get(), FALSE, 0);
    }

    CTextFrameObject* second = nullptr;
    CTextFrameObject* third = nullptr;
    LONG text = 0;
};

struct ChainCase {
    const char* name;
    std::vector<int> deleted;  // 0, 1, 2: the frames of the chain
    std::vector<int> left;     // the chain after the delete
};

void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class ChainDeletes : public FrameChainTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(ChainDeletes, TheFramesLeftKeepTheStoryAndUndoGivesTheChainBackByteForByte)
{
    const ChainCase& c = GetParam();
    // The numbers in a case's two lists index this array.
    CTextFrameObject* frames[] = {frameObject, second, third};
    const auto before = AllBytes();
    const LONG length = Length();
    // Without text, or with -1 for a missing record, the later comparisons of length would prove
    // nothing.
    ASSERT_GT(length, 0);
    std::vector<LONG> chainBefore = Chain();
    std::vector<CTextFrameObject*> gone;
    for (int i : c.deleted)
        gone.push_back(frames[i]);
    DeselectAll(doc.get());
    for (CTextFrameObject* f : gone)
        SelectObject(doc.get(), f);
    DeleteSelection(doc.get(), FALSE, 0);

    // The frames left form the chain, in order, the story whole and listed.
    std::vector<LONG> expected;
    for (int i : c.left)
        expected.push_back(Number(frames[i]));
    // The walk starts at the first frame left, as the old head may be gone: in the case "first"
    // the expected chain is the second and third frames.
    EXPECT_EQ(ChainOf(Db(), expected.front()), expected);
    EXPECT_EQ(Length(), length);
    EXPECT_TRUE(Listed(text));
    CTextRecord* record = LockRecordIfAs<CTextRecord>(Db(), text, CTextRecordBase::kType);
    ASSERT_TRUE(record);
    // The text record names the head of its chain and has to follow when that frame goes. In the
    // case "first_two" it must name the third frame.
    EXPECT_EQ(record->m_firstFrame, expected.front());
    ReleaseRecord(record);
    CFrameRecord* head = frames[c.left.front()]->GetFrameRecord();
    ASSERT_TRUE(head);
    // A new head has to take over both roles of the old one: it shows the text from position 0,
    // and its link to a previous frame becomes 0, meaning none.
    EXPECT_EQ(head->m_firstChar.m_position, 0) << "the first frame left starts the story";
    EXPECT_EQ(head->m_previousFrame, 0);
    // GetFrameRecord hands out a record that has to be released, which is done here before undo
    // changes the same frame.
    ReleaseRecord(head);

    ASSERT_TRUE(UndoEdit(doc.get()));
    EXPECT_EQ(Chain(), chainBefore);
    EXPECT_EQ(AllBytes(), before) << "undo gives every frame and the text back";
    // A second round of redo and undo shows that the step can be replayed and does not use up what
    // it holds the first time.
    ASSERT_TRUE(RedoEdit(doc.get()));
    EXPECT_EQ(ChainOf(Db(), expected.front()), expected);
    EXPECT_EQ(Length(), length);
    ASSERT_TRUE(UndoEdit(doc.get()));
    EXPECT_EQ(AllBytes(), before);
}

// The cases lose the middle, the head, the tail, both ends, and the first two, where the head
// moves along by two. Each leaves at least one frame, which the test relies on when it calls
// front(); losing all of them is a test of its own below.
INSTANTIATE_TEST_SUITE_P(Frames, ChainDeletes,
                         ::testing::Values(ChainCase{"middle", {1}, {0, 2}}, ChainCase{"first", {0}, {1, 2}},
                                           ChainCase{"last", {2}, {0, 1}}, ChainCase{"first_and_last", {0, 2}, {1}},
                                           ChainCase{"first_two", {0, 1}, {2}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameChainTest, AStoryWithoutFramesLeavesTheDirectoryAndGoesWithTheDroppedStep)
{
    if (IsSkipped())
        return;
    const auto before = AllBytes();
    Delete({frameObject, second, third});
    // Only the directory entry goes at this point. The record has to stay in the database as long
    // as the step can be undone.
    EXPECT_FALSE(Listed(text)) << "no frame shows the story";
    // Undo puts it back, listed, with the chain.
    ASSERT_TRUE(UndoEdit(doc.get()));
    EXPECT_TRUE(Listed(text));
    EXPECT_EQ(AllBytes(), before);
    // Deleted again and the step dropped: the story's record goes with the frames.
    ASSERT_TRUE(RedoEdit(doc.get()));
    // Dropping the step is what finally destroys the frames and, with no frame left to show it,
    // the story.
    DocumentCommands(doc.get()).RemoveAll();
    EXPECT_EQ(LockRecordIfAs<CTextRecord>(Db(), text, CTextRecordBase::kType), nullptr);
    // The frames no longer exist, so the fixture's pointers are cleared and nothing can follow
    // them later.
    frameObject = second = third = nullptr;
}

TEST_F(FrameChainTest, AFrameOfAChainThatGoesAloneLeavesTheStoryListed)
{
    if (IsSkipped())
        return;
    Delete({second});
    EXPECT_TRUE(Listed(text)) << "the first and third frames still show it";
    // Here the dropped step held just one frame of three. Its end must not take along the text
    // that the others still show.
    DocumentCommands(doc.get()).RemoveAll();
    EXPECT_TRUE(Listed(text));
    EXPECT_EQ(ChainOf(Db(), Number(frameObject)), (std::vector<LONG>{Number(frameObject), Number(third)}));
    EXPECT_GT(Length(), 0);
}

// A rectangle over the middle of a frame of text: given a wrap mode the text flows around it,
// a move takes the text with it, and undo gives every line back as it was.
class TextWrapTest : public TextViewTest {
protected:
    void SetUp() override
    {
        TextViewTest::SetUp();
        if (IsSkipped())
            return;
        OpenFrame();
        std::string story;
        for (int i = 0; i < 30; ++i)
            story += "wrap" + std::to_string(i) + " around ";
        Type(story);
        view->EndTextEditing();
        auto* made = doc->GetDatabase()->CreateObjectOfType(OBJECT_RECTANGLE, 0);
        box = dynamic_cast<CPlacedObject*>(made);
        ASSERT_TRUE(box);
        // The rectangle covers 5400 to 7200 across and 3600 to 5400 down.
        box->SetRect(1800 * 3, 1800 * 2, 1800 * 4, 1800 * 3);
        box->m_common.m_memberNumber = doc->m_currentPanel;
        // The tail of the list is the front of the page. The rectangle has to lie in front of the
        // frame, because only frames behind an object wrap around it.
        doc->GetCurrentObjectList()->AddTail(box);
        Settle();
    }
    LONG WrapWords()
    {
        CFrameRecord* record = frameObject->GetFrameRecord();
        // -1 stands for a missing record, so that it cannot pass for a frame with no wrap outline,
        // which is 0.
        const LONG n = record ? record->m_wrap.GetWordCount() : -1;
        if (record)
            ReleaseRecord(record);
        return n;
    }
    std::vector<BYTE> Layout() { return LayoutBytes(frameObject, FALSE); }
    void Pick(CPageObject* object)
    {
        DeselectAll(doc.get());
        SelectObject(doc.get(), object);
    }
    CPlacedObject* box = nullptr;
};

TEST_F(TextWrapTest, AWrapModeMakesTheTextGoAroundAndUndoGivesTheLinesBack)
{
    if (IsSkipped())
        return;
    ASSERT_EQ(WrapWords(), 0) << "a rectangle without a wrap mode leaves the text alone";
    const auto plain = Layout();
    Pick(box);
    ASSERT_TRUE(ApplySelectionWrap(doc.get(), 1));
    EXPECT_GT(WrapWords(), 0) << "the frame behind takes the rectangle's outline";
    const auto around = Layout();
    EXPECT_NE(around, plain) << "the lines make room for the rectangle";
    CString name;
    DocumentCommands(doc.get()).GetUndoName(name);
    EXPECT_STREQ(name, "Text Wrap");
    // The same mode again records nothing.
    const int steps = DocumentCommands(doc.get()).GetCount();
    EXPECT_FALSE(ApplySelectionWrap(doc.get(), 1));
    EXPECT_EQ(DocumentCommands(doc.get()).GetCount(), steps);

    // Moved off the frame, the rectangle leaves the text as it was without it.
    auto* move = new CObjectStateCommand(cmdname::kMove);
    ASSERT_TRUE(move->Before(doc.get(), TRUE));
    // Marked before the move for the frames under the old place, and again after it for those
    // under the new one. Without this first call the frame left behind would not be marked, and
    // its lines would keep the gap.
    MarkTextWrap(doc.get(), box);
    box->SetRect(1800 * 7, 1800 * 7, 1800 * 8, 1800 * 8);
    box->PlaceInRect(nullptr, 0);
    MarkTextWrap(doc.get(), box);
    ReflowMarkedFrames(doc.get());
    // Before came ahead of the first change and After follows the reflow, so the whole move, text
    // included, lies between the two.
    ASSERT_TRUE(move->After());
    ASSERT_TRUE(AddCommand(doc.get(), move, FALSE));
    EXPECT_EQ(WrapWords(), 0);
    EXPECT_EQ(Layout(), plain);
    // Undo brings it back over the text, the text around it; undo again, plain text.
    ASSERT_TRUE(UndoEdit(doc.get()));
    EXPECT_EQ(Layout(), around);
    ASSERT_TRUE(UndoEdit(doc.get()));
    EXPECT_EQ(WrapWords(), 0);
    EXPECT_EQ(Layout(), plain);
    // Both steps were undone, so a single redo brings back the wrap mode with the rectangle at its
    // first place, not the move.
    ASSERT_TRUE(RedoEdit(doc.get()));
    EXPECT_EQ(Layout(), around);
}

TEST_F(TextWrapTest, CopiesOfAPageFlowTheirTextAroundTheirOwnObjects)
{
    if (IsSkipped())
        return;
    Pick(box);
    ASSERT_TRUE(ApplySelectionWrap(doc.get(), 1));
    const auto around = Layout();
    const LONG texts = doc->GetDirectory()->GetTextRecordCount();
    // One page goes in at index 1 as a copy of the page at index 0.
    ASSERT_EQ(InsertPages(doc.get(), 1, 1, 0), 1);
    ASSERT_EQ(doc->GetCurrentPageIndex(), 1);
    CTextFrameObject* copy = nullptr;
    // The new page is current now, so this finds the first text frame on the copy and stops there.
    for (CPageObject* o = doc->GetCurrentObjectList()->First(); o && !copy; o = o->Next())
        copy = dynamic_cast<CTextFrameObject*>(o);
    ASSERT_TRUE(copy) << "the copy has its text frame";
    EXPECT_EQ(doc->GetDirectory()->GetTextRecordCount(), texts + 1) << "with a story of its own";
    CFrameRecord* record = copy->GetFrameRecord();
    ASSERT_TRUE(record);
    EXPECT_GT(record->m_wrap.GetWordCount(), 0) << "flowed around the copied rectangle";
    ReleaseRecord(record);
    // The bytes match those of the source page, so the copy has the same lines and not merely some
    // wrap of its own.
    EXPECT_EQ(LayoutBytes(copy, FALSE), around);
}

TEST_F(TextWrapTest, OnlyFramesBehindAnOverlappingObjectAreMarked)
{
    if (IsSkipped())
        return;
    box->SetWrapMode(1);
    struct Case {
        const char* name;
        RECT box;
        bool marked;
    };
    const RECT f = frameObject->GetBounds();
    // Sharing an edge is not an overlap: "touching_edge" starts exactly at the frame's right side
    // and must not mark it.
    const Case cases[] = {{"over", RECT{f.left + 10, f.top + 10, f.left + 900, f.top + 900}, true},
                          {"touching_edge", RECT{f.right, f.top, f.right + 900, f.bottom}, false},
                          {"apart", RECT{f.right + 100, f.top, f.right + 900, f.bottom}, false}};
    for (const Case& c : cases) {
        box->SetRect(c.box.left, c.box.top, c.box.right, c.box.bottom);
        // The mark stays set until something clears it, so without this the result of "over" would
        // carry into the cases after it.
        frameObject->m_stateFlags &= static_cast<WORD>(~kWrapMarkFlag);
        MarkTextWrap(doc.get(), box);
        EXPECT_EQ((frameObject->m_stateFlags & kWrapMarkFlag) != 0, c.marked) << c.name;
    }
    // A frame in front of the object is not behind it; a mode of 0 marks nothing.
    doc->GetCurrentObjectList()->RemoveNode(box);
    // At the head of the list the rectangle lies behind the frame. It overlaps as it does in
    // "over", so the order alone accounts for the missing mark.
    doc->GetCurrentObjectList()->AddHead(box);
    box->SetRect(f.left + 10, f.top + 10, f.left + 900, f.top + 900);
    frameObject->m_stateFlags &= static_cast<WORD>(~kWrapMarkFlag);
    MarkTextWrap(doc.get(), box);
    EXPECT_EQ(frameObject->m_stateFlags & kWrapMarkFlag, 0) << "in front";
    doc->GetCurrentObjectList()->RemoveNode(box);
    // Back in front and still overlapping, so the mode of 0 is the only reason left for not
    // marking the frame.
    doc->GetCurrentObjectList()->AddTail(box);
    box->SetWrapMode(0);
    MarkTextWrap(doc.get(), box);
    EXPECT_EQ(frameObject->m_stateFlags & kWrapMarkFlag, 0) << "mode 0";
    ReflowMarkedFrames(doc.get());
}

}  // namespace
