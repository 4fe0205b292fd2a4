/*
 * Drives a text record through character styling, paragraph styling and edits, and checks both the
 * look of each character and the changes stored for it. A test fills the record the fixture made,
 * applies a style or an edit, then reads back the look per character (AttrsAt, BoldMap) and the
 * stored form: RunKinds lists the changes inside a paragraph, OwnKinds those at its start.
 * Checking both matters, because a wrong list can still give the right look. Later tests use tens
 * of thousands of empty paragraphs, and a heap that fails during an insertion.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "storage/memorymanager.h"
#include "tests/text/support/text_document.h"
#include "tests/text/support/text_inspect.h"
#include "text/model/styledescriptors.h"

namespace {

// MakeAllMixed marks each attribute as mixed, which applying a style takes as "leave alone".
// Setting m_bold afterwards makes bold the one attribute that changes, and value 0 asks for plain
// text in the same way.
CTextStyle Bold(CDocumentDatabase* db, BYTE value = 1)
{
    CTextStyle style(db);
    MakeAllMixed(style);
    style.m_bold = value;
    return style;
}

// Gives each test its own document with one empty text. TearDown releases whatever text points to
// at that time, so a test may release the first record and put another in its place.
struct EditFixture : ::testing::Test {
    TextDocument doc;
    CTextRecord* text = nullptr;
    void SetUp() override { text = doc.NewText(); }
    void TearDown() override { ReleaseRecord(text, TRUE); }
    int BoldAt(LONG position) { return std::get<0>(AttrsAt(text, position)); }
    // One letter per character, newlines included, so an index in the map is a position in the
    // text: "ab\ncd" gives five letters.
    std::string BoldMap()
    {
        std::string map;
        for (const CharAttrs& a : AttrsOfText(text))
            map += std::get<0>(a) ? 'B' : '.';
        return map;
    }
};

using Editing = EditFixture;
using Styling = EditFixture;

TEST_F(Styling, BoldInsideABoldRunChangesNothingAndFromItsStartReplacesItsChange)
{
    Insert(text, 0, "aaaBBBccc");
    // The range is half open. The two changes are bold on at 3 and bold off at 6, where the old
    // look has to return.
    EXPECT_EQ(text->ApplyCharStyle(3, 6, Bold(doc.db.get())), 2);
    EXPECT_EQ(BoldMap(), "...BBB...");
    // Characters 4 to 5 are already bold, so neither end needs a change and the answer is 0.
    EXPECT_EQ(text->ApplyCharStyle(4, 5, Bold(doc.db.get())), 0);
    // The answer here is again 2, yet the list checked below still holds just two changes. The
    // count is therefore not the growth of the list.
    EXPECT_EQ(text->ApplyCharStyle(3, 5, Bold(doc.db.get())), 2);
    EXPECT_EQ(BoldMap(), "...BBB...");
    EXPECT_EQ(RunKinds(text, 0), (std::vector<WORD>{OpBold, OpBold}));
}

TEST_F(Styling, PlainInTheMiddleOfABoldRunAddsAChangeAndItsRestoration)
{
    Insert(text, 0, "aaaaaaaaa");
    ASSERT_EQ(text->ApplyCharStyle(2, 8, Bold(doc.db.get())), 2);
    // Plain goes on at 4, and bold has to be restored at 6 because the outer run goes on to 8.
    EXPECT_EQ(text->ApplyCharStyle(4, 6, Bold(doc.db.get(), 0)), 2);
    EXPECT_EQ(BoldMap(), "..BB..BB.");
    // Ending at the paragraph's end adds no restoring change there.
    EXPECT_EQ(text->ApplyCharStyle(7, 9, Bold(doc.db.get())), 1);
    EXPECT_EQ(BoldMap(), "..BB..BBB");
}

TEST_F(Styling, OnlyTheSetAttributeChanges)
{
    Insert(text, 0, "abcdef");
    text->ApplyCharStyle(0, 6, Bold(doc.db.get()));
    CTextStyle size(doc.db.get());
    MakeAllMixed(size);
    // Sizes carry the whole number in the upper 16 bits, so this is 20 where the text starts with
    // 12.
    size.m_nominalSize = 20 << 16;
    EXPECT_EQ(text->ApplyCharStyle(2, 4, size), 2);
    for (LONG i = 0; i < 6; ++i) {
        const CharAttrs a = AttrsAt(text, i);
        EXPECT_EQ(std::get<0>(a), 1) << i;
        // Only characters 2 and 3 take size 20. The others keep 12, and all six stay bold, as bold
        // was mixed in the applied style.
        EXPECT_EQ(std::get<4>(a), (i >= 2 && i < 4 ? 20 : 12) << 16) << i;
    }
}

TEST_F(Styling, RangesOverSeveralParagraphsFormatEachPart)
{
    Insert(text, 0, "ab\ncd\nef");
    // The range begins at the b and ends before the f, so it covers part of the first paragraph,
    // all of the second and part of the third. The newlines at 2 and 5 become bold too.
    EXPECT_GT(text->ApplyCharStyle(1, 7, Bold(doc.db.get())), 0);
    EXPECT_EQ(BoldMap(), ".BBBBBB.");
    EXPECT_EQ(text->ApplyCharStyle(-5, 0, Bold(doc.db.get(), 0)) >= 0, true);  // the whole text
    EXPECT_EQ(BoldMap(), "........");
}

TEST_F(Styling, ParagraphAlignmentEqualToTheNamedStyleRemovesTheOwnChange)
{
    Insert(text, 0, "one\ntwo");
    CTextStyle centred(doc.db.get());
    MakeAllMixed(centred);
    centred.m_alignment = 1;
    // Paragraph indexes are inclusive here, and -1 as the last one reaches to the end of the text.
    // The answer 2 is one change for each of the two paragraphs.
    EXPECT_EQ(text->ApplyParagraphStyle(0, -1, centred), 2);
    EXPECT_EQ(OwnKinds(text, 1), (std::vector<WORD>{OpAlignment}));
    CTextStyle start(doc.db.get());
    text->GetParagraphStyle(1, start, TRUE);
    EXPECT_EQ(start.m_alignment, 1);
    centred.m_alignment = 0;
    // Alignment 0 is what the named style already gives. The own changes are taken out rather than
    // set to 0, and the removals count in the answer as well.
    EXPECT_EQ(text->SetParagraphAttribute(0, 1, centred, OpAlignment), 2);
    EXPECT_TRUE(OwnKinds(text, 0).empty());
    EXPECT_TRUE(OwnKinds(text, 1).empty());
}

TEST_F(Styling, TabsEqualToTheNamedStyleLeaveNoTabChanges)
{
    Insert(text, 0, "a\tb");
    CTabStopList tabs;
    TabStop tab;
    tab.m_position = 0x10000;
    ASSERT_EQ(tabs.AddTab(tab), 0);
    tabs.m_interval = 0x4000;
    // The position and the interval are both compared after reading the paragraph's style back,
    // since a tab list carries the interval beside its tabs.
    EXPECT_EQ(text->SetParagraphTabs(0, 0, tabs, FALSE), 0);
    CTextStyle style(doc.db.get());
    text->GetParagraphStyle(0, style, TRUE);
    ASSERT_EQ(style.m_tabs.GetCount(), 1);
    EXPECT_EQ(style.m_tabs.GetTab(0), tab);
    EXPECT_EQ(style.m_tabs.m_interval, 0x4000);

    CTabStopList plain;  // the named style's: no tabs, interval 0.5 inch
    text->SetParagraphTabs(0, 0, plain, FALSE);
    EXPECT_TRUE(OwnKinds(text, 0).empty());
}

// The paragraph's tabs become the list given: a tab of its named style that the list lacks is
// taken away, also when the list is merged into the tabs the paragraph has.
TEST_F(Styling, TabsSetOnAParagraphRemoveTheNamedStylesTabsTheyLack)
{
    Insert(text, 0, "a\tb");
    auto at = [](LONG inches16) {
        TabStop tab;
        tab.m_position = inches16;
        return tab;
    };
    CTextStyle named(doc.db.get());
    named.SetDefault();
    ASSERT_EQ(named.m_tabs.AddTab(at(0x10000)), 0);
    const LONG number = doc.db->AddStyleRecordRef("Tabbed", 1, &named);
    ASSERT_NE(number, 0);
    ParagraphEntry entry = text->GetParagraph(0);
    // The entry lets go of its old named style before it takes the new number. It is a local copy,
    // so the record sees the new style only after PutParagraph.
    doc.db->ReleaseStyleRecord(entry.m_style);
    entry.SetStyle(number);
    text->PutParagraph(0, entry);
    // Reads the tabs the paragraph ends up with, after its named style and its own changes.
    // Sorting keeps the test independent of the order in which the list holds them.
    auto positions = [&]() {
        CTextStyle style(doc.db.get());
        text->GetParagraphStyle(0, style, TRUE);
        std::vector<LONG> found;
        for (int i = 0; i < style.m_tabs.GetCount(); ++i)
            found.push_back(style.m_tabs.GetTab(i).m_position);
        std::sort(found.begin(), found.end());
        return found;
    };
    // Shows that the tab comes from the named style before the paragraph has a tab change of its
    // own. Without this the removal below would prove nothing.
    ASSERT_EQ(positions(), (std::vector<LONG>{0x10000}));
    CTabStopList two;
    ASSERT_EQ(two.AddTab(at(0x20000)), 0);
    two.m_interval = 0x8000;
    // FALSE replaces: the tab at 0x10000 goes although the named style still has it, so the
    // paragraph must store its removal.
    EXPECT_EQ(text->SetParagraphTabs(0, 0, two, FALSE), 0);
    EXPECT_EQ(positions(), (std::vector<LONG>{0x20000}));
    CTabStopList three;
    ASSERT_EQ(three.AddTab(at(0x30000)), 0);
    three.m_interval = 0x8000;
    // TRUE merges: 0x20000 from the call before stays and 0x30000 joins it, while the removed
    // 0x10000 must not come back.
    EXPECT_EQ(text->SetParagraphTabs(0, 0, three, TRUE), 0);
    EXPECT_EQ(positions(), (std::vector<LONG>{0x20000, 0x30000}));
}

TEST_F(Styling, IteratorShowsTheRunAtItsFirstCharacterAndAppliesChangesAddedTogether)
{
    Insert(text, 0, "aaaBBB");
    text->ApplyCharStyle(3, 6, Bold(doc.db.get()));
    EXPECT_EQ(BoldAt(3), 1);
    EXPECT_EQ(BoldAt(2), 0);
    CStyleIterator it(text);
    // Goes into the bold run first, so that the step back has a bold style to undo.
    it.MoveTo(5);
    it.MoveTo(1);  // backwards: restarts at the head
    EXPECT_EQ(it.m_style.m_bold, 0);
    // Two changes at one inner position: a zero-length run between them, both applied.
    it.MoveTo(1);
    StyleChange italic;
    italic.m_kind = OpItalic;
    italic.m_value = 1;
    StyleChange underline;
    underline.m_kind = OpUnderline;
    underline.m_value = 1;
    // The iterator is not moved between the two calls, so both changes belong to position 1.
    // Character 1 must show both, and character 0 neither.
    it.AddChange(italic);
    it.AddChange(underline);
    const CharAttrs at = AttrsAt(text, 1);
    EXPECT_EQ(std::get<1>(at), 1);
    EXPECT_EQ(std::get<2>(at), 1);
    EXPECT_EQ(std::get<1>(AttrsAt(text, 0)), 0);
}

TEST_F(Styling, OwnChangeOfAnOpcodeAddedTwiceAtTheStartIsOneChange)
{
    Insert(text, 0, "abc");
    CStyleIterator it(text);
    StyleChange bold;
    bold.m_kind = OpBold;
    bold.m_value = 1;
    // A new iterator stands at the start of the text, so the change becomes an own change of the
    // paragraph. The second one takes the place of the first, and its value 0 is what remains.
    it.AddChange(bold);
    bold.m_value = 0;
    it.AddChange(bold);
    ASSERT_EQ(OwnKinds(text, 0), (std::vector<WORD>{OpBold}));
    EXPECT_EQ(text->GetStyleChange(text->GetParagraph(0).m_firstOwn).m_value, 0);
}

// Size changes are relative (new over previous size): a second one at a paragraph's start
// becomes one change that scales by both.
TEST_F(Styling, SecondSizeChangeAtAParagraphStartCombinesWithTheFirst)
{
    Insert(text, 0, "abc");
    const LONG base = std::get<4>(AttrsAt(text, 1));
    // Each call uses a new iterator, so the second change meets the first as the record stores it.
    // A factor of 3 is written as 3 << 16 over 1 << 16.
    auto scale = [&](LONG factor) {
        CStyleIterator it(text);
        StyleChange size;
        size.m_kind = OpSize;
        size.m_value = factor << 16;
        size.m_previous = 1 << 16;
        it.AddChange(size);
    };
    scale(2);
    EXPECT_EQ(std::get<4>(AttrsAt(text, 1)), 2 * base);
    scale(3);
    ASSERT_EQ(OwnKinds(text, 0), (std::vector<WORD>{OpSize}));
    // The factors multiply, 2 * 3 = 6, so 12 becomes 24 and then 72. Keeping only the later change
    // would give 36.
    EXPECT_EQ(std::get<4>(AttrsAt(text, 1)), 6 * base);
}

TEST_F(Styling, MergedStyleOfARangeMarksDifferingAttributesMixed)
{
    Insert(text, 0, "ab\ncd");
    CTextStyle big(doc.db.get());
    MakeAllMixed(big);
    big.m_nominalSize = 30 << 16;
    text->ApplyCharStyle(3, 4, big);
    CTextStyle merged(doc.db.get());
    CStyleIterator it(text);
    // The range holds sizes 12 and 30, as only the c was enlarged, so the size comes out mixed.
    // Bold is the same everywhere and keeps its value 0.
    it.MergeRangeStyle(0, 5, merged);
    EXPECT_EQ(merged.m_nominalSize, kMixedLong);
    EXPECT_EQ(merged.m_bold, 0);
    CStyleIterator again(text);
    // The same merged style is filled again. The mixed size of the first call must be gone, since
    // "ab" has size 12 throughout.
    again.MergeRangeStyle(0, 2, merged);
    EXPECT_EQ(merged.m_nominalSize, 12 << 16);
}

TEST_F(Editing, InsertingAtARunBoundaryJoinsTheEarlierRun)
{
    Insert(text, 0, "aaaBBB");
    text->ApplyCharStyle(3, 6, Bold(doc.db.get()));
    // Position 3 is both the end of the plain run and the start of the bold one. The new
    // characters take the plain look, and the bold run moves on to 5.
    Insert(text, 3, "xy");
    EXPECT_EQ(BoldMap(), ".....BBB");
    Insert(text, 0, "z");  // offset 0 lengthens the head run
    EXPECT_EQ(BoldMap(), "......BBB");
    // The head run is the stretch before the first change: three a, then x and y, then z, which
    // makes 6.
    EXPECT_EQ(text->GetParagraph(0).m_head.m_runLength, 6);
}

TEST_F(Editing, NewlineInsideABoldRunStartsTheNextParagraphBoldAndKeepsTheNamedStyle)
{
    const LONG heading = doc.NamedStyle("Heading", 2, 0x10000);
    // Replaces the fixture's text with one in the named style. The old record must be released
    // here, because TearDown only knows the new pointer.
    ReleaseRecord(text, TRUE);
    text = doc.NewText(heading);
    Insert(text, 0, "aaBBBB");
    text->ApplyCharStyle(2, 6, Bold(doc.db.get()));
    Insert(text, 4, "\n");
    ASSERT_EQ(TextOf(text), "aaBB\nBB");
    ASSERT_EQ(text->GetParagraphCount(), 2);
    EXPECT_EQ(BoldMap(), "..BBBBB");
    EXPECT_EQ(text->GetParagraph(1).m_style, heading);
    // Bold holds from the very start of the new paragraph, so it is stored as an own change and no
    // run change is needed.
    EXPECT_EQ(OwnKinds(text, 1), (std::vector<WORD>{OpBold}));
    EXPECT_TRUE(RunKinds(text, 1).empty());
    // A paragraph's length includes its newline: "aaBB\n" is 5, and "BB" at the end of the text is
    // 2.
    EXPECT_EQ(text->GetParagraph(0).m_length, 5);
    EXPECT_EQ(text->GetParagraph(1).m_length, 2);
}

TEST_F(Editing, DeletingAWholeBoldRunLeavesNoChangeBehind)
{
    Insert(text, 0, "aaBBcc");
    text->ApplyCharStyle(2, 4, Bold(doc.db.get()));
    ASSERT_EQ(RunKinds(text, 0).size(), 2u);
    // With the run gone, bold on and bold off meet at position 2. Both must go, or the list would
    // keep a change that styles no character.
    ASSERT_EQ(text->DeleteText(2, 2), 0);
    EXPECT_EQ(TextOf(text), "aacc");
    EXPECT_TRUE(RunKinds(text, 0).empty());
    EXPECT_EQ(BoldMap(), "....");
}

TEST_F(Editing, DeletingIntoABoldRunKeepsTheRestBold)
{
    Insert(text, 0, "aaBBBcc");
    text->ApplyCharStyle(2, 5, Bold(doc.db.get()));
    // Takes one a and one B and leaves "aBBcc", so the change to bold moves from 2 to 1.
    ASSERT_EQ(text->DeleteText(1, 2), 0);
    EXPECT_EQ(BoldMap(), ".BB..");
    // Takes the last a and a B. The change that stood inside the paragraph now stands at its start
    // and has to become an own change.
    ASSERT_EQ(text->DeleteText(0, 2), 0);  // from the start: the paragraph now starts bold
    EXPECT_EQ(BoldMap(), "B..");
    EXPECT_EQ(OwnKinds(text, 0), (std::vector<WORD>{OpBold}));
}

TEST_F(Editing, JoiningParagraphsGivesTheJoinedTextItsOwnStartNotTheEndOfTheFirst)
{
    Insert(text, 0, "abBB\ncd");
    text->ApplyCharStyle(2, 4, Bold(doc.db.get()));
    CTextStyle italic(doc.db.get());
    MakeAllMixed(italic);
    italic.m_italic = 1;
    text->ApplyCharStyle(5, 7, italic);  // the second paragraph starts italic
    ASSERT_EQ(OwnKinds(text, 1), (std::vector<WORD>{OpItalic}));
    // The second paragraph's own italic has to become a run change inside the joined paragraph, at
    // position 3. Bold must end there too, although the last B that carried it is gone.
    ASSERT_EQ(text->DeleteText(3, 2), 0);  // the last B and the newline
    EXPECT_EQ(TextOf(text), "abBcd");
    ASSERT_EQ(text->GetParagraphCount(), 1);
    for (LONG i = 0; i < 5; ++i) {
        const CharAttrs a = AttrsAt(text, i);
        EXPECT_EQ(std::get<0>(a), i == 2) << i;
        EXPECT_EQ(std::get<1>(a), i >= 3) << i;
    }
}

TEST_F(Editing, DeletingAWholeParagraphFromItsStartRemovesItsEntry)
{
    const LONG heading = doc.NamedStyle("Heading", 1, 0);
    Insert(text, 0, "one\ntwo\nthree");
    CTextStyle centred(doc.db.get());
    MakeAllMixed(centred);
    centred.m_alignment = 2;
    text->ApplyParagraphStyle(2, 2, centred);
    (void)heading;
    // Removes exactly "two\n". The third paragraph moves up to index 1 and must bring its
    // alignment along, which the check for 2 shows.
    ASSERT_EQ(text->DeleteText(4, 4), 0);
    EXPECT_EQ(TextOf(text), "one\nthree");
    ASSERT_EQ(text->GetParagraphCount(), 2);
    CTextStyle second(doc.db.get());
    text->GetParagraphStyle(1, second, TRUE);
    EXPECT_EQ(second.m_alignment, 2);
    EXPECT_EQ(text->DeleteText(3, 100), 0);  // past the end: up to the end
    EXPECT_EQ(TextOf(text), "one");
    EXPECT_EQ(text->GetParagraphCount(), 1);
    // The text is now 3 long. A count that is too large is cut to the end, but a position past the
    // end is refused.
    EXPECT_EQ(text->DeleteText(4, 1), ERRORCODE_OutOfRange);
}

// Damaged files can hold paragraphs of no length; a deletion across thousands of them joins or
// removes them together (joining them one by one walked the growing run list each time).
struct EmptyParagraphsCase {
    const char* name;
    LONG position;
    LONG count;
    const char* expected;
    // Paragraphs left after the deletion, out of the 40003 there were.
    LONG paragraphs;
};

// GoogleTest finds this by its name and prints the case name in messages instead of the bytes of
// the struct.
void PrintTo(const EmptyParagraphsCase& c, std::ostream* os) { *os << c.name; }

class DeletingAcrossEmptyParagraphs : public ::testing::TestWithParam<EmptyParagraphsCase> {};

TEST_P(DeletingAcrossEmptyParagraphs, TakesThemInOnePass)
{
    TextDocument doc;
    const LONG heading = doc.NamedStyle("Heading", 1, 0);
    CTextRecord* text = doc.NewText();
    Insert(text, 0, "ab\ncd\nef");
    text->ApplyCharStyle(4, 5, Bold(doc.db.get()));  // the d
    constexpr LONG kEmpty = 40000;
    ParagraphEntry empty = ParagraphEntry::Init();
    empty.SetStyle(heading);
    // The empty paragraphs go between "ab\n" and "cd\n". The temporary vector lives until the end
    // of the whole statement, so its pointer is valid during the call.
    text->InsertParagraphs(1, std::vector<ParagraphEntry>(kEmpty, empty).data(), kEmpty);
    ASSERT_EQ(text->GetParagraphCount(), 3 + kEmpty);
    // A position is found where the walk from the first paragraph finds it: where paragraphs
    // meet, at the start of the first that starts there.
    for (const auto& [position, paragraph, offset] : {std::tuple{0, 0, 0}, {2, 0, 2}, {3, 1, 0}, {5, 1 + kEmpty, 2},
                                                      {6, 2 + kEmpty, 0}, {8, 2 + kEmpty, 2}, {9, 2 + kEmpty, 2}}) {
        // Position 3 belongs to the first empty paragraph, as 40000 empty ones and "cd\n" all
        // start there. Position 9 is past the 8 characters and gets the end of the last paragraph,
        // offset 2.
        TextPosition at;
        text->GetParagraphPosition(at, position, TRUE);
        EXPECT_EQ(at, (TextPosition{position, paragraph, offset})) << position;
    }

    // Deleting 3 from position 1 takes b, the newline and c, and joins what is left into "ad".
    // Deleting 1 from position 3 takes only the c, and the empty paragraphs in front of it go too.
    ASSERT_EQ(text->DeleteText(GetParam().position, GetParam().count), 0);
    EXPECT_EQ(TextOf(text), GetParam().expected);
    EXPECT_EQ(text->GetParagraphCount(), GetParam().paragraphs);
    // The d must stay bold wherever it lands: at index 1 in "ad\nef", at index 3 in "ab\nd\nef".
    EXPECT_EQ(BoldMapOf(text), std::string(GetParam().expected).find('d') == 1 ? ".B..." : "...B...");
    const WORD typed = 'x';
    // An insertion afterwards shows that the run list still works. In "ad" the x goes between the
    // plain a and the bold d, and takes the plain look.
    EXPECT_EQ(text->InsertText(1, &typed, 1), 0);
    EXPECT_EQ(std::get<0>(AttrsAt(text, 1)), 0);
    ReleaseRecord(text, TRUE);
}

INSTANTIATE_TEST_SUITE_P(Editing, DeletingAcrossEmptyParagraphs,
                         ::testing::Values(EmptyParagraphsCase{"JoinedFromInsideAParagraph", 1, 3, "ad\nef", 2},
                                           EmptyParagraphsCase{"RemovedFromTheirStart", 3, 1, "ab\nd\nef", 3}),
                         [](const ::testing::TestParamInfo<EmptyParagraphsCase>& info) {
                             // GoogleTest builds test names from this, so each name must be unique
                             // and made of letters and digits.
                             return std::string(info.param.name);
                         });

// The character array cannot grow for the second chunk of "ab\ncd": the first chunk stays,
// whole and consistent, and the failure is answered.
bool g_failHeap = false;
// Passes requests on to malloc until the flag is set, so the test chooses the moment from which
// allocations fail.
void* FailingHeap(size_t size) { return g_failHeap ? nullptr : std::malloc(size); }

TEST_F(Editing, FailureInsideAnInsertionIsAnsweredAndKeepsTheTextConsistent)
{
    // The first insertion leaves room for 64 more codes; 62 + "ab\n" fill it.
    Insert(text, 0, "x");
    // Brings the text to 62 characters without using up the room: 1 + 64 = 65 codes fit, and 62 +
    // 3 is exactly 65.
    Insert(text, 1, std::string(61, 'x'));
    CMemoryManager* saved = g_pMemoryManager;
    CMemoryManager failing(&FailingHeap);
    g_pMemoryManager = &failing;
    g_failHeap = true;
    const std::vector<WORD> codes = Codes("ab\ncd");
    const ERRORCODE error = text->InsertText(62, codes.data(), 5);
    // The flag and the global manager go back before anything is checked. The checks and TearDown
    // need a working heap, and the failing manager is a local that ends with this test.
    g_failHeap = false;
    g_pMemoryManager = saved;
    EXPECT_EQ(error, ERRORCODE_OutOfMemory);
    EXPECT_EQ(TextOf(text), std::string(62, 'x') + "ab\n");
    ASSERT_EQ(text->GetParagraphCount(), 2);
    // Paragraph length and head run have to agree: 62 + 3 = 65. The newline of the first chunk has
    // already opened a second paragraph, which is empty.
    EXPECT_EQ(text->GetParagraph(0).m_length, 65);
    EXPECT_EQ(text->GetParagraph(0).m_head.m_runLength, 65);
    EXPECT_EQ(text->GetParagraph(1).m_length, 0);
    EXPECT_EQ(text->GetParagraph(1).m_head.m_runLength, 0);
    // The same record must take text again once memory is there, this time into the empty second
    // paragraph.
    Insert(text, 65, "cd");
    EXPECT_EQ(text->GetParagraph(1).m_head.m_runLength, 2);
}

}  // namespace
