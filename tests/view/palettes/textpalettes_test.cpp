// The palettes over text: the warp shape palette shaping the selected text frames as one undo
// step, and, while text is edited, the colour, line and shadow palettes showing and changing
// the letters of the selection (the text galleries of the line and shadow styles), an outline
// or shadow without a colour taking grey on black letters and black on others.
#include "pageobjects/warprecord.h"
#include "view/editing/documentedits.h"
#include "tests/view/palettes/fake_palettes.h"
#include "tests/view/text/text_fixture.h"
#include "text/model/framerecord.h"
#include "text/model/textrecord.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

constexpr LONG kBlack = static_cast<LONG>(0xFF000000u), kHalfBlack = 0x7F000000;

class TextPaletteTest : public TextViewTest {
protected:
    void SetUp() override
    {
        TextViewTest::SetUp();
        if (IsSkipped())
            return;
        RegisterViewPalettes(&palettes);
    }
    void TearDown() override
    {
        palettes.CloseAll();
        TextViewTest::TearDown();
    }
    void Command(UINT id) { ::SendMessage(view->GetSafeHwnd(), WM_COMMAND, id, 0); }
    BOOL Checked(UINT id) { return CommandChecked(view, id); }
    LONG Warp()
    {
        CFrameRecord* frame = frameObject->GetFrameRecord();
        const LONG warp = frame ? frame->m_warp : -1;
        if (frame)
            ReleaseRecord(frame);
        return warp;
    }
    std::string WarpName(LONG number)
    {
        CWarpShape shape;
        return ReadWarpRecord(doc->GetDatabase(), number, shape) == ERRORCODE_None ? shape.m_name : "";
    }
    // The style of the character at the position.
    CTextStyle LettersAt(LONG position)
    {
        CTextRecord* text = LockText();
        CStyleIterator it(text);
        it.MoveTo(position);
        CTextStyle style(it.m_style);
        ReleaseRecord(text);
        return style;
    }
    // Typed text, all of it selected.
    void TypeAndSelect(const std::string& text)
    {
        OpenFrame();
        Type(text);
        Key(VK_SHIFT);
        Key(VK_HOME);
        KeyUp(VK_SHIFT);
        CTxp* txp = GetViewTxp(view);
        ASSERT_TRUE(txp);
        ASSERT_EQ(txp->m_selectionEnd - txp->m_selectionStart, static_cast<LONG>(text.size()));
    }
    // The letters given a colour through the text's fill colour palette.
    void ColourLetters(LONG colour)
    {
        Command(palettecmd::kFillColour);
        PaletteValue v;
        v.colour = colour;
        palettes.Pick(CPaletteWindows::kFill, v);
    }

    FakePalettes palettes;
};

