/*
 * Checks text editing in a document view from the outside: keys, mouse messages and menu commands
 * go in, and the tests read back characters, styles, frame records, undo commands and pixels. Undo
 * is mostly judged by comparing the stored bytes of the text before and after, which also shows
 * changes to paragraphs and styles that leave the characters alone. A command may give the view
 * another text context, so tests that go on using one fetch it again with GetViewTxp. Exact
 * positions are compared with other measured positions, since they depend on the font.
 */
#include "tests/view/text/text_fixture.h"
#include "view/text/framelinks.h"

#include <functional>
#include <ostream>

namespace {

// Each byte becomes one character of the same value, which is enough for the plain ASCII these
// tests expect. The unsigned type keeps a byte above 127 from turning into a value near 0xFFFF.
std::u16string U(const std::string& s)
{
    std::u16string out;
    for (unsigned char c : s)
        out += static_cast<char16_t>(c == '\n' ? 10 : c);
    return out;
}

}  // namespace

TEST_F(TextViewTest, TypingByKeysGivesTheTextItsCharactersAndMixedStyles)
{
    OpenFrame();
    Type("Plain ");
    // With nothing selected, the shortcut switches the style for the letters typed next, and the
    // same shortcut again switches it off.
    Control('B');
    Type("bold");
    Control('B');
    Type(" and ");
    Control('I');
    Control('U');
    Type("both");
    Control('I');
    Control('U');
    Type("\nEnd");
    EXPECT_EQ(Characters(), U("Plain bold and both\nEnd"));
    CTextRecord* text = LockText();
    EXPECT_EQ(text->GetParagraphCount(), 2);
    ReleaseRecord(text);
    // The positions test the edges of the runs: "bold" covers 6 to 9 and "both" covers 15 to 18.
    // Position 11 is the a of "and", and 21 lies in "End", after the paragraph end at 19.
    EXPECT_EQ(StyleAt(0), "---");
    EXPECT_EQ(StyleAt(6), "b--");
    EXPECT_EQ(StyleAt(9), "b--");
    EXPECT_EQ(StyleAt(11), "---");
    EXPECT_EQ(StyleAt(15), "-iu");
    EXPECT_EQ(StyleAt(18), "-iu");
    EXPECT_EQ(StyleAt(21), "---");
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(TextViewTest, TheWindowShowsWhatTheTextEngineDrawsOfTheSameRecords)
{
    OpenFrame();
    Type("Hello ");
    Control('B');
    Type("world");
    Settle();
    // While editing the caret stands inverted after the last character.
    CTxp* txp = GetViewTxp(view);
    ASSERT_TRUE(txp);
    // Copied now, because Escape ends the editing and the context is then gone from the view.
    const RECT caretRect = txp->m_caretRect;
    const std::vector<COLORREF> editing = Screen();
    Key(VK_ESCAPE);
    EXPECT_FALSE(GetViewTxp(view));
    // Without the selection's marks the window shows the page alone.
    DeselectAll(doc.get());
    Settle();
    const std::vector<COLORREF> screen = Screen(), direct = Direct();
    // The loop reads both pictures with one index, so a difference in size has to stop the test
    // here.
    ASSERT_EQ(screen.size(), direct.size());
    size_t differ = 0, dark = 0;
    for (size_t i = 0; i < screen.size(); ++i) {
        differ += screen[i] != direct[i];
        // Two blank pictures would also be equal. Counting the dark pixels proves that there was
        // text to compare.
        dark += GetRValue(direct[i]) < 100 && GetGValue(direct[i]) < 100 && GetBValue(direct[i]) < 100;
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(dark, 50u) << "the text is drawn";
    // The caret's rectangle was shown inverted over the drawn text.
    RECT caret = caretRect;
    // Turns the copy from document units into the window's pixels, in place, so that it can index
    // the captured picture.
    view->GetRenderContext().MapRectToDevice(caret, TRUE);
    const RECT client = Client();
    size_t inverted = 0, inside = 0;
    // Cut to the client area, so that a caret partly outside it cannot index past the picture.
    for (LONG y = std::max(caret.top, client.top); y < std::min(caret.bottom, client.bottom); ++y)
        for (LONG x = std::max(caret.left, client.left); x < std::min(caret.right, client.right); ++x) {
            // The picture is stored row by row from the top left corner, and client.right is the
            // width of a row.
            const size_t i = size_t(y) * size_t(client.right) + size_t(x);
            const COLORREF c = screen[i];
            ++inside;
            // Inverted means 255 minus each colour part, so a white pixel of the page must have
            // been black while the caret stood there.
            inverted += editing[i] == RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c));
        }
    // Without this the next check would pass with 0 equal to 0 if the caret lay outside the
    // window.
    EXPECT_GT(inside, 0u);
    EXPECT_EQ(inverted, inside) << "the caret was shown while editing";
}

