/*
 * Starts real child processes through WinExec and checks how a command line is split, how the
 * program is found, which code a failed start gives and how an exit status is collected. Most
 * tests write a shell script below the temporary C: root, run it and then read the file it wrote
 * or the status it ended with. WinExec answers only a result code, so the child's pid has to be
 * fetched with GetLastSpawnedProcess before another start replaces it.
 */
#include "platform/kernel/process.h"

#include "kernel_fixture.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Each test writes its own small programs: a script that records its arguments, one per
// NUL-terminated entry, in a file, and one that ends with a chosen status.
class ProcessTest : public KernelTest {
protected:
    void SetUp() override
    {
        // The base goes first because it sets m_root, from which the paths below are built.
        KernelTest::SetUp();
        m_out = m_root + "/args.out";
        m_recorder = C("BIN/record.sh");
        // The shell's printf repeats its format for each argument, so "a" and "b c" are written as
        // a, NUL, b c, NUL. Run without arguments it still writes one NUL, which reads back as a
        // single empty argument.
        WriteScript(m_recorder, "printf '%s\\0' \"$@\" > '" + m_out + "'\n");
        const char* path = std::getenv("PATH");
        // Copied, because a later setenv may invalidate the pointer from getenv.
        m_savedPath = path ? path : "";
    }

    void TearDown() override
    {
        ::setenv("PATH", m_savedPath.c_str(), 1);
        KernelTest::TearDown();
    }

    static void WriteScript(const std::string& hostPath, const std::string& body, mode_t mode = 0755)
    {
        // The interpreter line lets the kernel run the file directly; the mode is set afterwards
        // because Touch makes an ordinary file without execute permission.
        Touch(hostPath, "#!/bin/sh\n" + body);
        ::chmod(hostPath.c_str(), mode);
    }

    // Runs the line, waits for the child and answers its exit status.
    int RunAndWait(const std::string& line)
    {
        UINT started = WinExec(line.c_str(), 1);
        EXPECT_GE(started, 32u) << line;
        // No program can exit with -100, so the caller's comparison fails as well, and no earlier
        // child is waited for by mistake.
        if (started < 32)
            return -100;
        return WaitForProcess(GetLastSpawnedProcess(), 10000);
    }

    std::vector<std::string> RecordedArguments() const
    {
        std::string all = Slurp(m_out);
        std::vector<std::string> args;
        size_t start = 0;
        // Each NUL ends one argument: "one" is found with its zero at 3, is cut as substr(0, 3),
        // and the search goes on at 4. Two zeros in a row give an empty argument; bytes after the
        // last zero are dropped.
        for (size_t zero; (zero = all.find('\0', start)) != std::string::npos; start = zero + 1)
            args.push_back(all.substr(start, zero - start));
        return args;
    }

    std::string m_out;
    std::string m_recorder;
    std::string m_savedPath;
};

