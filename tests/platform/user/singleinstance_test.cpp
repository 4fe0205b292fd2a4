#include "platform/user/singleinstance.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class SingleInstanceTest : public testing::Test {
protected:
    CTestDirectory tmp{"orv-single"};
    std::string dir = tmp.File("run");
};

TEST_F(SingleInstanceTest, ASecondStartHandsItsFilesToTheFirst)
{
    SingleInstance first("orvtest", dir);
    EXPECT_FALSE(first.HandOff({"x"}));  // nobody listens yet
    ASSERT_TRUE(first.Listen());
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    SingleInstance second("orvtest", dir);
    EXPECT_FALSE(second.Listen());
    ASSERT_TRUE(
        second.HandOff({SingleInstance::OpenCommand("C:\\ORV\\A.ORV"), SingleInstance::OpenCommand("say \"hi\".orv")}));
    EXPECT_EQ(first.Poll(), (std::vector<std::string>{"[open(\"C:\\ORV\\A.ORV\")]", "[open(\"say \"\"hi\"\".orv\")]"}));
    EXPECT_TRUE(first.Poll().empty());
}

TEST_F(SingleInstanceTest, AStaleSocketOfAnEndedInstanceIsReplaced)
{
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::string path = dir + "/orvtest.sock";
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);  // bound but never listening: what a crashed instance leaves
    SingleInstance next("orvtest", dir);
    EXPECT_FALSE(next.HandOff({"[open(\"X\")]"}));
    EXPECT_TRUE(next.Listen());
    SingleInstance other("orvtest", dir);
    EXPECT_TRUE(other.HandOff({}));
    EXPECT_TRUE(next.Poll().empty());  // "come to the front" carries no command
}

TEST_F(SingleInstanceTest, AFailedListenSaysWhy)
{
    struct Case {
        const char* name;
        std::string directory;
        const char* says;
    } cases[] = {
        {"the directory is a file", tmp.Path() + "/file", "not a directory of this user"},
        {"the directory cannot be made", tmp.Path() + "/file/run", "Not a directory"},
        {"the path is too long", tmp.Path() + "/" + std::string(120, 'd'), "too long"},
    };
    {
        std::ofstream(tmp.Path() + "/file") << "x";
    }
    for (const Case& c : cases) {
        SingleInstance one("orvtest", c.directory);
        EXPECT_FALSE(one.Listen()) << c.name;
        EXPECT_NE(one.Error().find(c.says), std::string::npos) << c.name << ": " << one.Error();
    }
    SingleInstance first("orvtest", dir), second("orvtest", dir);
    ASSERT_TRUE(first.Listen());
    EXPECT_EQ(first.Error(), "");
    EXPECT_FALSE(second.Listen());
    EXPECT_NE(second.Error().find("another instance"), std::string::npos) << second.Error();
}

}  // namespace
