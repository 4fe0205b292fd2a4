/*
 * Runs a string cache against two small resource bundles that are written to a temporary directory
 * and loaded as modules. The fixture binds the cache to the first bundle before a test, and
 * afterwards empties it and frees both modules. The tests follow an entry from loading through
 * lookup to removal, by the limit or by a change of module. The two bundles differ in their text
 * prefix, so a string also shows which module it came from.
 */
#include "storage/stringcache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/resources/bundle.h"
#include "platform/resources/resource.h"
#include "tests/support/test_directory.h"

namespace {

namespace fs = std::filesystem;

// A resource bundle holding strings 1 to 15 (id 0 stays missing) in a temporary file.
class StringCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        module = Bundle("a.res", "first");
        other = Bundle("b.res", "other");
        // A failed load ends SetUp here, and googletest then skips the test body.
        ASSERT_TRUE(module);
        ASSERT_TRUE(other);
        cache.SetModule(module);
    }
    void TearDown() override
    {
        // The cache is emptied while its module is still loaded; the cache object itself is
        // destroyed only after TearDown.
        cache.Clear();
        FreeResourceLibrary(module);
        FreeResourceLibrary(other);
    }

    HINSTANCE Bundle(const std::string& name, const std::string& prefix)
    {
        // String resources are stored in blocks of 16, and block 1 covers ids 0 to 15, so the
        // array index is the id.
        std::string strings[16];
        for (int i = 1; i < 16; ++i)
            strings[i] = prefix + " " + std::to_string(i);
        strings[2] = std::string(63, 'a');
        strings[3] = std::string(64, 'b');
        strings[4] = std::string(127, 'c');
        strings[5] = std::string(300, 'd');
        strings[6].clear();
        using orv::res::ResourceKey;
        const auto image = orv::res::WriteBundle({{ResourceKey::Ordinal(orv::res::kRtString), ResourceKey::Ordinal(1),
                                                   orv::res::EncodeStringBlock(strings)}});
        const fs::path path = dir / name;
        // The stream is a temporary, closed at the end of this statement, so the whole image is on
        // disk before it is loaded.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
        return LoadResourceBundleFile(path.string());
    }

    // Must stay ahead of dir, whose initializer calls files.Path(): members are initialized in the
    // order they are declared.
    CTestDirectory files{"orv-stringcache"};
    fs::path dir = files.Path();
    HINSTANCE module, other;
    CStringCache cache;
};

TEST_F(StringCacheTest, LoadsWholeStringsAcrossBufferSteps)
{
    // Lengths around the 64-byte steps: a cut string would come back one short.
    for (UINT id : {2, 3, 4, 5}) {
        CStringCacheEntry* e = cache.Load(id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_EQ(e->GetID(), id);
    }
    EXPECT_EQ(cache.Find(2)->GetString().GetLength(), 63);
    EXPECT_EQ(cache.Find(3)->GetString().GetLength(), 64);
    EXPECT_EQ(cache.Find(4)->GetString().GetLength(), 127);
    EXPECT_EQ(cache.Find(5)->GetString(), CString(std::string(300, 'd')));
    EXPECT_EQ(cache.GetCount(), 4);
}

TEST_F(StringCacheTest, MissingStringsAreNotCached)
{
    EXPECT_EQ(cache.Load(0), nullptr);
    EXPECT_EQ(cache.Load(6), nullptr);    // empty in its block
    // Id 500 would lie in block 500 / 16 + 1 = 32, and the bundle holds only block 1.
    EXPECT_EQ(cache.Load(500), nullptr);  // no block at all
    EXPECT_EQ(cache.GetCount(), 0);
    EXPECT_EQ(cache.Find(6), nullptr);

    CStringCache unbound;
    EXPECT_EQ(unbound.Load(1), nullptr);
}

TEST_F(StringCacheTest, FindSearchesRoundFromTheLastHit)
{
    CStringCacheEntry* e1 = cache.Load(1);
    CStringCacheEntry* e7 = cache.Load(7);
    CStringCacheEntry* e8 = cache.Load(8);
    EXPECT_EQ(cache.Find(8), e8);
    EXPECT_EQ(cache.Find(1), e1);  // wraps from the end to the start
    EXPECT_EQ(cache.Find(7), e7);
    // The bundle has a string 9, but nothing has loaded it: Find only looks at what is cached.
    EXPECT_EQ(cache.Find(9), nullptr);
    EXPECT_STREQ(*e7, "first 7");
    // Get loads only what is not there yet.
    EXPECT_EQ(cache.Get(7), e7);
    CStringCacheEntry* e9 = cache.Get(9);
    ASSERT_NE(e9, nullptr);
    // Entries 1, 7, 8 and 9; the Get of 7 added none.
    EXPECT_EQ(cache.GetCount(), 4);
}

TEST_F(StringCacheTest, LimitDropsTheOldestAndKeepsTheSearchPositionSound)
{
    cache.SetLimit(2);
    cache.Load(1);
    cache.Load(7);
    EXPECT_NE(cache.Find(7), nullptr);  // search position on the last entry
    cache.Load(8);                      // drops 1
    EXPECT_EQ(cache.GetCount(), 2);
    EXPECT_EQ(cache.Find(1), nullptr);
    EXPECT_NE(cache.Find(7), nullptr);
    EXPECT_NE(cache.Find(8), nullptr);
    cache.DropOldest();
    cache.DropOldest();
    cache.DropOldest();  // on an empty cache: nothing
    EXPECT_EQ(cache.GetCount(), 0);
    EXPECT_EQ(cache.Find(8), nullptr);
}

TEST_F(StringCacheTest, ChangingTheModuleEmptiesTheCache)
{
    cache.Load(1);
    cache.SetModule(module);  // the same module keeps the entries
    EXPECT_EQ(cache.GetCount(), 1);
    cache.SetInstance(other);
    EXPECT_EQ(cache.GetCount(), 0);
    EXPECT_EQ(cache.GetModule(), other);
    // Id 1 exists in both bundles, so the prefix proves that the text was read from the new
    // module.
    EXPECT_STREQ(*cache.Load(1), "other 1");
}

}  // namespace
