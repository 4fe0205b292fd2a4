/*
 * Checks how picker indexes and kind numbers are turned into fill, outline and shadow values. The
 * setters work on a style in place, and the tests compare the whole struct, so fields that must
 * stay as they were are checked together with those that change. Outlines and shadows are driven
 * by tables whose rows each start from a new style.
 */
#include "storage/styles.h"

#include <gtest/gtest.h>

namespace {

TEST(FillStyle, IndexAndKind)
{
    FillStyle fill;
    SetFillFromIndex(&fill, 0x00112233, 1);
    EXPECT_EQ(fill, (FillStyle{0, 0x00112233}));
    SetFillFromIndex(&fill, 0x00445566, 2);  // not a picker entry: unchanged
    EXPECT_EQ(fill, (FillStyle{0, 0x00112233}));
    // Index 0 ignores the colour passed in and stores -1 and -2.
    SetFillFromIndex(&fill, 0x00445566, 0);
    EXPECT_EQ(fill, (FillStyle{-1, -2}));
    SetFillFromKind(&fill, 0x00445566, 3);
    EXPECT_EQ(fill, (FillStyle{3, 0x00445566}));
    // A negative kind is not stored as given: -5 ends as the same pair that index 0 produces.
    SetFillFromKind(&fill, 0x00445566, -5);
    EXPECT_EQ(fill, (FillStyle{-1, -2}));
}

TEST(OutlineStyle, KindTable)
{
    // Start from a value whose fields differ from every table entry, so "unchanged" shows.
    const OutlineStyle start{7, 9, 333, 2, 0x11};
    struct Case {
        int16_t outlineKind;
        int16_t kind, relative;
        LONG width;
    };
    // Kinds 1, 6 and 7 take the width passed in (77), while 2, 4 and 5 have widths of their own.
    // Kinds 8 to 10 become 4 to 6 with width 0. Kinds 3, 11 and -1 leave the start value alone.
    const Case cases[] = {
        {0, 0, 9, 333},   {1, 1, 9, 77},   {2, -1, 1, 491}, {3, 7, 9, 333}, {4, -1, 1, 786},
        {5, -1, 1, 1146}, {6, -1, 0, 77},  {7, -1, 1, 77},  {8, 4, 1, 0},   {9, 5, 1, 0},
        {10, 6, 1, 0},    {11, 7, 9, 333}, {-1, 7, 9, 333},
    };
    for (const Case& c : cases) {
        OutlineStyle outline = start;
        SetOutlineKind(&outline, 77, c.outlineKind);
        EXPECT_EQ(outline, (OutlineStyle{c.kind, c.relative, c.width, 2, 0x11})) << c.outlineKind;
    }
}

TEST(OutlineStyle, PickerIndex)
{
    struct Case {
        int16_t index;
        int16_t kind, relative;
        LONG width;
    };
    // Picker indexes are numbered differently from outline kinds: index 2 gives the width 786 that
    // kind 4 gives. Index 7 is past the list and acts like index 0, where an unknown kind would
    // change nothing.
    const Case cases[] = {
        {0, 0, 9, 333}, {1, 1, 9, 0}, {2, -1, 1, 786}, {3, -1, 1, 1146},
        {4, 4, 1, 0},   {5, 5, 1, 0}, {6, 6, 1, 0},    {7, 0, 9, 333},
    };
    for (const Case& c : cases) {
        OutlineStyle outline{7, 9, 333, 2, 0x11};
        SetOutlineFromIndex(&outline, 0x00ABCDEF, c.index);
        EXPECT_EQ(outline, (OutlineStyle{c.kind, c.relative, c.width, 0, 0x00ABCDEF})) << c.index;
    }
}

TEST(ShadowStyle, KindsPointToTheirCorner)
{
    struct Case {
        int16_t shadowKind;
        int16_t kind;
        LONG x, y;
    };
    // Kinds 5 to 8 repeat the corners of 1 to 4 with a stored kind of 2; the distance 10 only
    // changes sign.
    const Case cases[] = {
        {1, 1, 10, -10}, {2, 1, -10, -10}, {3, 1, 10, 10}, {4, 1, -10, 10},
        {5, 2, 10, -10}, {6, 2, -10, -10}, {7, 2, 10, 10}, {8, 2, -10, 10},
    };
    for (const Case& c : cases) {
        ShadowStyle shadow;
        SetShadowKind(&shadow, c.shadowKind, 10);
        EXPECT_EQ(shadow, (ShadowStyle{c.kind, 1, c.x, c.y, 0, -2})) << c.shadowKind;
    }
    const ShadowStyle start{2, 0, 5, 6, 3, 0x44};
    // The nearest values on either side of the valid range 0 to 8.
    for (int16_t outside : {-1, 9}) {
        ShadowStyle shadow = start;
        SetShadowKind(&shadow, outside, 10);
        EXPECT_EQ(shadow, start) << outside;
    }
    ShadowStyle none = start;
    SetShadowKind(&none, 0, 10);
    EXPECT_EQ(none, (ShadowStyle{0, 0, 5, 6, 3, 0x44}));  // only the kind changes
}

TEST(ShadowStyle, PickerIndexHalvesSoftShadowColours)
{
    struct Case {
        int16_t index;
        LONG color;
        ShadowStyle expected;
    };
    // Halving works byte by byte and rounds down: FF, 80, 41 become 7F, 40, 20. In the second row
    // the top byte is not zero, so it alone goes from 80 to 40.
    const Case cases[] = {
        {3, 0x00FF8041, {1, 1, 1280, 1280, 0, 0x007F4020}},                      // no black: the three inks halved
        {1, static_cast<LONG>(0x80FF8041), {1, 1, 1280, -1280, 0, 0x40FF8041}},  // only black halved
        {6, 0x00FF8041, {2, 1, -1280, -1280, 0, 0x00FF8041}},                    // solid: colour kept
        {0, 0x00FF8041, {0, 0, 0, 0, 0, 0x00FF8041}},
    };
    for (const Case& c : cases) {
        ShadowStyle shadow;
        // No expected value contains 9, so the setter has to overwrite this field.
        shadow.m_style = 9;
        SetShadowFromIndex(&shadow, c.color, c.index);
        EXPECT_EQ(shadow, c.expected) << c.index;
    }
    // The top byte is halved as an unsigned value; shifting the negative LONG would carry the sign
    // bit into the result.
    EXPECT_EQ(HalfStrengthColor(static_cast<LONG>(0xFF000000)), 0x7F000000);
}

}  // namespace
