/*
 * Checks that text in older forms is turned into today's changes without altering its look. Two
 * tests add composite changes, set the version back to 0 and release the child records, so that
 * the next access converts them. The last one builds a text from an older object's attributes,
 * codes and style holders. Resolved styles are compared as well as the stored changes, since the
 * list is meant to differ while the look stays the same.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/text/support/text_document.h"
#include "tests/text/support/text_inspect.h"
#include "text/model/styledescriptors.h"

namespace {

struct Effects {
    FillStyle fill;
    OutlineStyle outline;
    ShadowStyle shadow;
    bool operator==(const Effects& o) const { return fill == o.fill && outline == o.outline && shadow == o.shadow; }
};

// Takes the resolved effects at each character, newlines included. One iterator moves forward
// through the whole text, so changes add up as they do in reading.
std::vector<Effects> EffectsOf(CTextRecord* text)
{
    std::vector<Effects> effects;
    CStyleIterator it(text);
    for (LONG i = 0; i < text->GetLength(); ++i) {
        it.MoveTo(i);
        effects.push_back({it.m_style.m_fill, it.m_style.m_outline, it.m_style.m_shadow});
    }
    return effects;
}

StyleChange Change(WORD kind, LONG value)
{
    StyleChange change;
    change.m_kind = kind;
    change.m_value = value;
    return change;
}

TEST(OlderText, VersionZeroCompositeChangesBecomeDetailedOnesWithTheSameLook)
{
    TextDocument doc;
    CTextRecord* text = doc.NewText();
    Insert(text, 0, "abcdefgh\nijk");
    // Runs of the older form: a fill kind at 2, an outline index at 4, a shadow index at 6.
    CStyleIterator it(text);
    // Each change is added at the iterator's position, so every MoveTo has to come before its
    // AddChange.
    it.MoveTo(2);
    it.AddChange(Change(OpFillFromKind, 1));
    it.MoveTo(4);
    it.AddChange(Change(OpOutlineFromIndex, 2));
    it.MoveTo(6);
    it.AddChange(Change(OpShadowFromIndex, 5));
    // Own changes of the second paragraph: its fill colour and one colour for everything.
    it.MoveTo(9);
    // Position 9 follows the 8 letters and the newline, so it is the start of the second paragraph
    // and both changes become own changes.
    it.AddChange(Change(OpFillColor, 0x11));
    it.AddChange(Change(OpOneColor, 0x00FF0000));
    // Taken while the composite changes are still in place. After the conversion this look could
    // not be read any more.
    const std::vector<Effects> before = EffectsOf(text);

    text->m_version = 0;
    // Setting the version alone converts nothing. With the child records released, the
    // GetParagraphCount below loads them again and converts on the way, which is why the version
    // is checked after it.
    text->ReleaseChildRecords();
    ASSERT_EQ(text->GetParagraphCount(), 2);
    EXPECT_EQ(text->m_version, 1);
    // Three changes become thirteen: two for the fill, five for the outline and six for the
    // shadow, in the order of their positions.
    EXPECT_EQ(RunKinds(text, 0), (std::vector<WORD>{OpFillKind, OpFillColor, OpOutlineKind, OpOutlineOn, OpOutlineWidth,
                                                    OpOutlineExtra, OpOutlineColor, OpShadowKind, OpShadowOn, OpShadowX,
                                                    OpShadowY, OpShadowExtra, OpShadowColor}));
    // The existing fill colour is updated in place; outline and shadow colours are added.
    const std::vector<WORD> own = OwnKinds(text, 1);
    EXPECT_EQ(std::count(own.begin(), own.end(), OpFillColor), 1);
    EXPECT_EQ(std::count(own.begin(), own.end(), OpOutlineColor), 1);
    EXPECT_EQ(std::count(own.begin(), own.end(), OpShadowColor), 1);
    EXPECT_EQ(std::count(own.begin(), own.end(), OpOneColor), 0);
    // Changes that share a position must not count its characters twice. The runs still add up to
    // the paragraph: 2 before the fill, 2, 2, then 3 with the newline, which is 9.
    LONG runs = text->GetParagraph(0).m_head.m_runLength;
    for (LONG i = text->GetParagraph(0).m_head.m_next; i != 0; i = text->GetStyleChange(i).m_next)
        runs += text->GetStyleChange(i).m_runLength;
    EXPECT_EQ(runs, 9);
    EXPECT_TRUE(EffectsOf(text) == before);
    ReleaseRecord(text, TRUE);
}

TEST(OlderText, OneColourWhoseColoursAllExistIsFreed)
{
    TextDocument doc;
    CTextRecord* text = doc.NewText();
    Insert(text, 0, "abc");
    CStyleIterator it(text);
    // Own changes are linked at the head: the composite one comes last and has the last word.
    it.AddChange(Change(OpOneColor, 0x00FF0000));
    it.AddChange(Change(OpFillColor, 1));
    it.AddChange(Change(OpOutlineColor, 2));
    it.AddChange(Change(OpShadowColor, 3));
    text->m_version = 0;
    text->ReleaseChildRecords();
    const std::vector<WORD> own = OwnKinds(text, 0);
    // The three colours remain, and the composite change, whose value they take over, is no longer
    // in the list.
    ASSERT_EQ(own.size(), 3u);
    CTextStyle start(doc.db.get());
    text->GetParagraphStyle(0, start, TRUE);
    // The composite colour wins over 1, 2 and 3, since it was the last to be applied before the
    // conversion as well.
    EXPECT_EQ(start.m_fill.m_color, 0x00FF0000);
    EXPECT_EQ(start.m_outline.m_color, 0x00FF0000);
    EXPECT_EQ(start.m_shadow.m_color, 0x00FF0000);
    ReleaseRecord(text, TRUE);
}

TEST(OlderText, TextBuiltFromAnOlderObjectTakesItsCodesAttributesAndHolders)
{
    TextDocument doc;
    CTextRecord* text = doc.NewText();
    CTextStyle::TextAttributes attributes;
    attributes.m_face = doc.Face("Old");
    attributes.m_size = 14 << 16;
    attributes.m_secondSize = 14 << 16;
    attributes.m_alignment = 2;
    // The value is too large for a positive 32-bit LONG, so the cast keeps its bits as a negative
    // number.
    attributes.m_color = static_cast<LONG>(0xFF000000);
    // The codes 0x800D and 0x8009 stand for the paragraph end and the tab, and come out as "\n"
    // and "\t".
    const WORD codes[] = {'a', 'b', 0x800D, 'c', 0x8009, 'd'};
    // Each holder gives a position, an opcode and a value that holds from there on. Bold runs from
    // 1 to 3, so characters 1 and 2 have it.
    const OldStyleHolder holders[] = {{1, OpBold, 1}, {1, OpUnderline, 1}, {3, OpBold, 0}, {5, 0x4000 | OpItalic, 1}};
    ASSERT_EQ(text->BuildFromOlderText(attributes, codes, 6, holders, 4), 0);
    EXPECT_EQ(TextOf(text), "ab\nc\td");
    ASSERT_EQ(text->GetParagraphCount(), 2);
    const std::vector<CharAttrs> attrs = AttrsOfText(text);
    const int bold[] = {0, 1, 1, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(std::get<0>(attrs[i]), bold[i]) << i;
        // No holder ends the underline, so it has to carry on over the paragraph end into the
        // second paragraph.
        EXPECT_EQ(std::get<2>(attrs[i]), i >= 1) << i;
        EXPECT_EQ(std::get<1>(attrs[i]), 0) << i;  // the inactive holder is skipped
        EXPECT_EQ(std::get<3>(attrs[i]), attributes.m_face) << i;
        EXPECT_EQ(std::get<4>(attrs[i]), 14 << 16) << i;
    }
    for (LONG p = 0; p < 2; ++p) {
        CTextStyle style(doc.db.get());
        text->GetParagraphStyle(p, style, TRUE);
        EXPECT_EQ(style.m_alignment, 2) << p;
    }
    ReleaseRecord(text, TRUE);

    CTextRecord* empty = doc.NewText();
    // Without characters or holders, the attributes still have to reach the paragraph's start, so
    // that text typed later gets the old face and size.
    ASSERT_EQ(empty->BuildFromOlderText(attributes, nullptr, 0, nullptr, 0), 0);
    CTextStyle start(doc.db.get());
    empty->GetParagraphStyle(0, start, TRUE);
    EXPECT_EQ(start.GetFace(), attributes.m_face);
    EXPECT_EQ(start.m_nominalSize, 14 << 16);
    ReleaseRecord(empty, TRUE);
}

}  // namespace