TEST(CommandLine, SplitsAtBlanksAndGroupsQuotes)
{
    // Quotes group text without ending a word, so x"y z"w is one argument, and an empty pair still
    // counts as one. An unclosed quote runs to the end of the line. A backslash is an ordinary
    // character and does not escape a quote, as DOS paths need.
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"PROG", {"PROG"}},
        {"  DRW\\CARTOON.EXE  -i\tC:\\TMP\\X.INI ", {"DRW\\CARTOON.EXE", "-i", "C:\\TMP\\X.INI"}},
        {"a \"b c\" d", {"a", "b c", "d"}},
        {"a \"\" b", {"a", "", "b"}},
        {"x\"y z\"w", {"xy zw"}},
        {"a \"open end", {"a", "open end"}},
        {"a\\\"b", {"a\\b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST_F(ProcessTest, ArgumentsArriveExactlyAndNothingIsInterpreted)
{
    // With a shell in between, the semicolon, pipe, variable, backquotes and star would be acted
    // on. Only double quotes are removed: the two single quotes arrive as two characters, and the
    // DOS path in an argument is not mapped to a host path.
    std::string line = m_recorder + " plain \"two words\" ; | $HOME `id` \"&&\" * > '' \"\" C:\\A\\B.TXT";
    ASSERT_EQ(RunAndWait(line), 0);
    std::vector<std::string> expected = {"plain", "two words", ";", "|",  "$HOME", "`id`",
                                         "&&",    "*",         ">", "''", "",      "C:\\A\\B.TXT"};
    EXPECT_EQ(RecordedArguments(), expected);
}

TEST_F(ProcessTest, DosPathsAreMappedWithoutRegardToCase)
{
    // The file on disk is BIN/record.sh in mixed case, so the match has to ignore case.
    ASSERT_EQ(RunAndWait("C:\\BIN\\RECORD.SH one"), 0);
    EXPECT_EQ(RecordedArguments(), std::vector<std::string>{"one"});
    // Relative to the current directory of the current drive.
    ASSERT_EQ(_chdir("C:\\BIN"), 0);
    ASSERT_EQ(RunAndWait(".\\record.sh two"), 0);
    EXPECT_EQ(RecordedArguments(), std::vector<std::string>{"two"});
}

TEST_F(ProcessTest, BareNamesAreFoundInTheProgramDirectoryThenAlongPath)
{
    SetDriveMapping('P', m_root + "/install");
    // The program's directory is taken from its module file name: P:\ORV lies in the root of P:,
    // which is <root>/install.
    SetModuleFileNameOverride("P:\\ORV");
    WriteScript(m_root + "/install/tool.sh", "echo own > '" + m_out + "'\n");
    std::filesystem::create_directories(m_root + "/pathdir");
    WriteScript(m_root + "/pathdir/tool.sh", "echo path > '" + m_out + "'\n");
    WriteScript(m_root + "/pathdir/other.sh", "echo other > '" + m_out + "'\n");
    ::setenv("PATH", (m_root + "/nothing::" + m_root + "/pathdir").c_str(), 1);

    // Both directories hold a tool.sh, so the text written tells which one ran.
    ASSERT_EQ(RunAndWait("TOOL.SH"), 0);
    EXPECT_EQ(Slurp(m_out), "own\n");
    ASSERT_EQ(RunAndWait("other.sh"), 0);
    EXPECT_EQ(Slurp(m_out), "other\n");
    // The host's working directory is not searched, not even for an empty PATH entry.
    WriteScript(m_root + "/here.sh", "exit 0\n");
    std::filesystem::path cwd = std::filesystem::current_path();
    // here.sh lies in this directory, and the empty entry between the two colons in PATH would by
    // Unix custom mean the working directory.
    std::filesystem::current_path(m_root);
    UINT here = WinExec("here.sh", 1);
    // Restored before the check, since the working directory belongs to the whole process.
    std::filesystem::current_path(cwd);
    EXPECT_EQ(here, WINEXEC_FILE_NOT_FOUND);
}

TEST_F(ProcessTest, FailuresGiveTheOldSmallValues)
{
    Touch(C("BIN/data.txt"), "not a program\n");
    ::chmod(C("BIN/data.txt").c_str(), 0644);
    // Executable but without an interpreter line: the kernel refuses such a file, while execvp and
    // the like would hand it to a shell.
    Touch(C("BIN/noscript"), "echo no interpreter line\n");
    ::chmod(C("BIN/noscript").c_str(), 0755);
    ::setenv("PATH", (m_root + "/empty").c_str(), 1);
    pid_t before = GetLastSpawnedProcess();
    struct Case {
        std::string line;
        UINT result;
    } cases[] = {
        {"", WINEXEC_FILE_NOT_FOUND},
        {"\"\" x", WINEXEC_FILE_NOT_FOUND},
        {"C:\\BIN\\MISSING.EXE", WINEXEC_FILE_NOT_FOUND},
        {"C:\\NODIR\\PROG.EXE", WINEXEC_PATH_NOT_FOUND},
        {"no-such-program-anywhere", WINEXEC_FILE_NOT_FOUND},
        {"C:\\BIN", WINEXEC_ACCESS_DENIED},
        {"C:\\BIN\\DATA.TXT", WINEXEC_ACCESS_DENIED},
        // No shell takes over a file that is no program.
        {"C:\\BIN\\NOSCRIPT", WINEXEC_INVALID_PROGRAM},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WinExec(c.line.c_str(), 1), c.result) << c.line;
    // A failed start must not replace the pid of the last child that did start.
    EXPECT_EQ(GetLastSpawnedProcess(), before);
    EXPECT_FALSE(std::filesystem::exists(m_out));
}

TEST_F(ProcessTest, ExitStatusTimeOutAndSignals)
{
    WriteScript(C("BIN/three.sh"), "exit 3\n");
    EXPECT_EQ(RunAndWait("C:\\BIN\\THREE.SH"), 3);
    // Answered once; afterwards the process is unknown.
    EXPECT_EQ(WaitForProcess(GetLastSpawnedProcess(), 0), kProcessUnknown);
    // The test's own process is not a child of itself, so it is unknown.
    EXPECT_EQ(WaitForProcess(::getpid(), 0), kProcessUnknown);

    // With exec, sleep takes over the shell's pid, so the kill below ends sleep itself and leaves
    // no orphan behind.
    WriteScript(C("BIN/slow.sh"), "exec sleep 30\n");
    ASSERT_GE(WinExec("C:\\BIN\\SLOW.SH", 1), 32u);
    pid_t slow = GetLastSpawnedProcess();
    // A limit of 0 only asks and does not wait.
    EXPECT_EQ(WaitForProcess(slow, 0), kProcessRunning);
    EXPECT_EQ(WaitForProcess(slow, 50), kProcessRunning);
    ASSERT_EQ(::kill(slow, SIGKILL), 0);
    // Death by a signal is reported as 128 plus its number, as shells do: 128 + 9 = 137 for
    // SIGKILL.
    EXPECT_EQ(WaitForProcess(slow, 10000), 128 + SIGKILL);
}

TEST_F(ProcessTest, EndedChildrenAreCollectedByLaterCalls)
{
    WriteScript(C("BIN/quick.sh"), "exit 7\n");
    ASSERT_GE(WinExec("C:\\BIN\\QUICK.SH", 1), 32u);
    pid_t quick = GetLastSpawnedProcess();
    // Wait until it is a zombie, without collecting it.
    std::string stat = "/proc/" + std::to_string(quick) + "/stat";
    bool zombie = false;
    // At most 2000 rounds of 5 ms, about ten seconds.
    for (int i = 0; i < 2000 && !zombie; ++i) {
        std::string text = Slurp(stat);
        // The line reads like "123 (quick.sh) Z ...", with the state two characters after the
        // closing parenthesis. The name may itself contain a parenthesis, hence the search from
        // the end.
        size_t paren = text.rfind(')');
        zombie = paren != std::string::npos && text.size() > paren + 2 && text[paren + 2] == 'Z';
        if (!zombie)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(zombie);
    // Any later start collects it; its status stays to be asked for.
    ASSERT_EQ(RunAndWait(m_recorder + " next"), 0);
    // The /proc entry of a zombie disappears only once its parent has collected it.
    EXPECT_FALSE(std::filesystem::exists(stat));
    EXPECT_EQ(WaitForProcess(quick, 0), 7);
}

}  // namespace
