/*
 * Drives the text search both directly, through CTextSearch requests, and through the dialog that
 * Control+H opens. Text is typed into a frame and the frame is left; a search object then works on
 * the view, and the tests read its match position and state, the view's selection and the
 * resulting characters. Message boxes are answered by the fixture and counted, which is how a test
 * knows that the end of the search was announced. The last find and replace texts are static and
 * outlive a search object, so they are cleared before each test.
 */
#include "tests/view/text/text_fixture.h"

#include "platform/commdlg/dlgs.h"
#include "platform/user/dialog.h"
#include "platform/user/messagebox.h"
#include "view/text/findreplace.h"
#include "view/text/framelinks.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

class FindReplaceTest : public TextViewTest {
protected:
    void SetUp() override
    {
        TextViewTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked for here
        // before going on.
        if (IsSkipped())
            return;
        // The answerer gives OK at once, so no test waits at a box. It captures this fixture, so
        // TearDown has to put the previous one back before the fixture goes.
        previous = SetMessageBoxAnswerer([this](const MessageBoxRequest&) {
            ++boxes;
            return IDOK;
        });
        CTextSearch::s_lastFind.clear();
        CTextSearch::s_lastReplace.clear();
    }
    void TearDown() override
    {
        SetMessageBoxAnswerer(previous);
        TextViewTest::TearDown();
    }
    // The text typed into the fixture's frame, editing left.
    void Story(const std::string& text)
    {
        OpenFrame();
        Type(text);
        Key(VK_ESCAPE);
    }
    // Every match Find Next shows until the end is said, as (text record, start).
    std::vector<LONG> Matches(CTextSearch& search, const std::string& find, DWORD flags)
    {
        std::vector<LONG> starts;
        // The request answers true once the search is over. The limit turns a search that never
        // ends into a wrong list of matches instead of a hang.
        for (int guard = 0; guard < 50; ++guard) {
            if (search.OnRequest(FR_FINDNEXT | flags, find, ""))
                break;
            starts.push_back(search.m_matchStart);
            CTxp* txp = GetViewTxp(view);
            EXPECT_TRUE(txp);
            if (txp) {
                // The match must also be what the view has selected, from its start to its start
                // plus the length of the find text.
                EXPECT_EQ(txp->m_selectionStart, search.m_matchStart);
                EXPECT_EQ(txp->m_selectionEnd, search.m_matchStart + static_cast<LONG>(find.size()));
            }
        }
        return starts;
    }

    int boxes = 0;
    MessageBoxAnswerer previous;
};

struct SearchCase {
    const char* name;
    const char* find;
    DWORD flags;
    std::vector<LONG> starts;
};
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class FindOptions : public FindReplaceTest, public ::testing::WithParamInterface<SearchCase> {};

//                  0         1         2         3         4
//                  0123456789012345678901234567890123456789012345
const char kText[] = "ab AB Ab cat, cats bobcat tomcat\tcat.\nab";

TEST_P(FindOptions, FindNextShowsEachMatchThenSaysTheEndOnce)
{
    Story(kText);
    CTextSearch search(view);
    EXPECT_EQ(Matches(search, GetParam().find, GetParam().flags), GetParam().starts);
    // The end is announced once whether there were four matches or none.
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(search.m_state, CTextSearch::kFinished);
}