TEST_F(TextPaletteTest, TheWarpPaletteShapesTheSelectedFrameAsOneStep)
{
    DeselectAll(doc.get());
    SelectObject(doc.get(), frameObject);
    const std::vector<BYTE> start = TextBytes();
    ASSERT_EQ(Warp(), 0);
    Command(palettecmd::kWarpShapes);
    ASSERT_TRUE(palettes.IsOpen(CPaletteWindows::kWarp));
    EXPECT_TRUE(Checked(palettecmd::kWarpShapes));
    EXPECT_EQ(palettes.m_loadedWarp.kind, PaletteWarp::kNone) << "an unshaped frame shows the no-warp entry";
    palettes.m_pickWarp.kind = PaletteWarp::kNamed;
    palettes.m_pickWarp.name = "Arch";
    palettes.m_pickWarp.envelope.m_direction = WARP_HORIZONTAL;
    palettes.Pick(CPaletteWindows::kWarp, PaletteValue{});
    const LONG arch = Warp();
    ASSERT_GT(arch, 0);
    EXPECT_EQ(WarpName(arch), "Arch");
    CCommandList& steps = DocumentCommands(doc.get());
    ASSERT_TRUE(steps.CanUndo());
    EXPECT_EQ(steps.GetUndoCommand()->m_nameId, static_cast<UINT>(IDS_CHANGE_WARP_SHAPE));
    // Opened again it shows the frame's shape; the same shape again finds the same record.
    Command(palettecmd::kWarpShapes);
    EXPECT_EQ(palettes.m_loadedWarp.kind, PaletteWarp::kNamed);
    EXPECT_EQ(palettes.m_loadedWarp.name, "Arch");
    palettes.Pick(CPaletteWindows::kWarp, PaletteValue{});
    EXPECT_EQ(Warp(), arch);
    // Undo takes each step back; the text itself was never touched.
    ASSERT_TRUE(UndoEdit(doc.get()));
    ASSERT_TRUE(UndoEdit(doc.get()));
    EXPECT_EQ(Warp(), 0);
    EXPECT_EQ(TextBytes(), start);
    ASSERT_TRUE(RedoEdit(doc.get()));
    EXPECT_EQ(WarpName(Warp()), "Arch");
    // The no-warp entry takes the shape off.
    Command(palettecmd::kWarpShapes);
    palettes.m_pickWarp = PaletteWarp{};
    palettes.m_pickWarp.kind = PaletteWarp::kNone;
    palettes.Pick(CPaletteWindows::kWarp, PaletteValue{});
    EXPECT_EQ(Warp(), 0);
}

TEST_F(TextPaletteTest, TwoFramesThatDifferShowNoWarpEntry)
{
    CTextFrameObject* second = AddFrame(RECT{1800, 9000, 1800 * 6, 1800 * 7});
    ASSERT_TRUE(second);
    DeselectAll(doc.get());
    SelectObject(doc.get(), frameObject);
    Command(palettecmd::kWarpShapes);
    palettes.m_pickWarp.kind = PaletteWarp::kNamed;
    palettes.m_pickWarp.name = "Wave";
    palettes.Pick(CPaletteWindows::kWarp, PaletteValue{});
    SelectObject(doc.get(), second);
    Command(palettecmd::kWarpShapes);
    EXPECT_EQ(palettes.m_loadedWarp.kind, PaletteWarp::kMixed);
}

TEST_F(TextPaletteTest, WhileTextIsEditedThePalettesChangeTheSelectedLetters)
{
    TypeAndSelect("Hello");
    ColourLetters(0x00FF00FF);
    EXPECT_EQ(LettersAt(2).m_fill.m_color, 0x00FF00FF);
    EXPECT_TRUE(GetViewTxp(view)) << "the text is still being edited";
    // The line command opens the text's gallery, loaded with the letters' outline.
    Command(palettecmd::kLineStyle);
    EXPECT_TRUE(palettes.IsOpen(CPaletteWindows::kTextLine));
    EXPECT_FALSE(palettes.IsOpen(CPaletteWindows::kLine));
    EXPECT_TRUE(Checked(palettecmd::kLineStyle)) << "either instance checks the command";
    EXPECT_EQ(palettes.m_loaded[CPaletteWindows::kTextLine].style, 0);
    Command(palettecmd::kLineStyle);
    EXPECT_FALSE(palettes.IsOpen(CPaletteWindows::kTextLine)) << "the command again closes it";
    // Each change is one step of the text's undo list.
    CCommandList* list = Commands();
    ASSERT_TRUE(list);
    const int before = list->GetCount();
    Command(palettecmd::kShadowColour);
    PaletteValue red;
    red.colour = 0x00FFFF00;
    palettes.Pick(CPaletteWindows::kShadowColour, red);
    EXPECT_EQ(list->GetCount(), before + 1);
    const CTextStyle shadowed = LettersAt(0);
    EXPECT_EQ(shadowed.m_shadow.m_color, red.colour);
    EXPECT_EQ(shadowed.m_shadow.m_kind, 1) << "a shadow colour on letters without a shadow gives them one";
    EXPECT_EQ(shadowed.m_shadow.m_xOffset, 1280);
    ASSERT_TRUE(list->Undo());
    EXPECT_EQ(LettersAt(0).m_shadow.m_kind, 0);
    EXPECT_EQ(LettersAt(0).m_fill.m_color, 0x00FF00FF) << "only the last step went back";
}

