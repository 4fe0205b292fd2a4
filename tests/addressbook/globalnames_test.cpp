// The Global merge-field names: the engine's reading of "ORV.FIF" (the string-list language is
// tested with its reader, tests/controls/definitions), whose failures leave the list empty.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "addressbook/smartfieldengine.h"
#include "tests/support/test_directory.h"

namespace {

const std::string k126(126, 'x'), k127(127, 'y');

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
    // The longest name the list takes.
    ASSERT_TRUE(engine.LoadGlobalFieldNames(Write("LONGEST.FIF", "\"" + k126 + "\";").c_str()));
    EXPECT_EQ(Names(), std::vector<std::string>{k126});
    // The names are the program's: another document's engine sees them.
    ASSERT_TRUE(engine.LoadGlobalFieldNames(good.c_str()));
    CSmartFieldEngine other;
    EXPECT_EQ(other.GetGlobalFieldName(1), "Closing");
    EXPECT_EQ(other.GetGlobalFieldName(2), "");
    EXPECT_STREQ(GetSmartFieldGlobals().m_globalCategory, "Global");
}

}  // namespace
