// The tests' own directories: fresh, under $TMPDIR, gone afterwards with all they held, and
// nothing outside them touched on the way.
#include "tests/support/test_directory.h"

#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(TestDirectory, IsFreshUnderTmpdirAndGoesWithEverythingInIt)
{
    // Serves as the temporary root for a and b and also holds the link's target, so the test stays
    // inside one tree. Declared first, it is destroyed last.
    CTestDirectory outer;
    const std::string outside = outer.File("outside");
    fs::create_directories(outside);
    std::ofstream(outside + "/keep.txt") << "kept";

    std::string first, second;
    {
        // Declared before a and b, so it is undone after them: TMPDIR still names outer while both
        // directories are removed.
        ScopedEnv tmp("TMPDIR", outer.Path().c_str());
        CTestDirectory a("orv-unit");
        CTestDirectory b("orv-unit");
        first = a.Path();
        second = b.Path();
        EXPECT_NE(first, second);
        for (const std::string& p : {first, second}) {
            EXPECT_EQ(fs::path(p).parent_path(), fs::path(outer.Path())) << p;
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            EXPECT_EQ(fs::path(p).filename().string().rfind("orv-unit-", 0), 0u) << p;
            EXPECT_TRUE(fs::is_directory(p)) << p;
            EXPECT_TRUE(fs::is_empty(p)) << p;
        }
        EXPECT_EQ(a.File("x.txt"), first + "/x.txt");
        // What a test may leave: nested files, a directory it took every permission from,
        // and a link to a directory outside.
        fs::create_directories(a.File("deep/er"));
        std::ofstream(a.File("deep/er/file.bin")) << "x";
        // Comes after file.bin is written, since an ordinary user cannot enter a directory of mode
        // 0. Removal has to restore access to deep before it can empty it.
        ASSERT_EQ(::chmod(a.File("deep").c_str(), 0), 0);
        fs::create_directory_symlink(outside, a.File("link"));
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(fs::exists(outside + "/keep.txt")) << "removal followed a link out of the directory";
}

TEST(TestDirectory, RefusesToGoOnWithoutADirectory)
{
    CTestDirectory outer;
    // Nothing creates this path, so the constructor below finds no root to work in.
    ScopedEnv tmp("TMPDIR", outer.File("missing").c_str());
    EXPECT_THROW(CTestDirectory("orv-unit"), std::runtime_error);
}

TEST(TestDirectory, PicturesStayOnlyWhereTheSwitchSays)
{
    CTestDirectory kept;
    std::string inside;
    {
        ScopedEnv none("ORV_SCREENSHOT_DIR", nullptr);
        CTestDirectory dir;
        inside = dir.Picture("a.png");
        EXPECT_EQ(inside, dir.File("a.png"));
        // The three settings of one variable stack up and are undone in reverse order at the
        // brace. A null and an empty value must both leave pictures in dir.
        ScopedEnv empty("ORV_SCREENSHOT_DIR", "");
        EXPECT_EQ(dir.Picture("a.png"), dir.File("a.png"));
        ScopedEnv set("ORV_SCREENSHOT_DIR", kept.Path().c_str());
        EXPECT_EQ(dir.Picture("b.png"), kept.File("b.png"));
    }
    EXPECT_FALSE(fs::exists(inside));
}

}  // namespace
