/*
 * Feeds the text helpers literal inputs and compares the results with fixed expectations. Resource
 * strings come from a stub that knows two ids; the fixture installs it as CString's load hook
 * before each test and puts the previous hook back afterwards, so other tests do not meet it. Only
 * the message test loads strings by id; the others pass their text and numbers directly.
 */
#include "storage/textutil.h"

#include <cstring>

#include <gtest/gtest.h>

#include "platform/framework/exceptions.h"

namespace {

// Answers the length copied, or 0 for an unknown id, which is how the test below gets a failed
// load from id 9. The size must be at least 1, because the last byte is always written.
int FakeStrings(UINT id, LPSTR buffer, int size)
{
    const char* text = id == 7 ? "seven" : id == 8 ? "Saved %s (%d)" : nullptr;
    if (!text)
        return 0;
    std::strncpy(buffer, text, static_cast<size_t>(size) - 1);
    // strncpy adds no terminator when it cuts the text.
    buffer[size - 1] = '\0';
    return static_cast<int>(std::strlen(buffer));
}

class TextUtilTest : public ::testing::Test {
protected:
    void SetUp() override { m_previous = CString::SetLoadStringHook(&FakeStrings); }
    void TearDown() override { CString::SetLoadStringHook(m_previous); }
    CString::LoadStringHook m_previous = nullptr;
};

// Carries a resource id in a pointer's value, not an address to read; the formatter has to tell
// the two apart.
const char* Id(uintptr_t id) { return reinterpret_cast<const char*>(id); }

TEST_F(TextUtilTest, MessagesTakeTextsNumbersAndResourceIds)
{
    CString out("> ");
    FormatMessageString(out, "%s|%d|%s|%%|%x|end%", "text", 40000, Id(7));
    // The number is taken as signed 16 bits: 40000 - 65536 = -25536. An unknown %x is copied as it
    // stands, the lone % at the end disappears, and the text already in out stays in front.
    EXPECT_EQ(out, "> text|-25536|seven|%|x|end");
    CString fromId;
    // The format itself may be an id: 8 stands for "Saved %s (%d)".
    FormatMessageString(fromId, Id(8), "card", -3);
    EXPECT_EQ(fromId, "Saved card (-3)");

    CString loaded;
    LoadStringOrThrow(7, loaded);
    EXPECT_EQ(loaded, "seven");
    EXPECT_THROW(
        {
            try {
                // The exception arrives as a pointer that must be deleted, so it is caught here
                // and turned into an int for EXPECT_THROW. Its class is read before Delete;
                // another class throws nothing further and fails the test.
                LoadStringOrThrow(9, loaded);
            } catch (CException* e) {
                bool isResource = e->IsKindOf(RUNTIME_CLASS(CResourceException));
                e->Delete();
                if (isResource)
                    throw 1;
            }
        },
        int);
}

TEST_F(TextUtilTest, RealsAreFormattedFromTheFront)
{
    struct Case {
        double value;
        // Zero or more is a fixed count, so 0.75 with 4 gives 0.7500. A negative count is a
        // maximum without trailing zeros: 2.0 with -2 gives 2. Whatever rounds to zero becomes a
        // plain 0, with neither decimals nor sign.
        int decimals;
        const char* expected;
    } cases[] = {
        {0.004, 2, "0"},         {0.005, 2, "0.01"}, {2.5, -2, "2.5"},       {2.0, -2, "2"},
        {-1.25, 1, "-1.3"},      {0.5, 0, "1"},      {123.456, 2, "123.46"}, {0.25, -4, "0.25"},
        {1000.0, 3, "1000.000"}, {-0.0001, 2, "0"},  {0.75, 4, "0.7500"},
    };
    for (const Case& c : cases) {
        CString out;
        FormatReal(c.value, c.decimals, out);
        EXPECT_EQ(out, c.expected) << c.value << " " << c.decimals;
    }
}

TEST_F(TextUtilTest, NumbersInText)
{
    // Blanks around the number are allowed and the upper bound is included.
    EXPECT_EQ(IsIntegerInRange(" 12\t", 1, 12), 1);
    EXPECT_EQ(IsIntegerInRange("13", 1, 12), 0);
    EXPECT_EQ(IsIntegerInRange("+5", 0, 10), 0);
    EXPECT_EQ(IsIntegerInRange("5a", 0, 10), 0);
    EXPECT_EQ(IsIntegerInRange("", 0, 10), 0);
    EXPECT_EQ(IsIntegerInRange("  ", 0, 10), 0);
    EXPECT_EQ(IsIntegerInRange("4294967295", 0, 0xFFFFFFFF), 1);
    // One above the largest 32-bit value; wrapped to 0 it would pass as in range.
    EXPECT_EQ(IsIntegerInRange("4294967296", 0, 0xFFFFFFFF), 0);

    EXPECT_EQ(IsRealInRange(" -1.5 ", -2, 2), 1);
    EXPECT_EQ(IsRealInRange("-+1.5", -2, 2), 1);
    EXPECT_EQ(IsRealInRange(".5", 0, 1), 1);
    EXPECT_EQ(IsRealInRange("5.", 0, 10), 1);
    EXPECT_EQ(IsRealInRange("1d2", 0, 1000), 1);
    // The minus counts: 1E-2 is 0.01 and fits 0 to 1, while 1E+2 would be 100 and fail.
    EXPECT_EQ(IsRealInRange("1E-+2", 0, 1), 1);
    EXPECT_EQ(IsRealInRange("1e", 0, 10), 0);
    EXPECT_EQ(IsRealInRange(".", 0, 10), 0);
    EXPECT_EQ(IsRealInRange("1 2", 0, 100), 0);
    EXPECT_EQ(IsRealInRange("3", 0, 2), 0);
    EXPECT_EQ(IsRealInRange("1e999", 0, 1e308), 0);
}

TEST_F(TextUtilTest, TextShaping)
{
    CString text(" \t a b \t");
    // The flags choose the front and the end; the answer is 1 while text remains and 0 when only
    // blanks were there.
    EXPECT_EQ(TrimBlanks(text, TRUE, FALSE), 1);
    EXPECT_EQ(text, "a b \t");
    EXPECT_EQ(TrimBlanks(text, FALSE, TRUE), 1);
    EXPECT_EQ(text, "a b");
    CString blanks(" \t ");
    EXPECT_EQ(TrimBlanks(blanks, TRUE, TRUE), 0);

    CString words("hELLO  wORLD \xC9t\xC9");
    CapitalizeWords(words, FALSE);
    // In Latin-1, C9 is the capital of E9, so accented letters change case too. FALSE keeps the
    // double space, TRUE below drops surplus blanks.
    EXPECT_EQ(words, "Hello  World \xC9t\xE9");
    CString dropped("a  b ");
    CapitalizeWords(dropped, TRUE);
    EXPECT_EQ(dropped, "A B");

    CString replaced("a-b-c");
    ReplaceChar(replaced, '-', '_');
    EXPECT_EQ(replaced, "a_b_c");

    CString mixed("Ab1 2\xE9-c");
    CString letters = mixed, digits = mixed, both = mixed;
    // Mode 1 keeps letters, 2 digits and 0 both; the accented E9 is dropped in each.
    KeepCharacters(letters, 1);
    KeepCharacters(digits, 2);
    KeepCharacters(both, 0);
    EXPECT_EQ(letters, "Abc");
    EXPECT_EQ(digits, "12");
    EXPECT_EQ(both, "Ab12c");

    char buffer[4] = {'x', 'x', 'x', 'x'};
    // The size includes the terminator, so 4 bytes hold three characters; size 0 below writes
    // nothing at all.
    CopyToCharBuffer("abcdef", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "abc");
    buffer[0] = 'q';
    CopyToCharBuffer("abcdef", buffer, 0);
    EXPECT_EQ(buffer[0], 'q');

    DWORD value = 0x11223344;
    ByteSwap32(value);
    EXPECT_EQ(value, 0x44332211u);
}

TEST_F(TextUtilTest, SizesFitTheirBox)
{
    struct Case {
        // The tighter side sets the scale, also upwards: 3x2 in 100x100 gives 100 and 200/3,
        // rounded to 67. A zero size takes the box's width and height 0.
        WORD w, h, boxW, boxH, expectW, expectH;
    } cases[] = {
        {200, 100, 100, 100, 100, 50}, {100, 200, 100, 100, 50, 100},
        {100, 100, 50, 80, 50, 50},    {3, 2, 100, 100, 100, 67},  // rounds to nearest
        {0, 0, 10, 10, 10, 0},
    };
    for (const Case& c : cases) {
        WORD w = c.w, h = c.h;
        FitSizeInBox(w, h, MAKELONG(c.boxW, c.boxH));
        EXPECT_EQ(w, c.expectW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.expectH) << c.w << "x" << c.h;
    }
}

}  // namespace
