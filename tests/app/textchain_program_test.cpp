// A story in three linked frames in the program: frames drawn with the text tool, linked with
// the link tool (Control+L, then a click into the next frame), a long text typed into the
// first; a line end typed at its start pushes a line into each later frame, and taking it
// away pulls the lines back, each frame showing the text that follows the one before.
#include "tests/app/support/program_fixture.h"
#include "text/flow/textframeobject.h"
#include "view/text/framelinks.h"
#include "view/text/viewtext.h"
#include "view/tools/viewtools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TextChainInProgramTest : public ::testing::Test, public ProgramFixture {
protected:
    // A frame dragged out with the text tool between the two view points; Escape ends its
    // typing.
    CTextFrameObject* DrawFrame(COrvView* view, POINT from, POINT to)
    {
        CTextFrameObject* frame = DrawTextFrame(view, from, to);
        driver.Key(VK_ESCAPE);
        Idle();
        return frame;
    }
    POINT Inside(COrvView* view, CTextFrameObject* frame)
    {
        const RECT b = frame->GetBounds();
        const CRenderContext& rc = view->GetRenderContext();
        return TestDriver::At(view->GetSafeHwnd(), rc.DocToDeviceX((b.left + b.right) / 2),
                              rc.DocToDeviceY((b.top + b.bottom) / 2));
    }
    // A double click opens the frame for typing.
    void Open(COrvView* view, CTextFrameObject* frame)
    {
        driver.DoubleClick(Inside(view, frame));
        Idle();
    }
    // The link tool from the open frame, then a click into the next one.
    void Link(COrvView* view, CTextFrameObject* from, CTextFrameObject* to)
    {
        Open(view, from);
        driver.KeyWith(VK_CONTROL, 'L');
        Idle();
        const POINT click = Inside(view, to);
        driver.MoveMouse(click);
        driver.Click(click);
        Idle();
    }
    std::vector<LONG> Shown(COrvDoc* doc, const std::vector<CTextFrameObject*>& frames)
    {
        std::vector<LONG> shown;
        for (CTextFrameObject* frame : frames)
            shown.push_back(CharactersShown(doc->GetDatabase(), frame->GetFrameNumber()));
        return shown;
    }
};

TEST_F(TextChainInProgramTest, ALineEndTypedAtTheStartPushesALineThroughEveryLinkedFrame)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_CARD);
    COrvView* view = ActiveView();
    ASSERT_TRUE(view);
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc);
    std::vector<CTextFrameObject*> frames;
    for (int i = 0; i < 3; ++i) {
        frames.push_back(DrawFrame(view, POINT{250, 40 + 110 * i}, POINT{500, 140 + 110 * i}));
        ASSERT_TRUE(frames.back()) << "frame " << i;
    }
    Link(view, frames[0], frames[1]);
    Link(view, frames[1], frames[2]);
    ASSERT_EQ(ChainOf(doc->GetDatabase(), frames[0]->GetFrameNumber()),
              (std::vector<LONG>{frames[0]->GetFrameNumber(), frames[1]->GetFrameNumber(), frames[2]->GetFrameNumber()}));

    Open(view, frames[0]);
    std::string story;
    for (int i = 0; i < 60; ++i)
        story += "word" + std::to_string(i) + " ";
    TypeText(view, story);
    const std::vector<LONG> before = Shown(doc, frames);
    ASSERT_GT(before[2], 0) << "the text reaches the third frame";
    ASSERT_EQ(before[0] + before[1] + before[2], static_cast<LONG>(story.size()));

    // A line end at the start: each frame gives its last line to the next.
    driver.KeyWith(VK_CONTROL, VK_HOME);
    Idle();
    TypeText(view, "\n");
    const std::vector<LONG> pushed = Shown(doc, frames);
    EXPECT_LT(pushed[0], before[0] + 1);
    EXPECT_LE(pushed[1], before[1]);
    EXPECT_GT(pushed[2], before[2]);
    EXPECT_EQ(pushed[0] + pushed[1] + pushed[2], static_cast<LONG>(story.size()) + 1);
    driver.Key(VK_ESCAPE);
    Idle();
    ExpectLooks("card_text_chain_pushed.png");

    // Delete at the start takes the line end away: the lines come back as they were.
    Open(view, frames[0]);
    driver.KeyWith(VK_CONTROL, VK_HOME);
    driver.Key(VK_DELETE);
    Idle();
    EXPECT_EQ(Shown(doc, frames), before);
}

}  // namespace
