#include "app/core/workspacecache.h"

#include "tests/app/core/services_fixture.h"
#include "platform/framework/cfile.h"
#include "storage/storagefile.h"

#include <gtest/gtest.h>

namespace {

class WorkspaceCacheTest : public ServicesTest {
protected:
    static constexpr LONG kMax = 30000;  // limit of a file: 10000 bytes
    void SetUp() override
    {
        ServicesTest::SetUp();
        Drive('E', DRIVE_CDROM, "DISC1");
        drives.InitDriveTypes(profile);
        paths.SetUserDirectory("USER001");
        paths.ReadSettings(profile);
        profile.SetUserProfile("P:\\USER001\\USER.INI");
        std::filesystem::create_directories(DosPathToHost("P:\\") + "/USER001");
        profile.WriteProfileString("Workspace", "Size", "30000");
    }
    void TearDown() override
    {
        cache.Close();
        ServicesTest::TearDown();
    }
    std::string Picture(const std::string& name, size_t size)
    {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(name[0] + i % 7);
        Put("E:\\ART\\" + name, bytes);
        return bytes;
    }
    std::string Cached(const std::string& reference)
    {
        CStorageFile view;
        ERRORCODE error = cache.Lookup(reference.c_str(), &view);
        if (error != 0)
            return "error " + std::to_string(error);
        std::string bytes(20000, '\0');
        uint32_t got = 0;
        view.ReadHuge(bytes.data(), static_cast<uint32_t>(bytes.size()), &got);
        view.Close();
        bytes.resize(got);
        return bytes;
    }
    CGraphicCache cache{&paths, &profile};
    const std::string workspace = "[[U]]\\ORV.WRK";
};

TEST_F(WorkspaceCacheTest, SlowVolumeFilesBelowAThirdOfTheSizeAreCachedAndHardDiskFilesNever)
{
    ASSERT_EQ(cache.Open(workspace.c_str(), kMax), 0);
    std::string dog = Picture("DOG.BMP", 4000);
    Picture("BIG.BMP", 10000);
    Picture("EDGE.BMP", 9999);
    Put("P:\\USER001\\ART\\CAT.BMP", "cat");
    EXPECT_EQ(cache.Insert("[[C:E,DISC1]]\\ART\\DOG.BMP"), 0);
    EXPECT_EQ(Cached("[[C:E,DISC1]]\\ART\\DOG.BMP\n\nART\\DOG.BMP"), dog);
    EXPECT_EQ(cache.Insert("[[C:E,DISC1]]\\ART\\BIG.BMP"), -14);
    EXPECT_TRUE(cache.IsCacheable("[[C:E,DISC1]]\\ART\\EDGE.BMP"));
    EXPECT_EQ(cache.Insert("[[P]]\\CAT.BMP"), -14);
    EXPECT_EQ(Cached("[[P]]\\CAT.BMP"), "error -14");
    EXPECT_EQ(Cached("[[C:E,DISC1]]\\ART\\EDGE.BMP"), "error -20");
    // A volume that is not there: cacheable, its size unknown.
    EXPECT_TRUE(cache.IsCacheable("[[C:Q,DISC7]]\\ART\\ANY.BMP"));
    EXPECT_GT(cache.GetCacheFileSize(), 4000);
}

TEST_F(WorkspaceCacheTest, FilledPastItsLimitTheCacheIsEmptiedAndTakesTheNewFile)
{
    ASSERT_EQ(cache.Open(workspace.c_str(), kMax), 0);
    const char* names[] = {"A.BMP", "B.BMP", "C.BMP", "D.BMP"};
    for (const char* name : names)
        Picture(name, 9000);
    for (const char* name : names)
        EXPECT_EQ(cache.Insert((std::string("[[C:E,DISC1]]\\ART\\") + name).c_str()), 0) << name;
    EXPECT_LE(cache.GetCacheFileSize(), kMax);
    EXPECT_EQ(Cached("[[C:E,DISC1]]\\ART\\A.BMP"), "error -20");
    EXPECT_EQ(Cached("[[C:E,DISC1]]\\ART\\D.BMP").size(), 9000u);
    // Lowering the size below the file's length empties it (a lookup takes the
    // configured size again).
    EXPECT_EQ(cache.SetMaxSize(5000), 0);
    EXPECT_EQ(Cached("[[C:E,DISC1]]\\ART\\D.BMP"), "error -20");
}

TEST_F(WorkspaceCacheTest, ADamagedWorkspaceIsMadeAnewAndAnUnwritableOneLeavesNoCache)
{
    Put("P:\\USER001\\ORV.WRK", std::string(3000, 'x'));
    ASSERT_EQ(cache.Open(workspace.c_str(), kMax), 0);
    Picture("DOG.BMP", 100);
    EXPECT_EQ(cache.Insert("[[C:E,DISC1]]\\ART\\DOG.BMP"), 0);
    EXPECT_EQ(cache.Close(), 0);
    // Reopened, the copy is still there.
    ASSERT_EQ(cache.Open(workspace.c_str(), kMax), 0);
    EXPECT_EQ(Cached("[[C:E,DISC1]]\\ART\\DOG.BMP").size(), 100u);
    cache.Close();
    // Held by another instance: left alone, and the program runs without a cache.
    CFile other;
    ASSERT_TRUE(other.Open(DosPathToHost("P:\\USER001\\ORV.WRK").c_str(), CFile::modeReadWrite | CFile::shareExclusive));
    EXPECT_EQ(cache.Open(workspace.c_str(), kMax), -24);
    EXPECT_FALSE(cache.IsOpen());
    EXPECT_EQ(cache.Insert("[[C:E,DISC1]]\\ART\\DOG.BMP"), -1);
    EXPECT_EQ(cache.Flush(TRUE), -1);
    other.Close();
    EXPECT_EQ(std::filesystem::file_size(DosPathToHost("P:\\USER001\\ORV.WRK")) > 100, true);
}

TEST_F(WorkspaceCacheTest, TheWorkspaceIsHeldExclusivelySoASecondInstanceIsToldItIsTaken)
{
    ASSERT_EQ(cache.Open(workspace.c_str(), kMax), 0);
    Picture("DOG.BMP", 100);
    EXPECT_EQ(cache.Insert("[[C:E,DISC1]]\\ART\\DOG.BMP"), 0);
    // A second instance of the program on the same workspace.
    CGraphicCache second(&paths, &profile);
    EXPECT_EQ(second.Open(workspace.c_str(), kMax), ERRORCODE_Busy);
    EXPECT_FALSE(second.IsOpen());
    // Nor does any other program get at the file while it is held.
    CFile reader;
    EXPECT_FALSE(reader.Open(DosPathToHost("P:\\USER001\\ORV.WRK").c_str(), CFile::modeRead | CFile::shareDenyNone));
    // The first instance's cache works on as before.
    EXPECT_EQ(Cached("[[C:E,DISC1]]\\ART\\DOG.BMP").size(), 100u);
    EXPECT_EQ(cache.Close(), 0);
    // Once it is let go, the second instance has it, with what the first one kept.
    ASSERT_EQ(second.Open(workspace.c_str(), kMax), 0);
    CStorageFile view;
    EXPECT_EQ(second.Lookup("[[C:E,DISC1]]\\ART\\DOG.BMP", &view), 0);
    view.Close();
    second.Close();
}

}  // namespace
