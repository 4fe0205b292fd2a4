/*
 * Applies style changes to CTextStyle objects and reads the members back, to pin down which opcode
 * touches which member and how. The plain attributes share one parameterised body that runs once
 * per row of a table, while sizes, tab stops and the composite opcodes have their own tests
 * because one such change does more than store a value in one member. A StyleChange carries the
 * opcode, the new value and the previous value. OldStyleHolder goes through SetStyleAttributeValue
 * instead, which accepts a different set of opcodes.
 */
#include "text/model/styledescriptors.h"

#include <gtest/gtest.h>

#include <string>

#include "text/model/textentries.h"
#include "text/model/textstyle.h"

namespace {

// Every plain attribute: its opcode, its mixed marker and where it lives.
struct FieldCase {
    const char* name;
    WORD opcode;
    LONG mixed;
    LONG (*get)(const CTextStyle&);
    BOOL character;
};

// The argument is pasted after "s.", so only its first member gets the prefix. In the rows with a
// condition the second mention therefore spells out "s." itself: the bold row becomes s.m_bold ==
// 0xFF ? -1 : s.m_bold. The lambda captures nothing, which lets it convert to the plain function
// pointer in FieldCase.
#define ORV_GET(member) [](const CTextStyle& s) -> LONG { return static_cast<LONG>(s.member); }

// Getters of members whose mixed marker is 0xFF or 0xFFFF turn it into -1, so that each row can be
// compared with its mixed value as a LONG. Opcodes 11, 12 and 4104 have no row. A new row needs a
// member whose default is not 1, since the test body stores 1 and expects a difference.
const FieldCase kFields[] = {
    {"bold", 8, -1, ORV_GET(m_bold == 0xFF ? -1 : s.m_bold), TRUE},
    {"italic", 9, -1, ORV_GET(m_italic == 0xFF ? -1 : s.m_italic), TRUE},
    {"underline", 10, -1, ORV_GET(m_underline == 0xFF ? -1 : s.m_underline), TRUE},
    {"spacing", 13, kMixedLong, ORV_GET(m_spacing), TRUE},
    {"fill_kind", 14, 0x7FFF, ORV_GET(m_fill.m_kind), TRUE},
    {"fill_colour", 15, -1, ORV_GET(m_fill.m_color), TRUE},
    {"outline_kind", 16, 0x7FFF, ORV_GET(m_outline.m_kind), TRUE},
    {"outline_on", 17, -1, ORV_GET(m_outline.m_relative), TRUE},
    {"outline_width", 18, kMixedLong, ORV_GET(m_outline.m_width), TRUE},
    {"outline_extra", 19, 0x7FFF, ORV_GET(m_outline.m_style), TRUE},
    {"outline_colour", 20, -1, ORV_GET(m_outline.m_color), TRUE},
    {"shadow_kind", 21, 0x7FFF, ORV_GET(m_shadow.m_kind), TRUE},
    {"shadow_on", 22, -1, ORV_GET(m_shadow.m_relative), TRUE},
    {"shadow_x", 23, kMixedLong, ORV_GET(m_shadow.m_xOffset), TRUE},
    {"shadow_y", 24, kMixedLong, ORV_GET(m_shadow.m_yOffset), TRUE},
    {"shadow_extra", 25, 0x7FFF, ORV_GET(m_shadow.m_style), TRUE},
    {"shadow_colour", 26, -1, ORV_GET(m_shadow.m_color), TRUE},
    {"halo", 27, -1, ORV_GET(m_halo == 0xFFFF ? -1 : s.m_halo), TRUE},
    {"alignment", 4096, -1, ORV_GET(m_alignment), FALSE},
    {"spacing_mode", 4097, -1, ORV_GET(m_spacingMode), FALSE},
    {"line_spacing", 4098, kMixedLong, ORV_GET(m_lineSpacing), FALSE},
    {"first_indent", 4099, kMixedLong, ORV_GET(m_firstIndent), FALSE},
    {"left_indent", 4100, kMixedLong, ORV_GET(m_leftIndent), FALSE},
    {"right_indent", 4101, kMixedLong, ORV_GET(m_rightIndent), FALSE},
    {"space_before", 4102, kMixedLong, ORV_GET(m_spaceBefore), FALSE},
    {"space_after", 4103, kMixedLong, ORV_GET(m_spaceAfter), FALSE},
    {"tab_interval", 4105, kMixedLong, ORV_GET(m_tabs.m_interval), FALSE},
};

#undef ORV_GET

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FieldCase. Without it a failing case would print the raw bytes of the struct instead of the
// attribute's name.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class PlainAttribute : public ::testing::TestWithParam<FieldCase> {};

TEST_P(PlainAttribute, CapturesAppliesComparesAndMarksMixed)
{
    const FieldCase& c = GetParam();
    CTextStyle before, after;
    // Read now because the replay below overwrites this style. It is also the value a paragraph
    // attribute must keep in the last check.
    const LONG initial = c.get(before);
    // A value that fits every field's width: 1.
    StyleChange set;
    set.m_kind = c.opcode;
    set.m_value = 1;
    ApplyStyleChange(set, FALSE, after);
    EXPECT_EQ(c.get(after), 1);
    EXPECT_FALSE(IsStyleAttributeEqual(c.opcode, before, after));

    // The first style supplies the new value and the second the previous one, so swapping them
    // would give a change that undoes instead of redoes.
    const StyleChange captured = MakeStyleChange(c.opcode, after, before);
    EXPECT_EQ(captured.m_value, 1);
    EXPECT_EQ(captured.m_previous, initial);
    // Applying can write into the change, as the size test shows for m_previous, so the replay
    // uses a copy.
    StyleChange replay = captured;
    ApplyStyleChange(replay, FALSE, before);
    EXPECT_TRUE(IsStyleAttributeEqual(c.opcode, before, after));

    EXPECT_TRUE(IsStyleAttributeSet(c.opcode, after));
    SetStyleAttributeMixed(c.opcode, after);
    EXPECT_EQ(c.get(after), c.mixed);
    EXPECT_FALSE(IsStyleAttributeSet(c.opcode, after));
    // A mixed marker of a narrow field is captured sign-extended.
    EXPECT_EQ(MakeStyleChange(c.opcode, after, before).m_value, c.mixed);

    // Older holders set only character attributes.
    CTextStyle older;
    SetStyleAttributeValue(OldStyleHolder{0, c.opcode, 1}, FALSE, older);
    // Opcodes from 4096 up are ignored on this path and leave the default in place, whereas
    // ApplyStyleChange above did set them.
    EXPECT_EQ(c.get(older), c.character ? 1 : initial);
}

INSTANTIATE_TEST_SUITE_P(Table, PlainAttribute, ::testing::ValuesIn(kFields),
                         [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST(StyleDescriptors, OpcodesOutsideTheTwoRangesDoNothing)
{
    // The values sit at the edges: 28 follows the last character opcode, 4095 and 4106 enclose the
    // paragraph range, and 0x3FFF is the highest value below the 0x4000 bit.
    for (WORD opcode : {28, 4095, 4106, 5000, 0x3FFF}) {
        CTextStyle a, b;
        // Makes the two styles differ, so that an answer of equal can only come from the opcode
        // being unknown.
        b.m_bold = 1;
        EXPECT_EQ(MapStyleOpcode(opcode), -1) << opcode;
        EXPECT_TRUE(IsStyleAttributeEqual(opcode, a, b)) << opcode;
        EXPECT_FALSE(IsStyleAttributeSet(opcode, b)) << opcode;
        StyleChange change;
        change.m_kind = opcode;
        change.m_value = 77;
        EXPECT_EQ(ApplyStyleChange(change, TRUE, a), -1);
        SetStyleAttributeMixed(opcode, b);
        EXPECT_TRUE(a.IsEqual(CTextStyle()));
    }
    // Both ranges map onto one run of indexes. Character opcodes keep their number, and paragraph
    // opcodes continue from 28: 4100 - 4096 + 28 = 32. The 0x4000 bit is dropped before mapping.
    EXPECT_EQ(MapStyleOpcode(27), 27);
    EXPECT_EQ(MapStyleOpcode(4096), 28);
    EXPECT_EQ(MapStyleOpcode(4105), 37);
    EXPECT_EQ(MapStyleOpcode(0x4000 | 4100), 32);
}

TEST(StyleDescriptors, InactiveChangeLeavesTheStyle)
{
    CTextStyle style;
    StyleChange change;
    // This is bold, opcode 8, with the 0x4000 bit set. Such an opcode still maps to an index, but
    // neither way of applying it may change the style.
    change.m_kind = 0x4008;
    change.m_value = 1;
    ApplyStyleChange(change, FALSE, style);
    EXPECT_EQ(style.m_bold, 0);
    SetStyleAttributeValue(OldStyleHolder{0, 0x4008, 1}, FALSE, style);
    EXPECT_EQ(style.m_bold, 0);
}

TEST(StyleDescriptors, SizeChangeScalesBothSizesAndTakesZeroAsOne)
{
    CTextStyle style;
    style.m_size = 20 << 16;
    style.m_nominalSize = 10 << 16;
    StyleChange change;
    change.m_kind = OpSize;
    change.m_value = 12 << 16;
    change.m_previous = 0;
    ApplyStyleChange(change, FALSE, style);
    // Sizes are scaled by value over previous. A previous size of 0 is replaced by 0x10000, which
    // is 1 in 16.16 fixed point, and written back into the change. The factor is then 12, taking
    // 20 to 240 and 10 to 120.
    EXPECT_EQ(change.m_previous, 0x10000);
    EXPECT_EQ(style.m_size, 240 << 16);
    EXPECT_EQ(style.m_nominalSize, 120 << 16);

    CTextStyle wanted, current;
    wanted.m_nominalSize = 18 << 16;
    current.m_nominalSize = 12 << 16;
    current.m_size = 6 << 16;  // a text scaled to half
    // The change records nominal sizes, 12 to 18, a factor of 1.5. Applied to the real size it
    // gives 6 * 1.5 = 9, so the text stays at half its nominal size.
    StyleChange relative = MakeStyleChange(OpSize, wanted, current);
    ApplyStyleChange(relative, FALSE, current);
    EXPECT_EQ(current.m_nominalSize, 18 << 16);
    EXPECT_EQ(current.m_size, 9 << 16);
}

TEST(StyleDescriptors, TabChangesAddReplaceAndClear)
{
    CTextStyle style;
    TabStop tab;
    tab.m_position = 0x10000;
    StyleChange change;
    CTabStopList::TabToChange(tab, &change);
    ApplyStyleChange(change, FALSE, style);
    // The position is unchanged, so this stop replaces the first one and the count stays 1. Only a
    // new position, as in the next step, adds a stop.
    tab.m_kind = 2;
    CTabStopList::TabToChange(tab, &change);
    ApplyStyleChange(change, FALSE, style);
    ASSERT_EQ(style.m_tabs.GetCount(), 1);
    EXPECT_EQ(style.m_tabs.GetTab(0).m_kind, 2);
    tab.m_position = 0x20000;
    CTabStopList::TabToChange(tab, &change);
    ApplyStyleChange(change, FALSE, style);
    ASSERT_EQ(style.m_tabs.GetCount(), 2);
    // A kind of -1 removes stops, and the position kAllTabs widens that to the whole list.
    tab.m_kind = -1;
    tab.m_position = kAllTabs;
    CTabStopList::TabToChange(tab, &change);
    ApplyStyleChange(change, FALSE, style);
    EXPECT_EQ(style.m_tabs.GetCount(), 0);
}

TEST(StyleDescriptors, CompositeOpcodesOfOlderTextsSetTheEffects)
{
    CTextStyle style;
    StyleChange colour;
    colour.m_kind = OpOneColor;
    colour.m_value = 0x00FF00FF;
    ApplyStyleChange(colour, FALSE, style);
    EXPECT_EQ(style.m_fill.m_color, 0x00FF00FF);
    EXPECT_EQ(style.m_outline.m_color, 0x00FF00FF);
    EXPECT_EQ(style.m_shadow.m_color, 0x00FF00FF);
    StyleChange outline;
    outline.m_kind = OpOutlineFromIndex;
    outline.m_value = 2;
    ApplyStyleChange(outline, FALSE, style);
    // The colour is the one the previous change left in the style, so the colour change has to be
    // applied before the outline change for this comparison to hold.
    OutlineStyle expected{0, 0, 0, 0, 0x00FF00FF};
    SetOutlineFromIndex(&expected, 0x00FF00FF, 2);
    EXPECT_TRUE(style.m_outline == expected);
    // Bold and italic together come only from older holders.
    SetStyleAttributeValue(OldStyleHolder{0, OpBoldItalic, 3}, FALSE, style);
    EXPECT_EQ(style.m_bold, 1);
    EXPECT_EQ(style.m_italic, 1);
}

}  // namespace
