// The Text bar's and the font bar's boxes: what they offer from the installed fonts, how the
// font bar lays them out, and the road from a face or size chosen in the Text bar to the
// selected text of an editing context, which the test's frame takes as the active view would.
#include "controls/bars/fontbar.h"
#include "controls/bars/formatroad.h"
#include "tests/controls/bars/bar_frame.h"
#include "tests/text/support/real_fonts.h"
#include "tests/text/support/story.h"
#include "tests/text/support/text_inspect.h"
#include "text/editing/txp.h"

namespace {

using bartest::BarFrameTest;

// Reads the entries back through the list message, in box order; an empty box gives an empty
// vector. Each entry has to fit the 128-byte buffer with its terminator.
std::vector<std::string> Items(CComboBox& box)
{
    std::vector<std::string> items;
    for (int i = 0; i < box.GetCount(); ++i) {
        char text[128] = "";
        box.SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items.emplace_back(text);
    }
    return items;
}

std::string TextOf(const CWnd& window)
{
    CString text;
    window.GetWindowText(text);
    return std::string(static_cast<LPCSTR>(text));
}

// Adds the real fonts and a preview family to the bar frame. SetUp may skip before the frame
// exists, and GoogleTest calls TearDown even then, so the cleanup here has to work on a half-built
// fixture.
class FontBoxTest : public BarFrameTest {
protected:
    void SetUp() override
    {
        // The skip returns from this function at once, so frame stays null and neither the preview
        // file nor the font session is set.
        if (!RealFontSession::Installed())
            GTEST_SKIP() << "Liberation Sans is not installed";
        BarFrameTest::SetUp();
        // The preview font makes a family the boxes leave out, first in the list.
        g_fontList.SetPreviewFile(RealFontSession::kLiberation);
        fonts.Start();
    }
    void TearDown() override
    {
        fonts.Stop();
        g_fontList.SetPreviewFile(nullptr);
        // A null frame means the base SetUp never ran, so its TearDown must not run either.
        if (frame)
            BarFrameTest::TearDown();
    }
    RealFontSession fonts;
};

TEST_F(FontBoxTest, TheFaceBoxOffersTheUsableFacesInTheListsOrderWithTheirPlaceInIt)
{
    CFormatFontBar text;
    ASSERT_TRUE(text.Create(frame));
    std::vector<std::string> expected;
    std::vector<LRESULT> places;
    // The expectation is built from the list itself, not from fixed names, so it holds on a
    // machine with other fonts installed. places keeps each usable face's index in the full list.
    for (int i = 0; i < g_fontList.GetCount(); ++i)
        if (CFontList::FontFamilyIsUsable(g_fontList.GetAt(i))) {
            expected.push_back(g_fontList.GetAt(i)->m_name);
            places.push_back(i);
        }
    ASSERT_FALSE(CFontList::FontFamilyIsUsable(g_fontList.GetAt(0))) << "the preview family comes first";
    EXPECT_EQ(Items(text.m_faceBox), expected);
    ASSERT_FALSE(places.empty());
    // An entry's position and its list index differ: with the family at index 0 left out, box
    // entry 0 carries 1. Code that goes from a box entry to a font must use the item data.
    for (size_t i = 0; i < places.size(); ++i)
        EXPECT_EQ(text.m_faceBox.SendMessage(CB_GETITEMDATA, i, 0), places[i]) << expected[i];
    EXPECT_EQ(places.front(), 1) << "the data counts the face left out";
    EXPECT_EQ(Items(text.m_sizeBox),
              (std::vector<std::string>{"6", "8", "10", "12", "14", "18", "24", "36", "48", "60", "72"}));

    // Filled again, the box holds the list once.
    text.FillFontList();
    EXPECT_EQ(Items(text.m_faceBox), expected);

    EXPECT_FALSE(text.HasFocus());
    // Focus in the edit field inside the box counts as focus in the bar. The update handler in
    // FormatRoadTest relies on this to leave half-typed text alone.
    text.m_faceBox.m_edit.SetFocus();
    EXPECT_TRUE(text.HasFocus());
    frame->SetFocus();
    text.DestroyWindow();
}

TEST_F(FontBoxTest, TheFontBarsDefaultLayoutShowsTheFaceBoxAloneAndABoxSlotIsEightWiderThanItsBox)
{
    CFontBar bar;
    ASSERT_TRUE(bar.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, 501));
    EXPECT_EQ(bar.GetDlgCtrlID(), 501);
    EXPECT_EQ(bar.GetButtonSize().cx, 23);
    EXPECT_EQ(bar.GetButtonSize().cy, 22);
    EXPECT_EQ(bar.GetBarHeight(), 22 + 4 + 4);
    EXPECT_EQ(Items(bar.m_rotationBox), (std::vector<std::string>{"0", "45", "90", "135", "180", "225", "270", "315"}));
    bar.SetDefaultLayout();
    EXPECT_EQ(bar.GetCount(), 15);
    EXPECT_TRUE(bar.m_faceBox.IsWindowVisible());
    // A box that is not in the layout keeps its window: it is hidden, and parked at -2,-2 in the
    // bar with a width of 1.
    for (CEntryComboBox* hidden : {&bar.m_sizeBox, &bar.m_rotationBox}) {
        EXPECT_FALSE(hidden->IsWindowVisible());
        RECT r{};
        hidden->GetWindowRect(&r);
        bar.ScreenToClient(&r);
        EXPECT_EQ(r.left, -2);
        EXPECT_EQ(r.top, -2);
        EXPECT_EQ(r.right - r.left, 1);
    }

