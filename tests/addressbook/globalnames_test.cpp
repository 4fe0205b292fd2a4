// The Global merge-field names: the quoted-string list language and the engine's reading of
// "ORV.FIF", whose failures leave the list empty.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "addressbook/smartfieldengine.h"
#include "addressbook/stringlistfile.h"
#include "tests/support/test_directory.h"

namespace {

std::vector<std::string> Strings(const std::vector<CString>& list)
{
    std::vector<std::string> out;
    for (const CString& s : list)
        out.push_back(s.str());
    return out;
}

struct ListCase {
    const char* name;
    std::string text;
    bool read;
    std::vector<std::string> strings;  // what the list holds afterwards, even after a failure
};

std::ostream& operator<<(std::ostream& out, const ListCase& c) { return out << c.name; }

const std::string k126(126, 'x'), k127(127, 'y');

class QuotedStringList : public ::testing::TestWithParam<ListCase> {};

TEST_P(QuotedStringList, Parses)
{
    const ListCase& c = GetParam();
    std::vector<CString> list{"before"};
    EXPECT_EQ(ParseQuotedStringList(reinterpret_cast<const BYTE*>(c.text.data()), c.text.size(), list), c.read);
    std::vector<std::string> expected{"before"};
    expected.insert(expected.end(), c.strings.begin(), c.strings.end());
    EXPECT_EQ(Strings(list), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuotedStringList,
    ::testing::Values(
        ListCase{"Empty", "", true, {}},
        ListCase{"TwoEntries", "\"First name\";\n\"Company\";\n", true, {"First name", "Company"}},
        ListCase{"EmptyStringsSkipped", "\"\"; \"Mr.\";", true, {"Mr."}},
        ListCase{"CarriageReturnsDropped", "\"Ci\rty\";\r\n\r\"Zip\"\r;", true, {"City", "Zip"}},
        ListCase{"StringSpansLines", "\"two\nlines\";", true, {"two\nlines"}},
        ListCase{"OnlyComments", "// Global fields\n//\n", true, {}},
        ListCase{"CommentsBetween", "\"a\"; // the first\n\"b\" // before its end\n; // last", true, {"a", "b"}},
        ListCase{"SemicolonOnTheNextLine", "\"a\"\n\n;", true, {"a"}},
        ListCase{"MaxLength", "\"" + k126 + "\";", true, {k126}},
        ListCase{"TooLong", "\"a\";\"" + k127 + "\";", false, {"a"}},
        ListCase{"UnclosedQuote", "\"a\";\"broken;\n", false, {"a"}},
        ListCase{"MissingSemicolon", "\"a\" \"b\";", false, {"a"}},
        ListCase{"SemicolonAlone", ";", false, {}},
        ListCase{"WordBetween", "\"a\"; word \"b\";", false, {"a"}},
        ListCase{"Number", "\"a\"; 12;", false, {"a"}},
        ListCase{"Punctuation", "\"a\"; ! x", false, {"a"}},
        ListCase{"SingleSlash", "\"a\"; / \"b\";", false, {"a"}},
        ListCase{"ZeroByteEndsTheName", std::string("\"ab\0cd\"; \"\0x\";", 14), true, {"ab"}},
        ListCase{"HighBytesArePunctuation", "\"\xE9t\xE9\"; \xE9x", false, {"\xE9t\xE9"}},
        // What runs unfinished into the end of the file is dropped.
        ListCase{"WordAtTheEnd", "\"a\"; word", true, {"a"}},
        ListCase{"PunctuationAtTheEnd", "\"a\"; !?", true, {"a"}},
        ListCase{"EndBeforeTheSemicolon", "\"a\"", false, {"a"}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// Reads "ORV.FIF" files through the engine.
class GlobalNames : public ::testing::Test {
protected:
    void TearDown() override { GetSmartFieldGlobals().m_globalNames.clear(); }
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = dir.File(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int i = 0; !engine.GetGlobalFieldName(i).IsEmpty(); ++i)
            names.push_back(engine.GetGlobalFieldName(i).str());
        return names;
    }

    CTestDirectory dir;
    CSmartFieldEngine engine;
};

TEST_F(GlobalNames, AreReadFromTheFileOrLeftEmpty)
{
    const std::string good = Write("ORV.FIF", "// names\r\n\"Greeting\";\r\n\"\";\r\n\"Closing\";\r\n");
    ASSERT_TRUE(engine.LoadGlobalFieldNames(good.c_str()));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Greeting", "Closing"}));
    // Every document reads the file again, and a failure leaves no names from before.
    struct Case {
        const char* name;
        std::string path;
    } failures[] = {
        {"broken quote", Write("BROKEN.FIF", "\"Greeting\";\n\"Clos")},
        {"too long", Write("LONG.FIF", "\"Greeting\";\"" + k127 + "\";")},
        {"missing file", dir.File("MISSING.FIF")},
        {"a directory", dir.Path()},
        {"no name", ""},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(engine.LoadGlobalFieldNames(good.c_str()));
        EXPECT_FALSE(engine.LoadGlobalFieldNames(c.path.c_str()));
        EXPECT_EQ(Names(), std::vector<std::string>{});
    }
    EXPECT_FALSE(engine.LoadGlobalFieldNames(nullptr));
    // The names are the program's: another document's engine sees them.
    ASSERT_TRUE(engine.LoadGlobalFieldNames(good.c_str()));
    CSmartFieldEngine other;
    EXPECT_EQ(other.GetGlobalFieldName(1), "Closing");
    EXPECT_EQ(other.GetGlobalFieldName(2), "");
    EXPECT_STREQ(GetSmartFieldGlobals().m_globalCategory, "Global");
}

}  // namespace