// The starts are offsets into kText, where the tab is character 32 and the paragraph end 37.
// "cat.ab" would match only if the search passed over that paragraph end.
INSTANTIATE_TEST_SUITE_P(
    Options, FindOptions,
    ::testing::Values(SearchCase{"AnyCase", "ab", 0, {0, 3, 6, 38}}, SearchCase{"MatchCase", "AB", FR_MATCHCASE, {3}},
                      // "cat," and "cat." (after a tab), not cats, bobcat or tomcat.
                      SearchCase{"WholeWord", "cat", FR_WHOLEWORD, {9, 33}},
                      SearchCase{"AcrossAParagraphEnd", "cat.ab", 0, {}},
                      SearchCase{"NotThere", "dog", 0, {}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

TEST_F(FindReplaceTest, AMatchAcrossAStyleChangeAndAFrameBoundaryIsFoundAndReplacedUndoably)
{
    // A second frame continues the story.
    CTextFrameObject* next = AddFrame(RECT{1800, 1800 * 5, 1800 * 6, 1800 * 7});
    ASSERT_TRUE(next);
    ASSERT_EQ(LinkTextFrames(doc->GetDatabase(), frameObject->GetFrameNumber(), next->GetFrameNumber()), 0);
    OpenFrame();
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "alpha beta ";
    Type(text);
    Key(VK_ESCAPE);
    // Where the first frame ends depends on the layout, so the boundary is measured. The checks
    // below make sure that the text does run on and that three characters precede the boundary.
    const LONG boundary = CharactersShown(doc->GetDatabase(), frameObject->GetFrameNumber());
    ASSERT_GT(boundary, 4);
    ASSERT_LT(boundary, static_cast<LONG>(text.size()));
    // The characters round the boundary, the last two of them bold.
    const std::string find = text.substr(size_t(boundary - 3), 6);
    OpenFrame();
    CTxp* txp = GetViewTxp(view);
    txp_select_range(txp, boundary + 1, boundary + 3, TRUE);
    Control('B');
    Key(VK_ESCAPE);
    // Taken after the bold is applied, so that the undo has to bring back the styles as well as
    // the characters.
    const std::vector<BYTE> before = TextBytes();
    CTextSearch search(view);
    search.OnRequest(FR_FINDNEXT | FR_MATCHCASE, find, "XY");
    ASSERT_EQ(search.m_state, CTextSearch::kShown);
    // Earlier occurrences of the same six characters come first: go on to the one at the boundary.
    for (int guard = 0; guard < 40 && search.m_matchStart != boundary - 3; ++guard)
        search.OnRequest(FR_FINDNEXT | FR_MATCHCASE, find, "XY");
    ASSERT_EQ(search.m_matchStart, boundary - 3);
    EXPECT_EQ(GetEditedFrame(view), next) << "the match's end lies in the next frame";
    search.OnRequest(FR_REPLACE | FR_MATCHCASE, find, "XY");
    const std::u16string now = Characters();
    EXPECT_EQ(now.substr(size_t(boundary - 3), 2), u"XY");
    // Six characters go and two come.
    EXPECT_EQ(now.size(), text.size() - 4);
    Control('Z');
    EXPECT_EQ(TextBytes(), before);
}

TEST_F(FindReplaceTest, ReplaceAllEndsAlsoWhenTheReplacementHoldsTheFindTextAndEmptyDeletes)
{
    Story("cat catalog cat");
    CTextSearch search(view);
    // The search has to go on behind each inserted "cats"; starting again inside it would find the
    // same "cat" for ever. Without whole words the "cat" in "catalog" is replaced too.
    search.OnRequest(FR_REPLACEALL, "cat", "cats");
    EXPECT_EQ(Characters(), u"cats catsalog cats");
    EXPECT_EQ(boxes, 1);
    CTextSearch again(view);
    // Only the words at 0 and 14 go, each leaving its space; in "catsalog" a letter follows the
    // match.
    again.OnRequest(FR_REPLACEALL | FR_WHOLEWORD, "cats", "");
    EXPECT_EQ(Characters(), u" catsalog ") << "the text's end bounds the last one";
    EXPECT_EQ(boxes, 2);
    // Each replacement is its own command.
    Control('Z');
    EXPECT_EQ(Characters(), u" catsalog cats");
    Control('Z');
    EXPECT_EQ(Characters(), u"cats catsalog cats");
}

// Whole word: a boundary on both sides, the text's ends, tabs and paragraph ends among them;
// an accented letter goes on with the word.
TEST_F(FindReplaceTest, WholeWordsEndAtTabsParagraphEndsAndTheTextsEnds)
{
    //     0   4    8    12             29
    Story("cat cat\tcat\ncat\xE9gorie bobcat cat");
    CTextSearch search(view);
    EXPECT_EQ(Matches(search, "cat", FR_WHOLEWORD), (std::vector<LONG>{0, 4, 8, 29}));
}

TEST_F(FindReplaceTest, TheCommandRunsTheDialogOverTheWindowUntilItIsClosed)
{
    Story("one two one");
    OpenFrame();
    int found = 0;
    // The steps are queued before Control+H because that call does not return until the dialog is
    // closed, which the queued steps themselves do with IDCANCEL.
    driver.Then([&] {
        HWND dialog = ::GetActiveWindow();
        ASSERT_TRUE(dialog);
        ::SetDlgItemText(dialog, CDC_EDT1, "one");
        ::SetDlgItemText(dialog, CDC_EDT2, "1");
        ::SendMessage(dialog, WM_COMMAND, CDC_PSH2, 0);  // Replace All
        // The count is copied while the dialog is still up, so it shows that the box came from
        // Replace All and not from the closing.
        found = boxes;
        ::SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    Control('H');
    EXPECT_EQ(found, 1);
    EXPECT_EQ(Characters(), u"1 two 1");
    EXPECT_EQ(CTextSearch::s_lastFind, "one");
    EXPECT_EQ(CTextSearch::s_lastReplace, "1");
}

}  // namespace
