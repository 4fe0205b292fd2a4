/*
 * Tests reading, writing, changing and copying a character format, and drives the free functions
 * that apply, capture, query and mix single attributes by kind. Formats are read from and written
 * to byte vectors in memory, then checked through raw longs and shorts at byte offsets. One set of
 * cases fixes which kinds are refused. The last test carries a format between two documents, where
 * a font face number means something only in its own database.
 */
#include "text/model/characterformat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/storage/support/failing_device.h"
#include "tests/text/support/text_document.h"

namespace {

// Puts a little-endian length word before bytes that each hold their own offset, so an expected
// value can be read off its position. Only the low byte of the length is stored, so length must
// stay below 256.
std::vector<uint8_t> SizedBlock(size_t length)
{
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(length), 0};
    for (size_t i = 0; i < length; ++i)
        bytes.push_back(static_cast<uint8_t>(i));
    return bytes;
}

TEST(CharacterFormat, BlockOf62BytesGetsItsDerivedValuesFromThePair)
{
    CCharacterFormat format;
    CByteVectorDevice in(SizedBlock(62));
    ASSERT_EQ(format.Read(&in), 0);
    const LONG sum = format.Long(46) + format.Long(50);
    // With the counting bytes the longs are 0x31302F2E and 0x35343332, so both derived values are
    // 0x66646260.
    EXPECT_EQ(format.Long(62), sum);
    EXPECT_EQ(format.Long(66), sum);
    EXPECT_EQ(format.Long(70), -1);

    CCharacterFormat newer;
    CByteVectorDevice longer(SizedBlock(64));
    ASSERT_EQ(newer.Read(&longer), 0);
    // The block ends after bytes 62 and 63 (0x3E, 0x3F), so just the low half of this long comes
    // from it.
    EXPECT_EQ(newer.Long(62) & 0xFFFF, 0x3F3E);  // as stored
    EXPECT_EQ(newer.Long(66), 0);
    CByteVectorDevice out;
    ASSERT_EQ(newer.Write(&out), 0);
    EXPECT_EQ(static_cast<LONG>(out.Bytes().size()), newer.GetStoredSize());
    EXPECT_EQ(out.Bytes()[2 + 46], 46);
}

struct KindCase {
    const char* name;
    WORD kind;
    ERRORCODE expected;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class FormatDispatch : public ::testing::TestWithParam<KindCase> {};

TEST_P(FormatDispatch, KindsWithoutAnAttributeAreRefused)
{
    const KindCase& c = GetParam();
    CCharacterFormat a, b;
    OldFormatChange change{0, c.kind, 1};
    EXPECT_EQ(ApplyFormatChange(change, a), c.expected);
    EXPECT_EQ(CaptureFormatChange(change, a, b), c.expected);
    EXPECT_EQ(SetFormatAttributeMixed(c.kind, a), c.expected);
    if (c.expected) {
        EXPECT_EQ(IsFormatAttributeSet(c.kind, a), c.expected);
        EXPECT_EQ(IsFormatAttributeEqual(c.kind, a, b), c.expected);
    } else {
        EXPECT_EQ(IsFormatAttributeSet(c.kind, a), 0);  // just marked mixed
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FormatDispatch,
                         ::testing::Values(KindCase{"kind0", 0, 0}, KindCase{"kind11", 11, 0},
                                           KindCase{"kind12", 12, ERRORCODE_TypeOutOfRange},
                                           KindCase{"kind27", 27, ERRORCODE_TypeOutOfRange},
                                           KindCase{"kind28", 28, ERRORCODE_TypeOutOfRange},
                                           KindCase{"kind30", 30, ERRORCODE_TypeOutOfRange}),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST(CharacterFormat, ChangesApplyCaptureAndSkipWhenInactive)
{
    CCharacterFormat format;
    format.SetLong(6, 10 << 16);
    format.SetLong(10, 10 << 16);
    ASSERT_EQ(ApplyFormatChange({0, 8, 1}, format), 0);
    ASSERT_EQ(ApplyFormatChange({0, 0x4000 | 9, 1}, format), 0);
    EXPECT_EQ(format.Short(4), 1);
    // The value packs the old size in the high word and the new one in the low word.
    ASSERT_EQ(ApplyFormatChange({0, 2, (10 << 16) | 15}, format), 0);  // 10 to 15 points
    EXPECT_EQ(format.Long(6), 15 << 16);
    EXPECT_EQ(format.Long(10), 15 << 16);
    CCharacterFormat older;
    older.SetLong(10, 10 << 16);
    OldFormatChange size{0, 2, 0};
    // Capture builds the same packing: 10 from the older format, 15 from the current one.
    ASSERT_EQ(CaptureFormatChange(size, format, older), 0);
    EXPECT_EQ(size.m_value, (10 << 16) | 15);
    ASSERT_EQ(SetFormatAttributeMixed(1, format), 0);
    EXPECT_EQ(IsFormatAttributeSet(1, format), 0);
    EXPECT_EQ(IsFormatAttributeSet(8, format), 0);
    EXPECT_EQ(IsFormatAttributeSet(10, format), 1);
}

TEST(CharacterFormat, AssignAcrossDocumentsRecreatesTheFaceByName)
{
    TextDocument a, b;
    // Gives b a face of its own first, so a face number copied unchanged from a could name the
    // wrong face.
    b.Face("Elsewhere");
    CCharacterFormat source(a.db.get());
    source.SetFace(a.Face("Gothic"));
    source.m_words[0] = 7;
    CCharacterFormat target(b.db.get(), 0);
    target.Assign(source);
    ASSERT_GT(target.GetFace(), 0);
    char name[32];
    ASSERT_EQ(b.db->GetFontFaceName(target.GetFace(), name, sizeof name), 0);
    EXPECT_STREQ(name, "Gothic");
    EXPECT_EQ(target.m_words[0], 7);
    EXPECT_EQ(target.GetDatabase(), b.db.get());
    // The stored use is the target's: releasing it removes the face there.
    EXPECT_EQ(b.db->ReleaseFontFace(target.GetFace(), 0), 0);
    EXPECT_NE(b.db->GetFontFaceName(target.GetFace(), name, sizeof name), 0);
}

}  // namespace