    // The length is passed as 3, so this array needs no end marker.
    const UINT withSize[] = {IDC_POINT_SIZE_BOX, 0, 32871};
    bar.SetLayout(withSize, 3);
    RECT slot{}, box{};
    bar.GetItemRect(0, &slot);
    bar.m_sizeBox.GetWindowRect(&box);
    bar.ScreenToClient(&box);
    // With a unit of 7 and a scroll bar 17 wide, the slot is 70 + 17 + 8 = 95 and the box 87. Both
    // start at the same left edge, so the spare 8 all lie to the right of the box.
    EXPECT_EQ(slot.right - slot.left, bar.GetUnit() * 10 + GetSystemMetrics(SM_CXVSCROLL) + 8);
    EXPECT_EQ(box.right - box.left, slot.right - slot.left - 8);
    EXPECT_EQ(box.left, slot.left);
    EXPECT_EQ(box.top, 3);
    EXPECT_TRUE(bar.m_sizeBox.IsWindowVisible());
    EXPECT_FALSE(bar.m_faceBox.IsWindowVisible());
    bar.DestroyWindow();
}

struct SizeCase {
    const char* name;
    const char* typed;
    // The high 16 bits hold whole points and the low 16 the fraction: 10.5 is 0xA0000 + 0x8000 =
    // 0xA8000.
    LONG points;  // 16.16; 0: nothing applies
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class ChosenSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(ChosenSizeTest, TheSizeBoxIsReadAsPointsKeptWithinTheBounds)
{
    EXPECT_EQ(ChosenPointSize(GetParam().typed), GetParam().points);
}

// The bounds are 4 and 1000 points. "2" and "-8" both rise to 4, but "0" is not raised: it gives
// 0, as "big" and the empty text do, and callers take 0 as nothing to apply.
INSTANTIATE_TEST_SUITE_P(Typed, ChosenSizeTest,
                         testing::Values(SizeCase{"Whole", "12", 12 << 16}, SizeCase{"Half", "10.5", 0xA8000},
                                         SizeCase{"BelowTheSmallest", "2", 4 << 16},
                                         SizeCase{"AboveTheLargest", "5000", 1000 << 16},
                                         SizeCase{"Negative", "-8", 4 << 16}, SizeCase{"Zero", "0", 0},
                                         SizeCase{"NotANumber", "big", 0}, SizeCase{"Empty", "", 0}),
                         [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// The frame plays the active view's part for the Text bar, on a story's editing context.
class FormatRoadTest : public FontBoxTest {
protected:
    void SetUp() override
    {
        FontBoxTest::SetUp();
        // A skip in the base SetUp leaves only that function, so it has to be asked for again here
        // before the frame is used.
        if (IsSkipped())
            return;
        story.doc.server.SetDatabase(story.doc.db.get());
        story.AddFrame(RECT{1000, 1000, 9000, 3000});
        Insert(story.text, 0, "one two three");
        ASSERT_EQ(story.Flow(), 0);
        ASSERT_EQ(txp_attach_record(&txp, story.frames.front(), story.doc.db.get(), 0, nullptr, 0), 0);
        // The end is exclusive: in "one two three" the range covers characters 4, 5 and 6, with
        // the spaces at 3 and 7 outside it.
        ASSERT_EQ(txp_select_range(&txp, 4, 7, TRUE), 0);  // "two"
        ASSERT_TRUE(bar.Create(frame));
        bar.ShowWindow(SW_SHOWNA);
        // The choice is applied when a box loses the focus, not at each keystroke. A face goes
        // through even if it is unknown, so the error lands in applied; a size of 0 makes no call
        // and leaves applied as it was.
        frame->onNotify = [this](UINT id, UINT code) {
            if (code != CBN_KILLFOCUS)
                return;
            CString typed;
            (id == IDC_FACE_NAME_BOX ? bar.m_faceBox : bar.m_sizeBox).GetWindowText(typed);
            if (id == IDC_FACE_NAME_BOX)
                applied = ApplyFaceToSelection(&txp, ChosenFaceIndex(typed));
            else if (const LONG size = ChosenPointSize(typed))
                applied = ApplySizeToSelection(&txp, size);
        };
        // Returning false hands other commands to the frame's own update code. For the two boxes
        // the selection is read back at idle, which is how they come to show what was really
        // applied.
        frame->onUpdate = [this](CCmdUI* ui) {
            if (ui->m_nID != IDC_FACE_NAME_BOX && ui->m_nID != IDC_POINT_SIZE_BOX)
                return false;
            CString shown;
            const BOOL editing = ui->m_nID == IDC_FACE_NAME_BOX ? GetSelectionFace(&txp, shown)
                                                                 : GetSelectionPointSize(&txp, shown);
            ui->Enable(editing);
            // While the focus is in the bar the text is left alone; otherwise an idle update would
            // overwrite what is being typed.
            if (editing && !bar.HasFocus())
                ui->SetText(shown);
            return true;
        };
        Layout();
        frame->SetFocus();
        driver.RunUntilIdle();
    }
    // The bar goes before the frame that is its parent, and the context lets go of the story
    // before the fixture comes down. After a skip the bar has no window, hence the check.
    void TearDown() override
    {
        if (bar.m_hWnd)
            bar.DestroyWindow();
        txp_reset(&txp, FALSE);
        FontBoxTest::TearDown();
    }
    // Types into the box's edit field as a person does, then presses Enter.
    void Choose(CEntryComboBox& box, const std::string& text)
    {
        RECT r{};
        box.m_edit.GetClientRect(&r);
        driver.Click(TestDriver::At(box.m_edit.m_hWnd, r.right / 2, r.bottom / 2));
        driver.RunUntilIdle();
        // The old text is selected and deleted first, so that the typed characters replace it and
        // are not added to it.
        box.m_edit.SendMessage(EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
        driver.Key(VK_DELETE);
        // The characters are posted, so the queue must be run before Enter is sent. The cast to
        // BYTE keeps a character above 127 from being sign-extended.
        for (char c : text)
            box.m_edit.PostMessage(WM_CHAR, static_cast<BYTE>(c), 1);
        driver.RunUntilIdle();
        // Enter moves the focus out of the box, which sends the notification that applies the
        // choice. The idle run after it refreshes both boxes from the selection.
        driver.Key(VK_RETURN);
        driver.RunUntilIdle();
        Idle();
    }
    LONG FaceIdOf(const char* name)
    {
        // Each lookup is followed by a release of one use; callers only compare the id.
        const LONG id = story.doc.server.GetDocumentFontId(g_fontList.FindFontByName(name, FALSE));
        story.doc.db->ReleaseFontFace(id, 1);
        return id;
    }

    // The story must stay declared before txp, which takes its database when constructed and is
    // destroyed ahead of it.
    Story story;
    CTxp txp{story.doc.db.get()};
    CFormatFontBar bar;
    // Starts at 1, not 0, so that a test expecting success cannot pass when no call was made.
    ERRORCODE applied = 1;
};

TEST_F(FormatRoadTest, AFaceAndASizeChosenInTheBarReachTheSelectedTextAndTheBoxesShowThem)
{
    // In the attribute tuple, element 3 is the face id and element 4 the size in 16.16 points.
    const LONG before = std::get<3>(AttrsAt(story.text, 5));
    EXPECT_EQ(TextOf(bar.m_sizeBox), "12") << "the boxes show the selection at idle";

    const HWND focus = GetFocus();
    Choose(bar.m_faceBox, "Liberation Serif");
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(GetFocus(), focus) << "Enter gives the focus back";
    const LONG serif = FaceIdOf("Liberation Serif");
    ASSERT_GT(serif, 0);
    // Characters 4 and 6 are the ends of "two"; 3 and 7 are the spaces on either side, which catch
    // a range that is off by one.
    EXPECT_EQ(std::get<3>(AttrsAt(story.text, 4)), serif);
    EXPECT_EQ(std::get<3>(AttrsAt(story.text, 6)), serif);
    EXPECT_EQ(std::get<3>(AttrsAt(story.text, 3)), before) << "outside the selection nothing changes";
    EXPECT_EQ(std::get<3>(AttrsAt(story.text, 7)), before);
    EXPECT_EQ(TextOf(bar.m_faceBox), "Liberation Serif");

    Choose(bar.m_sizeBox, "5000");
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(std::get<4>(AttrsAt(story.text, 5)), 1000 << 16) << "kept within 1000 points";
    EXPECT_EQ(std::get<4>(AttrsAt(story.text, 8)), 12 << 16);
    // The box shows the stored 1000, not the typed 5000, because the idle update has read the
    // selection back.
    EXPECT_EQ(TextOf(bar.m_sizeBox), "1000");
}

TEST_F(FormatRoadTest, AFaceThatIsNotInstalledOrASizeThatIsNoNumberChangesNothing)
{
    const std::vector<CharAttrs> before = AttrsOfText(story.text);
    Choose(bar.m_faceBox, "No Such Face At All");
    EXPECT_EQ(applied, ERRORCODE_NotFound);
    EXPECT_EQ(AttrsOfText(story.text), before);
    EXPECT_TRUE(TextOf(bar.m_faceBox) != "No Such Face At All") << "the box shows the selection's face again";

    // Set back to 1, because the face attempt left an error here; a value still at 1 shows that no
    // apply call was made.
    applied = 1;
    Choose(bar.m_sizeBox, "big");
    EXPECT_EQ(applied, 1) << "no number: nothing is applied";
    EXPECT_EQ(AttrsOfText(story.text), before);
    EXPECT_EQ(TextOf(bar.m_sizeBox), "12");
}

TEST_F(FormatRoadTest, WithoutASelectionTheCaretStyleTakesTheFaceAndNothingElseChanges)
{
    // An empty range is a caret, here just before "three". Both apply calls succeed but put the
    // size and face in the caret style, and the story's characters keep their attributes.
    ASSERT_EQ(txp_select_range(&txp, 8, 8, TRUE), 0);
    const std::vector<CharAttrs> before = AttrsOfText(story.text);
    ASSERT_EQ(ApplySizeToSelection(&txp, 30 << 16), 0);
    ASSERT_EQ(ApplyFaceToSelection(&txp, g_fontList.FindFontByName("Liberation Mono", FALSE)), 0);
    EXPECT_EQ(AttrsOfText(story.text), before);
    EXPECT_EQ(txp.m_caretStyle.m_nominalSize, 30 << 16);
    EXPECT_EQ(txp.m_caretStyle.GetFace(), FaceIdOf("Liberation Mono"));
    // Editing nothing, the calls refuse.
    txp_reset(&txp, FALSE);
    // The context is reset by now, so even a valid size is refused with the same error. TearDown
    // resets it a second time.
    EXPECT_EQ(ApplyFaceToSelection(&txp, 0), ERRORCODE_NotOpen);
    EXPECT_EQ(ApplySizeToSelection(&txp, 12 << 16), ERRORCODE_NotOpen);
    CString shown;
    EXPECT_FALSE(GetSelectionFace(&txp, shown));
}

}  // namespace
