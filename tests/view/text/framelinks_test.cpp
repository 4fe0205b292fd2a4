#include "tests/view/text/text_fixture.h"

#include "platform/user/messagebox.h"
#include "text/model/framerecord.h"
#include "view/text/framelinks.h"

#include <string>
#include <vector>

namespace {

class FrameLinkTest : public TextViewTest {
protected:
    void SetUp() override
    {
        TextViewTest::SetUp();
        if (IsSkipped())
            return;
        // Three frames side by side, the first one the fixture's, each a story of its own.
        second = AddFrame(RECT{1800, 1800 * 5, 1800 * 3, 1800 * 6});
        third = AddFrame(RECT{1800 * 4, 1800 * 5, 1800 * 6, 1800 * 6});
        ASSERT_TRUE(second && third);
        previousAnswerer = SetMessageBoxAnswerer([this](const MessageBoxRequest& r) {
            boxes.push_back(r.text);
            return IDOK;
        });
        Settle();
    }
    void TearDown() override
    {
        SetMessageBoxAnswerer(previousAnswerer);
        TextViewTest::TearDown();
    }
    CDocumentDatabase* Db() { return doc->GetDatabase(); }
    LONG Number(CTextFrameObject* f) { return f->GetFrameNumber(); }
    POINT Inside(CTextFrameObject* f)
    {
        const RECT b = f->GetBounds();
        return Device((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    }
    // Edits the frame, picks the linking tool with Control+L and clicks the point.
    void LinkByTool(CTextFrameObject* from, POINT click)
    {
        OpenFrame(from);
        Control('L');
        ASSERT_EQ(view->GetEventHandler(), LinkToolHandler);
        Mouse(WM_MOUSEMOVE, click, 0);
        Click(click);
    }
    std::vector<LONG> Chain() { return ChainOf(Db(), Number(frameObject)); }

    CTextFrameObject* second = nullptr;
    CTextFrameObject* third = nullptr;
    std::vector<std::string> boxes;
    MessageBoxAnswerer previousAnswerer;
};

TEST_F(FrameLinkTest, AStoryFlowsThroughThreeFramesLinkedByTheTool)
{
    LinkByTool(frameObject, Inside(second));
    EXPECT_EQ(view->GetEventHandler(), COrvView::DefaultEventHandler);
    LinkByTool(second, Inside(third));
    EXPECT_EQ(Chain(), (std::vector<LONG>{Number(frameObject), Number(second), Number(third)}));
    EXPECT_EQ(frameObject->GetTextRecordNumber(), third->GetTextRecordNumber());
    EXPECT_TRUE(boxes.empty());
    // Typed into the first frame, a long text runs on into the others; the caret follows it.
    OpenFrame();
    std::string story;
    for (int i = 0; i < 40; ++i)
        story += "word" + std::to_string(i) + " ";
    Type(story);
    EXPECT_GT(CharactersShown(Db(), Number(frameObject)), 0);
    EXPECT_GT(CharactersShown(Db(), Number(second)), 0);
    EXPECT_GT(CharactersShown(Db(), Number(third)), 0);
    EXPECT_EQ(CharactersShown(Db(), Number(frameObject)) + CharactersShown(Db(), Number(second)) +
                  CharactersShown(Db(), Number(third)),
              static_cast<LONG>(story.size()));
    EXPECT_EQ(GetEditedFrame(view), third);
    // The pixels of the three frames are what the engine draws of the story.
    Key(VK_ESCAPE);
    DeselectAll(doc.get());
    Settle();
    EXPECT_EQ(Screen(), Direct());
}

TEST_F(FrameLinkTest, AClickOnNothingCutsTheChainAndUndoLinksItAgain)
{
    LinkByTool(frameObject, Inside(second));
    OpenFrame();
    std::string typed;
    for (int i = 0; i < 12; ++i)
        typed += "one two three four five six seven eight nine ten ";
    Type(typed);
    ASSERT_GT(CharactersShown(Db(), Number(second)), 0);
    const LONG shownFirst = CharactersShown(Db(), Number(frameObject));
    Key(VK_ESCAPE);
    const int commands = Commands()->GetCount();
    const RECT b = third->GetBounds();
    LinkByTool(frameObject, Device(b.right + 1800, b.top));
    EXPECT_EQ(Commands()->GetCount(), commands + 1);
    EXPECT_EQ(Chain(), (std::vector<LONG>{Number(frameObject)}));
    EXPECT_NE(second->GetTextRecordNumber(), frameObject->GetTextRecordNumber());
    EXPECT_EQ(CharactersShown(Db(), Number(second)), 0);
    EXPECT_EQ(Characters(second), u"") << "the cut frame starts a story of its own";
    // The text that no longer fits stays in the story.
    EXPECT_EQ(Characters().size(), typed.size());
    ASSERT_TRUE(UndoText(view));
    EXPECT_EQ(Chain(), (std::vector<LONG>{Number(frameObject), Number(second)}));
    // The first frame keeps only what fits in it again; the rest goes on in the second.
    EXPECT_EQ(CharactersShown(Db(), Number(frameObject)), shownFirst);
    EXPECT_EQ(CharactersShown(Db(), Number(second)), static_cast<LONG>(typed.size()) - shownFirst);
    ASSERT_TRUE(RedoText(view));
    EXPECT_EQ(Chain(), (std::vector<LONG>{Number(frameObject)}));
    // Relinked by the tool, the text flows back.
    LinkByTool(frameObject, Inside(second));
    EXPECT_EQ(Chain(), (std::vector<LONG>{Number(frameObject), Number(second)}));
    EXPECT_EQ(CharactersShown(Db(), Number(frameObject)), shownFirst);
    EXPECT_EQ(CharactersShown(Db(), Number(second)), static_cast<LONG>(typed.size()) - shownFirst);
}

TEST_F(FrameLinkTest, EscapePutsTheOldLinkBackAndRecordsNothing)
{
    LinkByTool(frameObject, Inside(second));
    const int commands = Commands()->GetCount();
    OpenFrame();
    Control('L');
    EXPECT_EQ(Chain(), (std::vector<LONG>{Number(frameObject)})) << "cut while the tool is up";
    Key(VK_ESCAPE);
    EXPECT_EQ(view->GetEventHandler(), COrvView::DefaultEventHandler);
    EXPECT_EQ(Chain(), (std::vector<LONG>{Number(frameObject), Number(second)}));
    EXPECT_EQ(Commands()->GetCount(), commands);
}

TEST_F(FrameLinkTest, FramesOfTheSameStoryOrWithTextOrOtherObjectsAreRefused)
{
    LinkByTool(frameObject, Inside(second));
    // From the second frame back into the first: a loop.
    LinkByTool(second, Inside(frameObject));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(view->GetEventHandler(), LinkToolHandler) << "the tool stays";
    Key(VK_ESCAPE);
    // Into a frame that has text of its own.
    OpenFrame(third);
    Type("mine");
    Key(VK_ESCAPE);
    LinkByTool(second, Inside(third));
    EXPECT_EQ(boxes.size(), 2u);
    Key(VK_ESCAPE);
    EXPECT_EQ(Chain(), (std::vector<LONG>{Number(frameObject), Number(second)}));
    EXPECT_EQ(Characters(third), u"mine");
    // The calls refuse the same.
    EXPECT_EQ(LinkTextFrames(Db(), Number(frameObject), Number(frameObject)), ERRORCODE_BadChain);
    EXPECT_EQ(LinkTextFrames(Db(), Number(second), Number(frameObject)), ERRORCODE_BadChain);
    EXPECT_EQ(LinkTextFrames(Db(), Number(second), Number(third)), ERRORCODE_Denied);
    EXPECT_EQ(Chain(), (std::vector<LONG>{Number(frameObject), Number(second)}));
}

}  // namespace