TEST_F(TextViewTest, KeystrokesAtOnePlaceMergeIntoOneCommand)
{
    OpenFrame();
    Type("abc");
    // Three letters typed in a row make one command.
    EXPECT_EQ(Commands()->GetCount(), 1);
    Key(VK_DELETE);  // nothing after the caret: nothing to record
    EXPECT_EQ(Commands()->GetCount(), 1);
    Key(VK_HOME);
    Key(VK_DELETE);
    Key(VK_DELETE);
    EXPECT_EQ(Characters(), U("c"));
    // The two deletions share one command, the second in the list after the typing.
    EXPECT_EQ(Commands()->GetCount(), 2);
    Type("xy");
    Key(VK_BACK);
    Key(VK_BACK);
    // Typing "xy" is the third command and the two backspaces together are the fourth. They are
    // not joined to the typing although they remove just what it added, and the text is "c" again.
    EXPECT_EQ(Commands()->GetCount(), 4);
    // Each Undo takes back one whole command: the backspaces, then "xy", then the deletions at the
    // start, then "abc". One Redo brings back "abc" in one go.
    Control('Z');
    EXPECT_EQ(Characters(), U("xyc"));
    Control('Z');
    EXPECT_EQ(Characters(), U("c"));
    Control('Z');
    EXPECT_EQ(Characters(), U("abc"));
    Control('Z');
    EXPECT_EQ(Characters(), U(""));
    Control('Y');
    EXPECT_EQ(Characters(), U("abc"));
}

// Every text command, given by keys on a short styled text, is undone to the records as they
// were and redone to the records it made.
struct CommandCase {
    const char* name;
    // Takes the base class because TextCommandUndo is declared later and needs this struct as its
    // parameter. The cases cast the pointer down, which holds because the test passes itself, a
    // TextCommandUndo.
    std::function<void(TextViewTest*)> act;
};

// GoogleTest finds this by its name and shows the case's name in messages instead of the raw bytes
// of the struct.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

// The using lines make the protected helpers public, since the cases are lambdas outside the class
// and could not call them otherwise.
class TextCommandUndo : public TextViewTest, public ::testing::WithParamInterface<CommandCase> {
public:
    using TextViewTest::Control;
    using TextViewTest::Key;
    using TextViewTest::KeyUp;
    using TextViewTest::Shortcut;
    using TextViewTest::Type;
    // A button of the Text bar, as its click reaches the view.
    void Command(UINT id) { ::SendMessage(view->GetSafeHwnd(), WM_COMMAND, id, 0); }
};

