// Text on a card in the program: the text tool's button makes a frame that takes typing at
// once, the keys style and select it, Undo takes the typing back, and a double click opens the
// frame again.
#include "pageobjects/pageobjectlist.h"
#include "tests/app/support/program_fixture.h"
#include "tests/support/png_fixture.h"
#include "text/editing/txp.h"
#include "text/flow/textframeobject.h"
#include "text/model/textrecord.h"
#include "view/text/viewtext.h"
#include "view/tools/viewtools.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class TextInProgramTest : public ::testing::Test, public ProgramFixture {
protected:
    void Type(COrvView* view, const std::string& text)
    {
        for (unsigned char c : text)
            ::PostMessage(view->GetSafeHwnd(), WM_CHAR, c == '\n' ? '\r' : c, 1);
        Idle();
    }
    // Input comes after what is posted: each key is taken before the next characters.
    void Shortcut(UINT key)
    {
        driver.KeyWith(VK_CONTROL, key);
        Idle();
    }
    std::string Text(CTextFrameObject* frame)
    {
        std::string out;
        CTextRecord* text = frame->GetTextRecord();
        if (!text)
            return out;
        for (LONG i = 0; i < text->GetLength(); ++i)
            out += static_cast<char>(text->GetCharAt(i) == 10 ? '\n' : text->GetCharAt(i));
        ReleaseRecord(text);
        return out;
    }
};

TEST_F(TextInProgramTest, ATextFrameOnACardTakesStyledTypingAndUndoTakesItBack)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_CARD);
    COrvView* view = ActiveView();
    ASSERT_TRUE(view);
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc);
    // The text button of the drawing bar, then a drag across the front.
    ::SendMessage(Frame()->GetSafeHwnd(), WM_COMMAND, viewtool::kTextTool, 0);
    const POINT from = TestDriver::At(view->GetSafeHwnd(), 280, 120);
    const POINT to = TestDriver::At(view->GetSafeHwnd(), 470, 220);
    driver.Press(from);
    driver.MoveMouse(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
    driver.MoveMouse(to);
    driver.Release(to);
    Idle();
    CTextFrameObject* frame = GetEditedFrame(view);
    ASSERT_TRUE(frame) << "the new frame takes text at once";
    EXPECT_EQ(view->GetEventHandler(), TextEventHandler);

    Type(view, "Happy ");
    Shortcut('B');
    Type(view, "Birthday");
    Shortcut('B');
    Type(view, "\nfrom ");
    Shortcut('I');
    Type(view, "all of us");
    EXPECT_EQ(Text(frame), "Happy Birthday\nfrom all of us");
    EXPECT_TRUE(doc->IsModified());
    // Shift and Home select the second line: the selection shows inverted.
    driver.KeyWith(VK_SHIFT, VK_HOME);
    ExpectLooks("card_text_selected.png");

    // Typing over the selection replaces it; Undo gives it back, and again takes the rest.
    Type(view, "Love");
    EXPECT_EQ(Text(frame), "Happy Birthday\nLove");
    Shortcut('Z');
    EXPECT_EQ(Text(frame), "Happy Birthday\nfrom all of us");
    driver.Key(VK_ESCAPE);
    Idle();
    EXPECT_FALSE(GetViewTxp(view));
    EXPECT_EQ(view->GetEventHandler(), COrvView::DefaultEventHandler);
    ExpectLooks("card_text.png");

    // A double click opens the frame again where it is clicked.
    const RECT b = frame->GetBounds();
    const CRenderContext& rc = view->GetRenderContext();
    driver.DoubleClick(TestDriver::At(view->GetSafeHwnd(), rc.DocToDeviceX(b.left + 60), rc.DocToDeviceY(b.top + 60)));
    Idle();
    EXPECT_EQ(GetEditedFrame(view), frame);
}

}  // namespace
