/*
 * Checks a file reference: one text whose newlines separate a first part, a second part and a
 * name. The tests split such texts, copy parts into a caller's buffer, and join parts back into
 * the same form. A missing part answers null unless the caller asks for the name in its place.
 */
#include "storage/filereference.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/memorymanager.h"

namespace {

// Makes null printable and keeps it apart from an empty string; the last case below expects both.
std::string Text(LPCSTR s) { return s ? s : "(null)"; }

TEST(FileReference, SplitsThreeParts)
{
    struct Case {
        const char* text;
        const char* first;
        const char* second;
        const char* name;
    };
    const Case cases[] = {
        {"[[P]]\\A.CGM\n[[G:x]]\\A.CGM\nD:\\ART\\A.CGM", "[[P]]\\A.CGM", "[[G:x]]\\A.CGM", "D:\\ART\\A.CGM"},
        {"\n\nC:\\A.BMP", nullptr, nullptr, "C:\\A.BMP"},  // empty parts are missing
        {"C:\\A.BMP", nullptr, nullptr, "C:\\A.BMP"},      // no newline: all name
        {"X\nC:\\A.BMP", nullptr, nullptr, "C:\\A.BMP"},   // one newline: what follows it
        {"A\nB\nC\nD", "A", "B", "D"},                     // the name follows the last newline
        {"A\n\n", "A", nullptr, ""},
    };
    for (const auto& c : cases) {
        CFileReference ref(c.text);
        EXPECT_EQ(Text(ref.GetFirstPart(FALSE)), Text(c.first)) << c.text;
        EXPECT_EQ(Text(ref.GetSecondPart(FALSE)), Text(c.second)) << c.text;
        EXPECT_EQ(Text(ref.GetName()), Text(c.name)) << c.text;
        EXPECT_STREQ(ref.GetText(), c.text);  // copying out leaves the text whole
    }
}

// The fallback can only give what is there: without a text there is no name, so the answer stays
// null.
TEST(FileReference, FallbackGivesTheName)
{
    CFileReference ref("\n\nC:\\A.BMP");
    EXPECT_STREQ(ref.GetFirstPart(TRUE), "C:\\A.BMP");
    EXPECT_STREQ(ref.GetSecondPart(TRUE), "C:\\A.BMP");

    CFileReference none(nullptr);
    EXPECT_EQ(none.GetFirstPart(TRUE), nullptr);
    EXPECT_EQ(none.GetName(), nullptr);
}

TEST(FileReference, CopiesIntoTheCallersBufferWithinItsSize)
{
    CFileReference ref("[[P]]\\LONGNAME.CGM\n\nD:\\X");
    char buffer[8];
    EXPECT_EQ(ref.GetFirstPart(FALSE, buffer, sizeof buffer), buffer);
    // Seven characters and the terminating zero fill the eight bytes.
    EXPECT_STREQ(buffer, "[[P]]\\L");
    EXPECT_EQ(ref.GetSecondPart(FALSE, buffer, sizeof buffer), nullptr);
    // With size 0 there is no room even for the terminator.
    EXPECT_EQ(ref.GetFirstPart(FALSE, buffer, 0), nullptr);
}

TEST(FileReference, JoinBuildsTheText)
{
    // The name is the first argument but the last part of the text; the null second part leaves an
    // empty line.
    LPSTR text = JoinFileReference("D:\\A", "[[P]]\\A", nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "[[P]]\\A\n\nD:\\A");
    ProgramFree(text);
    // A name is required, so an empty or null one gives no text, whatever the other parts are.
    EXPECT_EQ(JoinFileReference("", "a", "b"), nullptr);
    EXPECT_EQ(JoinFileReference(nullptr, "a", "b"), nullptr);

    CFileReference ref("D:\\A", "F", "S");
    EXPECT_STREQ(ref.GetText(), "F\nS\nD:\\A");
    EXPECT_STREQ(ref.GetSecondPart(FALSE), "S");
    // Detach hands the text to the caller, who frees it; the reference is left as if built from
    // null.
    LPSTR detached = ref.Detach();
    EXPECT_STREQ(detached, "F\nS\nD:\\A");
    EXPECT_EQ(ref.GetText(), nullptr);
    EXPECT_EQ(ref.GetName(), nullptr);
    EXPECT_EQ(ref.GetFirstPart(TRUE), nullptr);
    ProgramFree(detached);
}

}  // namespace