TEST_P(TextCommandUndo, UndoGivesBackTheRecordsByteForByte)
{
    OpenFrame();
    // The text is "One two\nthree four" with "two" in italics, so a command meets two paragraphs
    // and a change of style.
    Type("One ");
    Control('I');
    Type("two");
    Control('I');
    Type("\nthree four");
    // The next keystrokes start a command of their own.
    Key(VK_HOME);
    // The caret now stands at 9, after the t of "three". The cases start from here.
    Key(VK_RIGHT);
    const std::vector<BYTE> before = TextBytes();
    const int count = Commands()->GetCount();
    GetParam().act(this);
    // Exactly one new command is needed, because a single Ctrl+Z below must take back the whole
    // case.
    ASSERT_EQ(Commands()->GetCount(), count + 1);
    const std::vector<BYTE> after = TextBytes();
    // A command that changed nothing would pass the undo checks without proving anything.
    EXPECT_NE(after, before);
    Control('Z');
    EXPECT_EQ(TextBytes(), before);
    Control('Y');
    EXPECT_EQ(TextBytes(), after);
    // The second Undo shows that Redo left the command able to be undone again.
    Control('Z');
    EXPECT_EQ(TextBytes(), before);
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Commands, TextCommandUndo,
    ::testing::Values(CommandCase{"Typing", [](TextViewTest* t) { static_cast<TextCommandUndo*>(t)->Type("xyz"); }},
                      CommandCase{"TypingOverASelection",
                                  [](TextViewTest* t) {
                                      auto* c = static_cast<TextCommandUndo*>(t);
                                      // Selects "hree four", and the next key replaces it.
                                      // Removing the selection and putting in the "!" have to
                                      // count as one command.
                                      c->Shortcut(VK_SHIFT, VK_END);
                                      c->Type("!");
                                  }},
                      CommandCase{"DeleteForward",
                                  [](TextViewTest* t) {
                                      auto* c = static_cast<TextCommandUndo*>(t);
                                      // One message with a repeat count of three, not three
                                      // messages as a loop would send.
                                      c->Key(VK_DELETE, 3);
                                  }},
                      CommandCase{"DeleteBackward",
                                  [](TextViewTest* t) {
                                      auto* c = static_cast<TextCommandUndo*>(t);
                                      c->Key(VK_END);
                                      // Two separate messages, which must merge into one command
                                      // for the count to fit. The move to the end before them
                                      // records nothing.
                                      c->Key(VK_BACK);
                                      c->Key(VK_BACK);
                                  }},
                      CommandCase{"ParagraphEndDeleted",
                                  [](TextViewTest* t) {
                                      auto* c = static_cast<TextCommandUndo*>(t);
                                      c->Control(VK_HOME);
                                      // The caret stands at 7, after "two", so Delete removes the
                                      // paragraph end and joins the two paragraphs. Undo must then
                                      // restore the paragraph entries as well as the character.
                                      c->Key(VK_END);
                                      c->Key(VK_DELETE);
                                  }},
                      CommandCase{"Bold",
                                  [](TextViewTest* t) {
                                      auto* c = static_cast<TextCommandUndo*>(t);
                                      c->Control(VK_END);
                                      c->Key(VK_SHIFT);
                                      // Page Up with Shift held selects backwards, so the caret
                                      // ends up before the place where the selection began.
                                      c->Key(VK_PRIOR);
                                      c->KeyUp(VK_SHIFT);
                                      c->Control('B');
                                  }},
                      CommandCase{"Italic", [](TextViewTest* t) {
                                      auto* c = static_cast<TextCommandUndo*>(t);
                                      c->Key(VK_SHIFT);
                                      // Five steps from 9 take in "hree " with its space, part of
                                      // one paragraph.
                                      c->Key(VK_RIGHT, 5);
                                      c->KeyUp(VK_SHIFT);
                                      c->Control('I');
                                  }},
                      CommandCase{"AlignCentre",
                                  [](TextViewTest* t) {
                                      // No selection here: the command works on the paragraph the
                                      // caret stands in.
                                      static_cast<TextCommandUndo*>(t)->Command(viewtext::kAlignCentre);
                                  }},
                      CommandCase{"AlignRightAcrossParagraphs",
                                  [](TextViewTest* t) {
                                      auto* c = static_cast<TextCommandUndo*>(t);
                                      c->Key(VK_SHIFT);
                                      // The selection reaches from the second paragraph up into
                                      // the first, so one command must change and restore both.
                                      c->Key(VK_UP);
                                      c->KeyUp(VK_SHIFT);
                                      c->Command(viewtext::kAlignRight);
                                  }},
                      CommandCase{"Underline", [](TextViewTest* t) {
                                      auto* c = static_cast<TextCommandUndo*>(t);
                                      c->Key(VK_SHIFT);
                                      // The selection crosses the paragraph end and the italic
                                      // word, so underline has to combine with a style already
                                      // there and Undo has to separate them again.
                                      c->Key(VK_UP);
                                      c->KeyUp(VK_SHIFT);
                                      c->Control('U');
                                  }}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

TEST_F(TextViewTest, EscapeOrAClickOutsideTheTextEndsTheEditing)
{
    OpenFrame();
    Type("x");
    Key(VK_ESCAPE);
    EXPECT_FALSE(GetViewTxp(view));
    // The handler matters as well as the context: if it stayed in place, later mouse and key
    // messages would still go to the text.
    EXPECT_EQ(view->GetEventHandler(), COrvView::DefaultEventHandler);
    OpenFrame();
    EXPECT_EQ(view->GetEventHandler(), TextEventHandler);
    const RECT b = frameObject->GetBounds();
    // 900 units beyond the lower right corner is outside the frame, so the click ends the editing
    // by itself, without Escape.
    Click(Device(b.right + 900, b.bottom + 900));
    EXPECT_FALSE(GetViewTxp(view));
    EXPECT_EQ(view->GetEventHandler(), COrvView::DefaultEventHandler);
    // Typed while not editing, a character changes nothing.
    Type("y");
    EXPECT_EQ(Characters(), U("x"));
}

TEST_F(TextViewTest, TheTextToolClicksIntoAFrameAndANewFrameTakesTextAtOnce)
{
    ::SendMessage(view->GetSafeHwnd(), WM_COMMAND, viewtool::kTextTool, 0);
    const RECT b = frameObject->GetBounds();
    // With the text tool a single click is enough to enter the frame, where OpenFrame needs a
    // double click.
    Click(Device(b.left + 300, b.top + 300));
    ASSERT_TRUE(GetViewTxp(view));
    EXPECT_EQ(GetEditedFrame(view), frameObject);
    Type("in");
    Key(VK_ESCAPE);
    ::SendMessage(view->GetSafeHwnd(), WM_COMMAND, viewtool::kTextTool, 0);
    // The drag starts at a height of 10800 and the first frame ends at 7200, so it draws a new
    // frame and does not enter the old one.
    const POINT from = Device(1800, 1800 * 6), to = Device(1800 * 5, 1800 * 7);
    Mouse(WM_LBUTTONDOWN, from, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, to, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, to, 0);
    CTextFrameObject* made = GetEditedFrame(view);
    ASSERT_TRUE(made);
    // The new frame must be under edit at once, and the two texts must stay apart: "new" goes to
    // this one and "in" stays in the first.
    EXPECT_NE(made, frameObject);
    Type("new");
    EXPECT_EQ(Characters(made), U("new"));
    EXPECT_EQ(Characters(), U("in"));
}

TEST_F(TextViewTest, TheMouseSelectsAndShiftExtends)
{
    OpenFrame();
    Type("abcdef ghijkl");
    CTxp* txp = GetViewTxp(view);
    const RECT b = frameObject->GetBounds();
    // A double click selects the whole text.
    DoubleClick(Device(b.left + 200, b.top + 200));
    LONG start = 0, end = 0;
    txp_get_selection(txp, &start, &end);
    EXPECT_EQ(start, 0);
    // "abcdef ghijkl" has 13 characters, the space included.
    EXPECT_EQ(end, 13);
    // A press at the start and a drag to the right select what lies between.
    Key(VK_HOME);
    // Brings the caret's rectangle up to date after the Home key, as the drag below starts from
    // it.
    txp_compute_caret(txp);
    const RECT caret = txp->m_caretRect;
    // Half the caret's height down, so that the press falls within the line and not on its edge.
    const POINT at = Device(caret.left, (caret.top + caret.bottom) / 2);
    Mouse(WM_LBUTTONDOWN, at, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, POINT{at.x + 40, at.y}, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, POINT{at.x + 40, at.y}, 0);
    txp_get_selection(txp, &start, &end);
    EXPECT_EQ(start, 0);
    // How many letters 40 pixels cover depends on the font, so the test asks just for some but not
    // the whole text.
    EXPECT_GT(end, 0);
    EXPECT_LT(end, 13);
    // Shift and a key extend it.
    const LONG dragged = end;
    Key(VK_SHIFT);
    Key(VK_RIGHT);
    KeyUp(VK_SHIFT);
    txp_get_selection(txp, &start, &end);
    // The end moves by one character from where the drag left it, so the key extends the selection
    // and does not start a new one.
    EXPECT_EQ(end, dragged + 1);
}

// A frame that widens with its text (as a banner's line does) widens as it is typed into: the
// typing sizes the frame, and its page object follows, so that the document can lengthen the
// page to it.
TEST_F(TextViewTest, AFrameThatWidensWithItsTextWidensAsItIsTyped)
{
    TextFrameParams params;
    // 180 units wide, too narrow for the word typed below, so the frame has to widen.
    params.m_rect = RECT{1800, 1800, 1800 + 180, 1800 * 3};
    params.m_flags = 0x02;  // the width follows the text
    CDocumentObject* made = nullptr;
    ASSERT_EQ(doc->GetDatabase()->CallObjectCreator(OBJECT_TEXT_FRAME, reinterpret_cast<LPARAM>(&params), &made), 0);
    auto* wide = dynamic_cast<CTextFrameObject*>(made);
    ASSERT_TRUE(wide);
    doc->GetCurrentObjectList()->AddTail(wide);
    wide->PlaceInRect(nullptr, 0);
    // Measured after PlaceInRect, so that what the placing itself does to the width is not taken
    // for an effect of the typing.
    const LONG before = wide->GetBounds().right;
    ASSERT_TRUE(BeginViewTextEditing(view, wide, nullptr));
    Type("Wide");
    // Read from the page object, which shows that the new size got through to it and did not stay
    // in the text's own records.
    const LONG four = wide->GetBounds().right;
    EXPECT_GT(four, before) << "four letters widen the frame";
    Type(" and wider");
    EXPECT_GT(wide->GetBounds().right, four + 300) << "ten more letters widen it by more than a sixth of an inch";
    EXPECT_EQ(wide->GetBounds().left, 1800) << "it grows to the right";
}

// A tab typed into a banner's own line of text becomes a space; anywhere else it stays a tab.
struct TabCase {
    const char* name;
    int16_t projectType;
    int16_t member;
    // The character that must stand in the text after a tab was typed.
    char16_t typed;
};

void PrintTo(const TabCase& c, std::ostream* out) { *out << c.name; }

class TabTyping : public TextViewTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(TabTyping, TabIsASpaceOnlyInTheBannersLine)
{
    const TabCase& c = GetParam();
    // The project info is a copy, so the changed type has to be set back. This and the member
    // number are in place before the editing starts.
    CProjectInfo info = doc->GetProjectInfo();
    info.m_type = c.projectType;
    doc->SetProjectInfo(info);
    frameObject->m_common.m_memberNumber = c.member;
    ASSERT_TRUE(BeginViewTextEditing(view, frameObject, nullptr));
    Type("a\tb");
    EXPECT_EQ(Characters(), (std::u16string{u'a', c.typed, u'b'}));
}

// The four cases pair both kinds of project with both kinds of frame. Just the fixed frame of a
// banner turns the tab into a space, which shows that neither condition is enough alone.
INSTANTIATE_TEST_SUITE_P(Kinds, TabTyping,
                         ::testing::Values(TabCase{"BannerLine", PROJECT_BANNER, kFixedFrameMember, u' '},
                                           TabCase{"BannerOtherFrame", PROJECT_BANNER, 0, u'\t'},
                                           TabCase{"CardFixedFrame", PROJECT_CARD, kFixedFrameMember, u'\t'},
                                           TabCase{"CardFrame", PROJECT_CARD, 0, u'\t'}),
                         [](const ::testing::TestParamInfo<TabCase>& info) { return std::string(info.param.name); });

// Top, Middle and Bottom of the Text menu move the lines down the frame; Undo puts them back.
TEST_F(TextViewTest, TheTextGoesToTheMiddleOrBottomOfItsFrameAndBack)
{
    OpenFrame();
    Type("one line");
    CTxp* txp = GetViewTxp(view);
    // Holds txp by reference, so it uses whatever context the test fetched last. After a command
    // txp must be fetched again before this is called.
    auto caretTop = [&] {
        txp_compute_caret(txp);
        return txp->m_caretRect.top;
    };
    // The values seen below are 0 for top, 1 for middle and 2 for bottom; -99 stands for a missing
    // record and matches none of them. The record is taken and released on each call, so the test
    // holds none while a command runs.
    auto alignment = [&] {
        CFrameRecord* record = frameObject->GetFrameRecord();
        const int16_t value = record ? record->m_verticalAlign : -99;
        if (record)
            ReleaseRecord(record);
        return value;
    };
    const LONG top = caretTop();
    ASSERT_EQ(alignment(), 0);
    ::SendMessage(view->GetSafeHwnd(), WM_COMMAND, viewtext::kTextMiddle, 0);
    txp = GetViewTxp(view);
    ASSERT_TRUE(txp);
    EXPECT_EQ(alignment(), 1);
    const LONG middle = caretTop();
    EXPECT_GT(middle, top);
    ::SendMessage(view->GetSafeHwnd(), WM_COMMAND, viewtext::kTextBottom, 0);
    txp = GetViewTxp(view);
    EXPECT_EQ(alignment(), 2);
    EXPECT_GT(caretTop(), middle);
    // The same place again records nothing.
    const CCommand* last = Commands()->GetUndoCommand();
    ::SendMessage(view->GetSafeHwnd(), WM_COMMAND, viewtext::kTextBottom, 0);
    // The same command on top of the list means that nothing was added, so the next Undo goes back
    // to the middle and not to the bottom again.
    EXPECT_EQ(Commands()->GetUndoCommand(), last);
    const std::vector<BYTE> text = TextBytes();
    Control('Z');
    txp = GetViewTxp(view);
    ASSERT_TRUE(txp);
    EXPECT_EQ(alignment(), 1);
    Control('Z');
    txp = GetViewTxp(view);
    ASSERT_TRUE(txp);
    EXPECT_EQ(alignment(), 0);
    EXPECT_EQ(caretTop(), top);
    // The place is kept in the frame's record and not in the text's, so the text's bytes are the
    // same in the middle, at the bottom and back at the top.
    EXPECT_EQ(TextBytes(), text) << "the characters and styles stay as they were";
    // After two Undos one Redo brings back the first command, the middle.
    Control('Y');
    EXPECT_EQ(alignment(), 1);
}

// Fit Text scales a frame's text to fill it; turned off, or undone, the text is as it was.
TEST_F(TextViewTest, FitTextFillsTheFrameAndUndoGivesTheTextItsSizeBack)
{
    OpenFrame();
    Type("Hi");
    // The caret is as tall as the text it stands in, so its height serves as a measure of the
    // text's size.
    auto caretHeight = [&] {
        txp_compute_caret(GetViewTxp(view));
        return GetViewTxp(view)->m_caretRect.bottom - GetViewTxp(view)->m_caretRect.top;
    };
    const LONG plain = caretHeight();
    const std::vector<BYTE> before = TextBytes();
    // The state is 0 when off and 1 when on. The test of a chained frame below expects -1, where
    // fitting is not offered.
    ASSERT_EQ(GetFitTextState(view), 0);
    ::SendMessage(view->GetSafeHwnd(), WM_COMMAND, viewtext::kFitText, 0);
    ASSERT_TRUE(GetViewTxp(view));
    EXPECT_EQ(GetFitTextState(view), 1);
    EXPECT_TRUE(frameObject->IsFitText());
    EXPECT_GT(caretHeight(), plain * 2) << "two letters fill a frame of 5 by 2 inches";
    const std::vector<BYTE> fitted = TextBytes();
    Control('Z');
    EXPECT_EQ(GetFitTextState(view), 0);
    // The bytes show that the stored sizes are back, and the caret's height that the layout
    // follows them.
    EXPECT_EQ(TextBytes(), before);
    EXPECT_EQ(caretHeight(), plain);
    Control('Y');
    // Redo must give the same scaled text as the first fitting did, byte for byte.
    EXPECT_EQ(TextBytes(), fitted);
    // Off again by the switch: the text takes its own size.
    ::SendMessage(view->GetSafeHwnd(), WM_COMMAND, viewtext::kFitText, 0);
    EXPECT_FALSE(frameObject->IsFitText());
    EXPECT_EQ(caretHeight(), plain);
}

TEST_F(TextViewTest, FitTextLeavesAFrameOfAChainAlone)
{
    CTextFrameObject* second = AddFrame(RECT{1800, 1800 * 5, 1800 * 6, 1800 * 7});
    ASSERT_TRUE(second);
    // The frames are linked before the editing starts, so the context opens on a text that already
    // runs through both.
    ASSERT_EQ(LinkTextFrames(doc->GetDatabase(), frameObject->GetFrameNumber(), second->GetFrameNumber()),
              ERRORCODE_None);
    OpenFrame();
    Type("chained");
    const std::vector<BYTE> before = TextBytes();
    const CCommand* last = Commands()->GetUndoCommand();
    EXPECT_EQ(GetFitTextState(view), -1);
    ::SendMessage(view->GetSafeHwnd(), WM_COMMAND, viewtext::kFitText, 0);
    EXPECT_FALSE(frameObject->IsFitText());
    EXPECT_EQ(TextBytes(), before);
    // The command was sent in spite of the state, and it must leave the flag and the text alone
    // and add nothing to Undo.
    EXPECT_EQ(Commands()->GetUndoCommand(), last);
}

// A selected line centred: the highlight moves with the line and starts at its first character,
// also after Undo and Redo.
TEST_F(TextViewTest, TheHighlightOfACentredLineFollowsItsCharacters)
{
    OpenFrame();
    Type("Happy Birthday\nfrom all of us");
    Control(VK_HOME);
    // Selects the first line without its paragraph end: "Happy Birthday" is 14 characters, so the
    // selection runs from 0 to 14.
    Shortcut(VK_SHIFT, VK_END);
    auto expectHighlightAtTheLine = [&](const char* when) {
        // The lambda runs three times, and the trace tells in a failure message which stage it
        // was.
        SCOPED_TRACE(when);
        CTxp* txp = GetViewTxp(view);
        ASSERT_TRUE(txp);
        ASSERT_EQ(txp->m_selectionStart, 0);
        ASSERT_EQ(txp->m_selectionEnd, 14);
        // Where a context of its own finds the line's first and last characters.
        CTxp other(doc->GetDatabase());
        ASSERT_EQ(txp_attach_record(&other, frameObject->GetFrameNumber(), doc->GetDatabase(), 0, nullptr, 0), 0);
        ASSERT_EQ(txp_compute_caret(&other), 0);
        // The fresh context has its caret at the start of the text, so this is the left edge of
        // the first character.
        const RECT first = other.m_caretRect;
        // An empty range at 14 puts the caret behind the last letter, and its left side is where
        // the highlight has to end.
        ASSERT_EQ(txp_select_range(&other, 14, 14, FALSE), 0);
        ASSERT_EQ(txp_compute_caret(&other), 0);
        const RECT last = other.m_caretRect;
        ASSERT_EQ(txp_get_selection_rects(txp), 0);
        // One selected line gives one rectangle. More would mean that the highlight ran into the
        // next line.
        ASSERT_EQ(txp->m_selectionRects.size(), 1u);
        const RECT shown = txp->m_selectionRects[0];
        EXPECT_EQ(shown.left, first.left);
        EXPECT_EQ(shown.right, last.left);
    };
    expectHighlightAtTheLine("left");
    ::SendMessage(view->GetSafeHwnd(), WM_COMMAND, viewtext::kAlignCentre, 0);
    expectHighlightAtTheLine("centred");
    // Undo moves the line back to the left and Redo centres it again, so a highlight left over
    // from either position would fail the last check.
    Control('Z');
    Control('Y');
    expectHighlightAtTheLine("centred again");
}