// An outline or shadow picked for letters with no colour for it: grey on black letters, black
// on any other; a line colour on letters without an outline gives them the middle outline.
struct AutomaticCase {
    const char* name;
    LONG letters;
    UINT command;
    CPaletteWindows::Which which;
    PaletteValue pick;
    LONG outlineColour;  // what the letters have afterwards
    int16_t outlineKind;
    LONG shadowColour;
    int16_t shadowKind;
};
void PrintTo(const AutomaticCase& c, std::ostream* os) { *os << c.name; }

PaletteValue Line(int16_t style, Fixed width)
{
    PaletteValue v;
    v.style = style, v.width = width;
    return v;
}
PaletteValue Shadow(int16_t style, Fixed x, Fixed y)
{
    PaletteValue v;
    v.style = style, v.variant = 1, v.x = x, v.y = y;
    return v;
}
PaletteValue Colour(LONG colour)
{
    PaletteValue v;
    v.colour = colour;
    return v;
}

class AutomaticColours : public TextPaletteTest, public ::testing::WithParamInterface<AutomaticCase> {};

TEST_P(AutomaticColours, AreChosenAfterTheLetters)
{
    const AutomaticCase& c = GetParam();
    TypeAndSelect("Word");
    ColourLetters(c.letters);
    Command(c.command);
    ASSERT_TRUE(palettes.IsOpen(c.which));
    palettes.Pick(c.which, c.pick);
    const CTextStyle style = LettersAt(1);
    EXPECT_EQ(style.m_fill.m_color, c.letters);
    EXPECT_EQ(style.m_outline.m_color, c.outlineColour);
    EXPECT_EQ(style.m_outline.m_kind, c.outlineKind);
    EXPECT_EQ(style.m_shadow.m_color, c.shadowColour);
    EXPECT_EQ(style.m_shadow.m_kind, c.shadowKind);
}

INSTANTIATE_TEST_SUITE_P(
    Letters, AutomaticColours,
    ::testing::Values(
        AutomaticCase{"outline_on_black_is_grey", kBlack, palettecmd::kLineStyle, CPaletteWindows::kTextLine,
                      Line(-1, 2 * FIXED_ONE), kHalfBlack, -1, -2, 0},
        AutomaticCase{"outline_on_red_is_black", 0x00FFFF00, palettecmd::kLineStyle, CPaletteWindows::kTextLine,
                      Line(-1, 2 * FIXED_ONE), kBlack, -1, -2, 0},
        AutomaticCase{"no_outline_takes_no_colour", kBlack, palettecmd::kLineStyle, CPaletteWindows::kTextLine,
                      Line(0, 0), -2, 0, -2, 0},
        AutomaticCase{"shadow_on_black_is_grey", kBlack, palettecmd::kShadowStyle, CPaletteWindows::kTextShadow,
                      Shadow(1, 1280, -1280), -2, 0, kHalfBlack, 1},
        AutomaticCase{"shadow_on_blue_is_black", 0x00FF0000, palettecmd::kShadowStyle, CPaletteWindows::kTextShadow,
                      Shadow(2, 1280, -1280), -2, 0, kBlack, 2},
        AutomaticCase{"line_colour_gives_an_outline", kBlack, palettecmd::kLineColour, CPaletteWindows::kLineColour,
                      Colour(0x00FFFF00), 0x00FFFF00, -1, -2, 0},
        AutomaticCase{"no_line_colour_gives_none", kBlack, palettecmd::kLineColour, CPaletteWindows::kLineColour,
                      Colour(-1), -2, 0, -2, 0}),
    [](const ::testing::TestParamInfo<AutomaticCase>& info) { return std::string(info.param.name); });

}  // namespace
