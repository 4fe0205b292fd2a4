/*
 * Checks RunProgram against a real shell script: the fixture maps C: to a temporary directory, and
 * the script there writes its arguments to out.txt, which Output() reads back.
 */
#include "storage/fileutil.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/kernel/dosfs.h"
#include "platform/kernel/process.h"
#include "tests/storage/support/temp_directory.h"

namespace {

// A program on C: that writes its arguments, one a line, to a file beside it.
class RunProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir.File("c/Tools"));
        ClearDriveTable();
        SetDriveMapping('C', m_dir.File("c"), DRIVE_FIXED);
        // Drives count from 1 here, so 3 is C:.
        _chdrive(3);
        // The tests ask for TOOLS\ECHO.SH, so finding this file also needs a lookup that ignores
        // case.
        std::string script = m_dir.File("c/Tools/echo.sh");
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << m_dir.File("out.txt") << "'\n";
        ::chmod(script.c_str(), 0755);
    }
    void TearDown() override { ClearDriveTable(); }

    std::string Output() const
    {
        std::ifstream in(m_dir.File("out.txt"));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    CTestDirectory m_dir;
};

TEST_F(RunProgramTest, StartsTheProgramWithItsArguments)
{
    // The quoted path must arrive as one argument without its quotes, and $(id) unexpanded.
    ASSERT_EQ(RunProgram("C:\\TOOLS\\ECHO.SH -i \"C:\\MY FILES\\A.INI\" $(id)", 1), 1);
    // Output() is complete only once the script has exited.
    ASSERT_EQ(WaitForProcess(GetLastSpawnedProcess(), 10000), 0);
    EXPECT_EQ(Output(), "-i\nC:\\MY FILES\\A.INI\n$(id)\n");
}

TEST_F(RunProgramTest, AnswersZeroWhenNothingStarts)
{
    EXPECT_EQ(RunProgram("C:\\TOOLS\\MISSING.EXE", 1), 0);
    EXPECT_EQ(RunProgram("C:\\NOWHERE\\ECHO.SH", 1), 0);
    EXPECT_EQ(RunProgram("", 1), 0);
    EXPECT_EQ(RunProgram(nullptr, 1), 0);
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("out.txt")));
}

}  // namespace
