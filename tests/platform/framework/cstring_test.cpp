/*
 * Pins down the string class: building, comparing, slicing, case mapping, direct buffer access and
 * loading by resource id. Text is treated as single bytes, and several expectations depend on
 * exact byte values. Out-of-range arguments are expected to be clamped rather than to fail. The
 * loading test installs FakeLoader as a process-wide hook and restores the former one at the end.
 */
#include "platform/framework/cstring.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/framework/exceptions.h"

namespace {

TEST(CString, ConstructionAssignmentAndConcatenation)
{
    CString empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_STREQ(empty, "");
    // A null pointer counts as empty text; the cast selects the pointer constructor.
    EXPECT_STREQ(CString(static_cast<LPCSTR>(nullptr)), "");
    EXPECT_STREQ(CString('x', 3), "xxx");
    EXPECT_STREQ(CString("abcdef", 3), "abc");

    CString s = "Card";
    s += ' ';
    s += "No. ";
    s += CString("7");
    EXPECT_STREQ(s, "Card No. 7");
    EXPECT_EQ(s.GetLength(), 10);
    EXPECT_STREQ("[" + s + ']', "[Card No. 7]");

    // Assignment from a pointer into the string itself.
    s = static_cast<LPCSTR>(s) + 5;
    // "Card " is five bytes, so the source began at the N. The assignment must not destroy the old
    // text before copying from it.
    EXPECT_STREQ(s, "No. 7");
    s.Empty();
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CString, ComparisonsFollowTheirRules)
{
    CString a = "apple";
    EXPECT_TRUE(a == "apple");
    EXPECT_TRUE("apple" == a);
    EXPECT_TRUE(a != CString("Apple"));
    EXPECT_LT(CString("B"), CString("a"));  // bytes: upper before lower
    EXPECT_EQ(CString("ABC").CompareNoCase("abc"), 0);
    // Only A-Z fold (to lower case), then bytes: '_' (0x5F) sorts before "a" and "A".
    EXPECT_LT(CString("_").CompareNoCase("A"), 0);
    // Folding to upper case would flip this result: 'b' (0x62) is above '_' (0x5F), but 'B' (0x42)
    // is below it.
    EXPECT_GT(CString("b").CompareNoCase("_"), 0);
    EXPECT_NE(CString("\xC9").CompareNoCase("\xE9"), 0);  // É and é do not fold here
    // Collation: letters alphabetic before case, so "apple" < "Banana" although 'B' < 'a'.
    EXPECT_LT(CString("apple").Collate("Banana"), 0);
    // Compare goes by bytes, where 'a' (0x61) is above 'B' (0x42), the opposite of Collate.
    EXPECT_GT(CString("apple").Compare("Banana"), 0);
}

TEST(CString, ExtractionAndSearchClampAtTheEdges)
{
    CString s = "C:\\ORV\\USER.INI";
    EXPECT_STREQ(s.Left(2), "C:");
    EXPECT_STREQ(s.Right(4), ".INI");
    EXPECT_STREQ(s.Mid(3, 3), "ORV");
    EXPECT_STREQ(s.Mid(7), "USER.INI");
    // A negative count acts as zero, and a count beyond the length gives the whole string.
    EXPECT_STREQ(s.Left(-1), "");
    EXPECT_STREQ(s.Left(100), s);
    EXPECT_STREQ(s.Right(100), s);
    EXPECT_STREQ(s.Mid(100), "");
    // The start is raised to 0 while the count stays 2. In the next case the start 13 leaves two
    // of the 15 characters, so the count of 10 is cut to 2.
    EXPECT_STREQ(s.Mid(-5, 2), "C:");
    EXPECT_STREQ(s.Mid(13, 10), "NI");

    EXPECT_EQ(s.Find('\\'), 2);
    EXPECT_EQ(s.ReverseFind('\\'), 6);
    EXPECT_EQ(s.Find("USER"), 7);
    EXPECT_EQ(s.Find("user"), -1);
    EXPECT_EQ(s.Find('z'), -1);
    // The earliest position in the string wins, not the order of the set: ':' is at 1 and '.' at
    // 11.
    EXPECT_EQ(s.FindOneOf(".:"), 1);
    EXPECT_EQ(s.FindOneOf("xyz"), -1);
    EXPECT_STREQ(CString("123abc").SpanIncluding("0123456789"), "123");
    EXPECT_STREQ(CString("abc;def").SpanExcluding(";"), "abc");

    EXPECT_EQ(s.GetAt(0), 'C');
    EXPECT_EQ(s[1], ':');
    s.SetAt(0, 'D');
    EXPECT_STREQ(s.Left(1), "D");
}

TEST(CString, CaseFollowsTheCodePageAndTrimmingTakesWhiteSpace)
{
    // Each accented letter is one byte, so the mapping changes bytes in place. The spaces also end
    // the hex escapes.
    CString s = "caf\xE9 \xFF \xDF";
    s.MakeUpper();
    EXPECT_STREQ(s, "CAF\xC9 \x9F \xDF");  // ÿ -> Ÿ (0x9F); ß has no upper case
    s.MakeLower();
    EXPECT_STREQ(s, "caf\xE9 \xFF \xDF");

    CString t = " \t\r\n text \r\n";
    t.TrimLeft();
    EXPECT_STREQ(t, "text \r\n");
    t.TrimRight();
    EXPECT_STREQ(t, "text");
    CString r = "abc";
    r.MakeReverse();
    EXPECT_STREQ(r, "cba");
}

TEST(CString, BufferAccess)
{
    CString s = "ab";
    // Room for 20 characters is requested with the present text kept. After writing directly,
    // ReleaseBuffer must be called so that the length is measured again up to the terminator.
    char* p = s.GetBuffer(20);
    EXPECT_STREQ(p, "ab");
    std::strcpy(p, "longer text");
    s.ReleaseBuffer();
    EXPECT_STREQ(s, "longer text");
    EXPECT_EQ(s.GetLength(), 11);

    p = s.GetBuffer(0);
    // A terminator written inside the 11 characters shortens the string to 3 once the buffer is
    // released.
    p[3] = '\0';
    s.ReleaseBuffer();
    EXPECT_STREQ(s, "lon");

    p = s.GetBufferSetLength(5);
    std::memcpy(p, "12345", 5);
    // memcpy wrote no terminator, so the length is passed explicitly, and 4 drops the last of the
    // five bytes.
    s.ReleaseBuffer(4);
    EXPECT_STREQ(s, "1234");
}

// Follows the loader contract: cchMax includes the terminator, the result is the number of
// characters stored, and 0 means that the id is unknown.
int FakeLoader(UINT id, LPSTR buffer, int cchMax)
{
    if (id == 1) {
        std::strncpy(buffer, "Can't find resource DLL", static_cast<size_t>(cchMax));
        return static_cast<int>(std::strlen(buffer));
    }
    if (id == 2) {  // a string longer than the framework's 255
        std::memset(buffer, 'x', static_cast<size_t>(cchMax - 1));
        buffer[cchMax - 1] = '\0';
        return cchMax - 1;
    }
    return 0;
}

TEST(CString, LoadStringGoesThroughTheInstalledLoader)
{
    CString s = "old";
    // This needs the hook to be unset, so a test that installs one has to put the old one back. A
    // failed load also clears the previous text.
    EXPECT_FALSE(s.LoadString(1));  // no loader yet
    EXPECT_TRUE(s.IsEmpty());

    auto previous = CString::SetLoadStringHook(&FakeLoader);
    EXPECT_TRUE(s.LoadString(1));
    EXPECT_STREQ(s, "Can't find resource DLL");
    EXPECT_TRUE(s.LoadString(2));
    // The loader fills cchMax - 1 characters, so a 256-byte buffer gives 255.
    EXPECT_EQ(s.GetLength(), 255);
    EXPECT_FALSE(s.LoadString(3));
    EXPECT_TRUE(s.IsEmpty());
    // A resource id in place of a pointer, as MAKEINTRESOURCE passes it.
    CString byId(reinterpret_cast<LPCSTR>(uintptr_t{1}));
    // The constructor must recognise the small value 1 as an id and ask the loader instead of
    // reading from that address.
    EXPECT_STREQ(byId, "Can't find resource DLL");
    CString::SetLoadStringHook(previous);
}

}  // namespace
