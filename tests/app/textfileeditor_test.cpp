/*
 * Runs AddShareToAutoexec and CTextFileEditor on real files and compares the results byte for
 * byte. The tests name files by DOS path, and the helpers map those paths to host files for
 * reading back. An edit goes to a numbered output file beside the source, such as AUTOEXEC.000.
 * The tests check that this file is gone after success, after failure and when an editor is
 * destroyed without committing.
 */
#include "app/core/textfileeditor.h"

#include "platform/base/format.h"
#include "tests/app/core/services_fixture.h"

#include <gtest/gtest.h>

namespace {

class TextFileEditorTest : public ServicesTest {
protected:
    std::string Host(const std::string& dosPath) { return DosPathToHost(dosPath); }
    std::string Read(const std::string& dosPath)
    {
        // Binary mode keeps CR LF pairs as stored, so the comparisons see the exact line ends. A
        // missing file reads as an empty string, so absence has to be checked with Exists.
        std::ifstream in(Host(dosPath), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& dosPath) { return std::filesystem::exists(Host(dosPath)); }
};

TEST_F(TextFileEditorTest, ShareIsPutAtTheHeadAndTheOldFileKeptAsBackup)
{
    Put("C:\\AUTOEXEC.BAT", "PATH C:\\DOS\r\nSET TEMP=C:\\TMP");
    Put("C:\\WINDOWS\\SYSTEM\\SHARE.EXE", "");
    // With both backup names taken, the edit reuses .BAK and leaves .BAQ alone, so "oldest backup"
    // is the text that gets replaced.
    Put("C:\\AUTOEXEC.BAQ", "older backup");
    Put("C:\\AUTOEXEC.BAK", "oldest backup");
    CTextFileEditor editor;
    CString backup, message;
    ASSERT_TRUE(AddShareToAutoexec(editor, backup, message)) << message;
    EXPECT_EQ(backup, "C:\\AUTOEXEC.BAK");
    // The last line gets its line break.
    EXPECT_EQ(Read("C:\\AUTOEXEC.BAT"), "REM The next line loads file sharing.\r\nC:\\WINDOWS\\SYSTEM\\SHARE.EXE\r\n\r\n"
                                        "PATH C:\\DOS\r\nSET TEMP=C:\\TMP\r\n");
    EXPECT_EQ(Read("C:\\AUTOEXEC.BAK"), "PATH C:\\DOS\r\nSET TEMP=C:\\TMP");
    EXPECT_EQ(Read("C:\\AUTOEXEC.BAQ"), "older backup");
    EXPECT_FALSE(Exists("C:\\AUTOEXEC.000"));
}

TEST_F(TextFileEditorTest, AFailedEditLeavesEveryFileAsItWas)
{
    // SHARE.EXE is present so that the search for it succeeds and the failure comes from the edit
    // itself.
    Put("C:\\WINDOWS\\SHARE.EXE", "");
    std::string longLine(1100, 'x');
    Put("C:\\AUTOEXEC.BAT", longLine + "\r\nREM\r\n");
    CTextFileEditor editor;
    CString backup, message;
    EXPECT_FALSE(AddShareToAutoexec(editor, backup, message));
    EXPECT_NE(message.Find("could not be changed"), -1) << message;
    EXPECT_EQ(Read("C:\\AUTOEXEC.BAT"), longLine + "\r\nREM\r\n");
    EXPECT_FALSE(Exists("C:\\AUTOEXEC.000"));
    EXPECT_FALSE(Exists("C:\\AUTOEXEC.BAQ"));

    // Every output name taken: nothing of anyone's is overwritten or deleted.
    Put("C:\\AUTOEXEC.BAT", "REM\r\n");
    // Fills .000 to .499, and the checks below sample both ends of that range.
    for (int i = 0; i < 500; ++i)
        Put(WinFormat("C:\\AUTOEXEC.%03d", i), "keep");
    EXPECT_FALSE(AddShareToAutoexec(editor, backup, message));
    EXPECT_EQ(Read("C:\\AUTOEXEC.499"), "keep");
    EXPECT_EQ(Read("C:\\AUTOEXEC.000"), "keep");
    EXPECT_EQ(Read("C:\\AUTOEXEC.BAT"), "REM\r\n");
}

TEST_F(TextFileEditorTest, MissingFilesAreReportedAndAnUncommittedEditDiscarded)
{
    CTextFileEditor editor;
    CString backup, message;
    EXPECT_FALSE(AddShareToAutoexec(editor, backup, message));
    EXPECT_EQ(message, "No start-up file was found.");
    // With a start-up file in place, the same call now gets as far as looking for SHARE.EXE.
    Put("C:\\AUTOEXEC.BAT", "REM\n");
    EXPECT_FALSE(AddShareToAutoexec(editor, backup, message));
    EXPECT_EQ(message, "The file-sharing program SHARE.EXE could not be found.");
    {
        // The inner scope destroys the editor before the checks that follow it.
        CTextFileEditor scratch;
        ASSERT_TRUE(scratch.Open("C:\\AUTOEXEC.BAT"));
        scratch.WriteLine("X\n");
        EXPECT_TRUE(scratch.CopyLine());
        // The source holds the single line "REM", so the second copy finds nothing left.
        EXPECT_FALSE(scratch.CopyLine());
        EXPECT_EQ(scratch.GetOutputPath(), "C:\\AUTOEXEC.000");
        EXPECT_TRUE(Exists("C:\\AUTOEXEC.000"));
    }
    EXPECT_FALSE(Exists("C:\\AUTOEXEC.000"));
    EXPECT_EQ(Read("C:\\AUTOEXEC.BAT"), "REM\n");
    // Locking works here, so start-up never needs the set-up.
    EXPECT_TRUE(CheckFileSharing(FALSE));
}

}  // namespace
