// String-list files: the quoted-string language read into a list, over files of the test's own,
// with what stays in the list after each failure.
#include "controls/definitions/stringlistreader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/controls/definitions/definition_support.h"

namespace {

// Copies the list into standard types, which googletest can compare whole and print when they
// differ.
std::vector<std::string> Strings(const CStringArray& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.GetSize(); ++i)
        out.push_back(list[i].str());
    return out;
}

struct ListCase {
    const char* name;
    std::string text;
    bool read;
    std::vector<std::string> strings;  // what the list holds afterwards, even after a failure
};

std::ostream& operator<<(std::ostream& out, const ListCase& c) { return out << c.name; }

class StringList : public ::testing::TestWithParam<ListCase> {};

TEST_P(StringList, Reads)
{
    const ListCase& c = GetParam();
    CTestDirectory dir;
    CStringArray list;
    // An entry already in the list shows that reading appends, and that a failure does not clear
    // what was there.
    list.Add("before");
    CStringListReader reader;
    // The path is a temporary that lives until the end of this statement, long enough for the
    // read.
    EXPECT_EQ(reader.ReadStringList(deftest::Write(dir, "LIST.TXT", c.text).c_str(), &list), c.read);
    std::vector<std::string> expected{"before"};
    expected.insert(expected.end(), c.strings.begin(), c.strings.end());
    EXPECT_EQ(Strings(list), expected);
}

// 127 characters are the most a string may hold; one more fails the whole read.
const std::string k127(127, 'x'), k128(128, 'y');

// A string enters the list as soon as it is read, before its semicolon: "a" without one fails but
// stays in the list. Empty strings are skipped without an error. Carriage returns vanish even
// inside quotes, while line feeds there are kept. The zero-byte text needs its explicit length of
// 14, since a plain literal would stop at the first zero; it gives "ab", and its second string,
// which starts with the zero, counts as empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringList,
    ::testing::Values(
        ListCase{"Empty", "", true, {}},
        ListCase{"TwoEntries", "\"First name\";\n\"Company\";\n", true, {"First name", "Company"}},
        ListCase{"EmptyStringsSkipped", "\"\"; \"Mr.\";", true, {"Mr."}},
        ListCase{"CarriageReturnsDropped", "\"Ci\rty\";\r\n\r\"Zip\"\r;", true, {"City", "Zip"}},
        ListCase{"StringSpansLines", "\"two\nlines\";", true, {"two\nlines"}},
        ListCase{"OnlyComments", "// Global fields\n//\n", true, {}},
        ListCase{"CommentsBetween", "\"a\"; // the first\n\"b\" // before its end\n; // last", true, {"a", "b"}},
        ListCase{"SemicolonOnTheNextLine", "\"a\"\n\n;", true, {"a"}},
        ListCase{"MaxLength", "\"" + k127 + "\";", true, {k127}},
        ListCase{"TooLong", "\"a\";\"" + k128 + "\";", false, {"a"}},
        ListCase{"UnclosedQuote", "\"a\";\"broken;\n", false, {"a"}},
        ListCase{"MissingSemicolon", "\"a\" \"b\";", false, {"a"}},
        ListCase{"SemicolonAlone", ";", false, {}},
        ListCase{"WordBetween", "\"a\"; word \"b\";", false, {"a"}},
        ListCase{"Number", "\"a\"; 12;", false, {"a"}},
        ListCase{"Punctuation", "\"a\"; ! x", false, {"a"}},
        ListCase{"SingleSlash", "\"a\"; / \"b\";", false, {"a"}},
        ListCase{"ZeroByteEndsTheString", std::string("\"ab\0cd\"; \"\0x\";", 14), true, {"ab"}},
        ListCase{"HighBytesArePunctuation", "\"\xE9t\xE9\"; \xE9x", false, {"\xE9t\xE9"}},
        // What runs unfinished into the end of the file is dropped.
        ListCase{"WordAtTheEnd", "\"a\"; word", true, {"a"}},
        ListCase{"PunctuationAtTheEnd", "\"a\"; !?", true, {"a"}},
        ListCase{"EndBeforeTheSemicolon", "\"a\"", false, {"a"}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST(StringListFiles, ThatCannotBeOpenedFail)
{
    CTestDirectory dir;
    CStringArray list;
    CStringListReader reader;
    EXPECT_FALSE(reader.ReadStringList(dir.File("MISSING.TXT").c_str(), &list));
    EXPECT_FALSE(reader.ReadStringList(dir.Path().c_str(), &list)) << "a folder";
    EXPECT_FALSE(reader.ReadStringList("", &list));
    // None of the three failures may leave an entry behind.
    EXPECT_EQ(list.GetSize(), 0);
}

TEST(StringListFiles, ProgramGlobalNamesReadWhole)
{
    CStringArray list;
    CStringListReader reader;
    // Reads the file in the source tree itself, so an edit that breaks its syntax fails here.
    ASSERT_TRUE(reader.ReadStringList(ORV_SOURCE_DIR "/resources/definitions/ORV.FIF", &list));
    // A lower bound, so names can be added without touching this test. The length check below is
    // still needed because the reader accepts 127 characters, one more than a name may have.
    EXPECT_GE(list.GetSize(), 8);
    for (int i = 0; i < list.GetSize(); ++i)
        EXPECT_LE(list[i].GetLength(), 126) << "a Global name is at most 126 characters";
}

}  // namespace
