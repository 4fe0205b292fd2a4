// The private clipboard block: written and read back field for field, and a block any program
// could put there accepted only when it is whole, its path ends inside it and names a plain
// clipboard file of the user's in the program's temporary folder.
#include "platform/kernel/dosfs.h"
#include "tests/support/test_directory.h"
#include "view/clipboard/clipboardblock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(ClipboardBlock, ABlockComesBackAsItWasWritten)
{
    clipblock::Block block;
    block.kind = clipblock::kObjects;
    block.record = 0x01020304;
    block.path = "C:\\TMP\\~001Cabcdef";
    block.bounds = RECT{-5, 6, 15300, 19800};
    BYTE bytes[clipblock::kSize];
    ASSERT_TRUE(clipblock::Encode(block, bytes));
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[2], 4) << "the record, little-endian, at 2";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 8)), block.path);
    clipblock::Block back;
    ASSERT_TRUE(clipblock::Decode(bytes, sizeof bytes, &back));
    EXPECT_EQ(back.kind, block.kind);
    EXPECT_EQ(back.record, block.record);
    EXPECT_EQ(back.path, block.path);
    EXPECT_EQ(back.bounds.left, -5);
    EXPECT_EQ(back.bounds.top, 6);
    EXPECT_EQ(back.bounds.right, 15300);
    EXPECT_EQ(back.bounds.bottom, 19800);
    // A path that cannot end inside its 260 bytes is not written.
    block.path.assign(260, 'a');
    EXPECT_FALSE(clipblock::Encode(block, bytes));
}

TEST(ClipboardBlock, ABlockCutShortOrWithoutItsPathsEndIsNotRead)
{
    clipblock::Block block;
    block.kind = clipblock::kObjects;
    block.path = "C:\\TMP\\~001Cabc";
    BYTE bytes[clipblock::kSize];
    ASSERT_TRUE(clipblock::Encode(block, bytes));
    clipblock::Block back;
    back.kind = 9;
    EXPECT_FALSE(clipblock::Decode(bytes, clipblock::kSize - 1, &back));
    EXPECT_FALSE(clipblock::Decode(nullptr, clipblock::kSize, &back));
    std::memset(bytes + 8, 'a', clipblock::kPathSize);
    EXPECT_FALSE(clipblock::Decode(bytes, sizeof bytes, &back));
    EXPECT_EQ(back.kind, 9) << "nothing taken";
}

struct FileCase {
    const char* name;
    const char* file;    // made in the folder ("" none); a name beginning with '>' is a link to a file
    const char* asked;   // the path asked about, in the folder ({} the folder itself)
    bool accepted;
};
void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

class ClipboardFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(ClipboardFileTest, OnlyAClipboardFileOfTheUsersInTheTemporaryFolderIsTaken)
{
    CTestDirectory dir("clipboard-file");
    const std::string folder = dir.Path(), other = dir.File("other");
    ::mkdir(other.c_str(), 0700);
    const FileCase& c = GetParam();
    std::string made = c.file;
    if (!made.empty() && made[0] == '>') {
        std::ofstream(dir.File("target")) << "x";
        ASSERT_EQ(::symlink(dir.File("target").c_str(), (folder + "/" + made.substr(1)).c_str()), 0);
    } else if (!made.empty()) {
        std::ofstream(folder + "/" + made) << "x";
    }
    const std::string asked = std::string(c.asked);
    const std::string path = HostPathToDos(asked.rfind("other/", 0) == 0 ? other + "/" + asked.substr(6)
                                                                          : folder + "/" + asked);
    EXPECT_EQ(clipblock::IsClipboardFile(path, HostPathToDos(folder)) != FALSE, c.accepted) << path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ClipboardFileTest,
    testing::Values(FileCase{"the_clipboards_own", "~001Cabcdef", "~001Cabcdef", true},
                    FileCase{"a_file_that_is_gone", "", "~001Cabcdef", false},
                    FileCase{"another_prefix", "~001Dabcdef", "~001Dabcdef", false},
                    FileCase{"no_user_number", "~abcCdef", "~abcCdef", false},
                    FileCase{"another_folder", "", "other/~001Cabcdef", false},
                    FileCase{"a_link", ">~001Clink", "~001Clink", false},
                    FileCase{"a_folder", "", "", false}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

}  // namespace
