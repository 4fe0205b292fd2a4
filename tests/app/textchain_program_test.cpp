// A story in three linked frames in the program: frames drawn with the text tool, linked with
// the link tool (Control+L, then a click into the next frame), a long text typed into the
// first; a line end typed at its start pushes a line into each later frame, and taking it
// away pulls the lines back, each frame showing the text that follows the one before. The text
// frame dialog over a selection that spans two frames with different margins shows what they do
// not share as empty fields and changes only the field typed into, in one step.
#include "controls/objectdialogs/textframedialog.h"
#include "tests/app/support/program_fixture.h"
#include "text/model/framerecord.h"
#include "text/editing/txp.h"
#include "text/flow/textframeobject.h"
#include "view/selection/selection.h"
#include "view/text/framelinks.h"
#include "view/text/viewtext.h"
#include "view/tools/viewtools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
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
    // Two frames, the second linked from the first, with a story long enough to reach it.
    std::vector<CTextFrameObject*> TwoLinkedFrames(COrvView* view)
    {
        std::vector<CTextFrameObject*> frames{DrawFrame(view, POINT{250, 60}, POINT{500, 170}),
                                              DrawFrame(view, POINT{250, 200}, POINT{500, 310})};
        if (!frames[0] || !frames[1])
            return {};
        Link(view, frames[0], frames[1]);
        Open(view, frames[0]);
        std::string story;
        for (int i = 0; i < 40; ++i)
            story += "word" + std::to_string(i) + " ";
        TypeText(view, story);
        return frames;
    }
    // Each frame's record (with its lines and words), byte for byte.
    static std::vector<std::vector<uint8_t>> FrameBytes(COrvDoc* doc, const std::vector<CTextFrameObject*>& frames)
    {
        std::vector<std::vector<uint8_t>> all;
        for (CTextFrameObject* frame : frames) {
            CFrameRecord* record = frame->GetFrameRecord();
            if (!record)
                continue;
            for (LONG number : {frame->GetFrameNumber(), record->m_lines, record->m_words})
                all.push_back(RecordBytes(doc->GetDatabase(), number));
            ReleaseRecord(record);
        }
        return all;
    }
    // A frame's inner margins (left, top, right, bottom) and its columns.
    static std::vector<LONG> Margins(CTextFrameObject* frame)
    {
        std::vector<LONG> values;
        if (CFrameRecord* record = frame->GetFrameRecord()) {
            values.assign(std::begin(record->m_insets), std::end(record->m_insets));
            values.push_back(record->m_columns);
            ReleaseRecord(record);
        }
        return values;
    }
    // Text > Text Frame Settings..., with the step run on the dialog.
    void FrameSettings(std::function<void(HWND)> step)
    {
        ScriptModalDialogs({std::move(step)});
        Menu('X', 'S');
        SetModalDialogHook(nullptr);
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

// The text frame dialog over the whole story of two frames whose left margins and columns differ:
// those fields open empty, and OK with only the top margin typed changes the top margin of both
// and nothing else, as one step; Cancel after typing changes nothing.
TEST_F(TextChainInProgramTest, TheTextFrameDialogOverTwoFramesShowsWhatDiffersEmptyAndChangesOnlyWhatWasTyped)
{
    // The warp shapes installed, so that the dialog lists them.
    std::filesystem::copy_file(std::string(ORV_SOURCE_DIR) + "/resources/definitions/ORV.WRP",
                               dir.File("install/ORV.WRP"));
    ASSERT_TRUE(Start());
    NewProject(PROJECT_CARD);
    COrvView* view = ActiveView();
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(view && doc);
    const std::vector<CTextFrameObject*> frames = TwoLinkedFrames(view);
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_GT(CharactersShown(doc->GetDatabase(), frames[1]->GetFrameNumber()), 0) << "the story reaches the second";
    // With the caret in the first frame, the dialog is the first frame's: half an inch on the
    // left and two columns.
    driver.KeyWith(VK_CONTROL, VK_HOME);
    Idle();
    FrameSettings([&](HWND dlg) {
        Type(dlg, IDC_FRAME_LEFT, "0.5");
        Type(dlg, IDC_FRAME_COLUMNS, "2");
        driver.Then([this, dlg] { ClickItem(dlg, IDOK); });
    });
    const std::vector<LONG> first = Margins(frames[0]), second = Margins(frames[1]);
    ASSERT_EQ(first.size(), 5u);
    ASSERT_EQ(second.size(), 5u);
    ASSERT_EQ(first[0], 0x8000);
    ASSERT_EQ(first[4], 2);
    ASSERT_NE(second[0], first[0]) << "the second frame kept its own";
    ASSERT_NE(second[4], first[4]);
    ASSERT_EQ(second[1], first[1]) << "the top margins are the same";

    // The whole story selected: the dialog covers both frames.
    ASSERT_TRUE(GetViewTxp(view)) << "the text is still being edited";
    Ctrl('A');
    {
        LONG from = -1, to = -1;
        txp_get_selection(GetViewTxp(view), &from, &to);
        ASSERT_EQ(from, 0);
        ASSERT_GT(CharactersShown(doc->GetDatabase(), frames[0]->GetFrameNumber()), 0);
        ASSERT_GT(to, CharactersShown(doc->GetDatabase(), frames[0]->GetFrameNumber())) << "Ctrl+A takes the whole story";
    }
    const auto before = FrameBytes(doc, frames);
    const int steps = DocumentCommands(doc).GetCount();
    std::map<int, std::string> shown;
    int shapeShown = -1;
    const int fields[] = {IDC_FRAME_LEFT, IDC_FRAME_TOP, IDC_FRAME_RIGHT, IDC_FRAME_BOTTOM, IDC_FRAME_COLUMNS,
                          IDC_FRAME_SPACING};
    // Cancel after typing into every field: nothing changes, nothing is recorded.
    FrameSettings([&](HWND dlg) {
        for (int id : fields)
            Type(dlg, id, "1");
        driver.Then([this, dlg] { ClickItem(dlg, IDCANCEL); });
    });
    EXPECT_EQ(FrameBytes(doc, frames), before) << "Cancel";
    EXPECT_EQ(DocumentCommands(doc).GetCount(), steps);

    FrameSettings([&](HWND dlg) {
        for (int id : fields)
            shown[id] = ItemText(dlg, id);
        shapeShown = static_cast<int>(::SendMessage(::GetDlgItem(dlg, IDC_FRAME_SHAPES), LB_GETCURSEL, 0, 0));
        const std::string shot = dir.Picture("text_frame_dialog_mixed.png");
        ASSERT_TRUE(TestDriver::Screenshot(dlg, shot));
        orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/text_frame_dialog_mixed.png");
        Type(dlg, IDC_FRAME_TOP, "0.25");
        driver.Then([this, dlg] { ClickItem(dlg, IDOK); });
    });
    EXPECT_EQ(shown[IDC_FRAME_LEFT], "") << "the left margins differ";
    EXPECT_EQ(shown[IDC_FRAME_COLUMNS], "") << "and the columns";
    EXPECT_NE(shown[IDC_FRAME_TOP], "") << "the top margin is shared";
    EXPECT_NE(shown[IDC_FRAME_RIGHT], "");
    EXPECT_EQ(shapeShown, 0) << "both are rectangles: the Rectangle line is picked";
    std::vector<LONG> firstAfter = first, secondAfter = second;
    firstAfter[1] = secondAfter[1] = 0x4000;
    EXPECT_EQ(Margins(frames[0]), firstAfter) << "only the top margin changed";
    EXPECT_EQ(Margins(frames[1]), secondAfter);
    ASSERT_EQ(DocumentCommands(doc).GetCount(), steps + 1) << "one step";
    // Ctrl+Z: both frames to the byte.
    Ctrl('Z');
    EXPECT_EQ(FrameBytes(doc, frames), before);
    Ctrl('Y');
    EXPECT_EQ(Margins(frames[1]), secondAfter);
}

}  // namespace
