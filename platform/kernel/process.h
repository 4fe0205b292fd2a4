// Starting outside programs. The command line is split into an argument vector and the
// program is started directly (posix_spawn), never through a shell: no character of the
// line other than blanks and double quotes has a meaning.
//
// Splitting: blanks and tabs separate arguments; a double quote starts or ends a quoted
// stretch in which blanks are kept; the quotes themselves are dropped, and "" gives an
// empty argument. Backslashes are plain characters (DOS paths are full of them).
//
// The program (the first argument) is a DOS or host path mapped with DosPathToHost; a name
// without a directory is looked for in the program's own directory, then along $PATH.
// The arguments after it are passed as they are, CP1252 converted to UTF-8.
//
// Children are reaped without a signal handler: every call here collects the children
// started here that have ended, and WaitForProcess waits for one of them.
#pragma once

#include "platform/base/windef.h"

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// The old answers below 32 (failure); anything from 32 up means the program started.
constexpr UINT WINEXEC_OUT_OF_MEMORY = 0;
constexpr UINT WINEXEC_FILE_NOT_FOUND = 2;
constexpr UINT WINEXEC_PATH_NOT_FOUND = 3;
constexpr UINT WINEXEC_ACCESS_DENIED = 5;
constexpr UINT WINEXEC_NOT_ENOUGH_MEMORY = 8;
constexpr UINT WINEXEC_INVALID_PROGRAM = 11;
constexpr UINT WINEXEC_STARTED = 33;

std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Starts the program of the command line. The show state is the child's own business (it
// opens its windows itself) and is not used. WINEXEC_STARTED, or an error below 32: 2 for
// an empty line or a program that is not there, 3 for a missing directory, 5 for a file
// that may not be run, 11 for one that is no program, 8 when resources run out.
UINT WinExec(LPCSTR commandLine, UINT show);

// The same for an argument vector (the program first), with the same lookup and
// answers; no argument is split or interpreted. A working directory (DOS or host path)
// that does not exist answers 3; outputFd, when given, becomes the child's output.
struct SpawnOptions {
    std::string workingDirectory;
    int outputFd = -1;
};
UINT SpawnProgram(const std::vector<std::string>& args, const SpawnOptions& options = {});
// Runs the program to its end and collects its output (up to 1 MB): its exit status,
// kProcessUnknown when it could not be started, kProcessRunning when it was stopped
// after timeoutMs.
int RunProgramForOutput(const std::vector<std::string>& args, std::string& output, int timeoutMs);

// The process the last successful WinExec started; 0 before the first.
pid_t GetLastSpawnedProcess();

// Waits for a child started by WinExec to end, for at most timeoutMs (negative: for ever;
// 0: only looks). Its exit status (0-255; 128 + the signal when a signal ended it) once
// it has ended, -1 while it still runs, -2 for a process not started here, already
// answered, or collected by someone else.
constexpr int kProcessRunning = -1;
constexpr int kProcessUnknown = -2;
int WaitForProcess(pid_t pid, int timeoutMs);

// Collects every child started here that has ended (WinExec and WaitForProcess do this
// themselves); its status stays for WaitForProcess.
void ReapFinishedProcesses();
