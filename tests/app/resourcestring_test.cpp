/*
 * Checks string loading by id against a small library that each test compiles, writes to disk and
 * loads afresh. The fixture makes that library the current one, and the tests then detach or free
 * it to tell apart a string read from it, one answered by the cache and the fallback text.
 */
#include "app/core/resourcestring.h"

#include "tests/app/core/app_fixture.h"
#include "platform/resources/rc.h"
#include "platform/resources/resource.h"
#include "storage/stringcache.h"

#include <gtest/gtest.h>

namespace {

class LoadResourceStringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The 63 and 200 character strings would expose a loader that cuts text at a shorter fixed
        // buffer.
        std::string script =
            "STRINGTABLE BEGIN\n"
            "  123, \"Pictures|*.bmp|\"\n"
            "  124, \"" +
            std::string(63, 'x') +
            "\"\n"
            "  125, \"" +
            std::string(200, 'y') +
            "\"\n"
            "END\n";
        auto compiled = orv::res::CompileScriptText(script, dir.File("orvres.rc"));
        module = LoadResourceBundleFile(
            WriteText(dir, "orvres.res", std::string(compiled.bundle.begin(), compiled.bundle.end())));
        ASSERT_TRUE(module) << LastResourceLibraryError();
        SetResourceLibrary(module);
    }
    void TearDown() override
    {
        // Detached before it is freed, so the current library is not left naming a released
        // module.
        SetResourceLibrary(HINSTANCE());
        FreeResourceLibrary(module);
    }
    CTestDirectory dir;
    HINSTANCE module;
};

TEST_F(LoadResourceStringTest, LoadsWholeStringsOfAnyLength)
{
    CString text;
    EXPECT_EQ(LoadResourceString(123, text), "Pictures|*.bmp|");
    EXPECT_EQ(LoadResourceString(124, text).GetLength(), 63);
    EXPECT_EQ(LoadResourceString(125, text).str(), std::string(200, 'y'));
}

TEST_F(LoadResourceStringTest, AMissingIdGivesTheFallbackAndIsNotCached)
{
    // Starts non-empty, so returning the stale contents would fail the comparison below.
    CString text("old");
    EXPECT_EQ(LoadResourceString(40000, text), "(Can't load resource string: 40000)");
    EXPECT_EQ(GetResourceStringCache().GetCount(), 0);
    SetResourceLibrary(HINSTANCE());
    EXPECT_EQ(LoadResourceString(123, text), "(Can't load resource string: 123)");
}

TEST_F(LoadResourceStringTest, TheFrameworksStringLoadReadsTheSameLibrary)
{
    CString text;
    EXPECT_TRUE(text.LoadString(123));
    EXPECT_EQ(text, "Pictures|*.bmp|");
    EXPECT_FALSE(text.LoadString(40000));
    SetResourceLibrary(HINSTANCE());
    EXPECT_FALSE(text.LoadString(123));
}

TEST_F(LoadResourceStringTest, StringsComeFromTheCacheOnceLoaded)
{
    CString text;
    LoadResourceString(123, text);
    LoadResourceString(123, text);
    // Two loads of the same id leave one entry, not two.
    EXPECT_EQ(GetResourceStringCache().GetCount(), 1);
    // Closed library: the cached string still answers, others fall back.
    FreeResourceLibrary(module);
    EXPECT_EQ(LoadResourceString(123, text), "Pictures|*.bmp|");
    EXPECT_EQ(LoadResourceString(124, text), "(Can't load resource string: 124)");
    // TearDown frees module again, so it needs a live handle in place of the one freed above.
    module = LoadResourceBundleFile(dir.File("orvres.res"));
}

}  // namespace
