/*
 * Turns a command line or argument vector into a running child process and later answers for its
 * exit status. SplitCommandLine feeds SpawnProgram, which has FindProgram choose a host path and
 * records the new pid in the Children map as running. Reap replaces that entry with an exit status
 * once the child has ended, and WaitForProcess hands the status out and erases the entry.
 * RunProgramForOutput joins these steps around a pipe and a deadline, taking the pid from
 * g_lastSpawned.
 */
#include "platform/kernel/process.h"

#include "platform/base/cp1252.h"
#include "platform/kernel/dosfs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// Children started here: running (kProcessRunning) or their exit status, until answered.
std::map<pid_t, int>& Children()
{
    static std::map<pid_t, int> children;
    return children;
}

std::atomic<pid_t> g_lastSpawned{0};

// Folds a wait status into one number: exit code 3 gives 3, a child ended by SIGKILL (9) gives 128
// + 9 = 137.
int StatusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return kProcessRunning;
}

// Collects one child if it has ended; true when its status is known now.
bool Reap(pid_t pid, int& status)
{
    // A known status is final. The system may reuse the pid of a collected child, so waitpid must
    // not be asked about it again.
    if (status != kProcessRunning)
        return true;
    int waitStatus = 0;
    pid_t got;
    do {
        got = ::waitpid(pid, &waitStatus, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == pid) {
        status = StatusOf(waitStatus);
        return status != kProcessRunning;
    }
    if (got < 0) {
        // Someone else collected it: the process is gone and its status lost.
        status = kProcessUnknown;
        return true;
    }
    // waitpid answered 0: the child exists but has not ended.
    return false;
}

// A colon counts too, so a name with only a drive letter is mapped as a path and never searched
// for.
bool HasDirectory(const std::string& name) { return name.find_first_of("\\/:") != std::string::npos; }

// Directories carry the execute bit as well, so access with X_OK alone would accept one as a
// program.
bool IsRegularFile(const std::string& hostPath)
{
    struct stat st {};
    return ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The program's host path, or "" with the answer for a name that cannot be found.
std::string FindProgram(const std::string& name, UINT& error)
{
    // A name with a directory is tried in that place only. Execute permission is not tested here;
    // a refusal comes from posix_spawn and is mapped by ErrorForSpawn.
    if (HasDirectory(name)) {
        std::string host = DosPathToHost(name);
        if (host.empty()) {
            error = WINEXEC_PATH_NOT_FOUND;
            return {};
        }
        struct stat st {};
        if (::stat(host.c_str(), &st) != 0) {
            error = DosErrorForHostPath(errno, host) == DOSERR_PATH_NOT_FOUND ? WINEXEC_PATH_NOT_FOUND
                                                                              : WINEXEC_FILE_NOT_FOUND;
            return {};
        }
        if (!S_ISREG(st.st_mode)) {
            error = WINEXEC_ACCESS_DENIED;
            return {};
        }
        return host;
    }
    // The program's own directory holds DOS names, matched without case.
    std::string module = GetModuleFileNameString();
    size_t slash = module.find_last_of('\\');
    if (slash != std::string::npos) {
        std::string own = DosPathToHost(module.substr(0, slash + 1) + name);
        // A file here that cannot be executed does not end the search; $PATH is still tried.
        if (!own.empty() && IsRegularFile(own) && ::access(own.c_str(), X_OK) == 0)
            return own;
    }
    std::vector<std::string> directories;
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest(path);
        while (true) {
            size_t colon = rest.find(':');
            // At the last entry colon is npos and substr takes all the rest. Of
            // "/usr/bin:bin:/opt" the first and third are kept; "bin" is relative and would depend
            // on the working directory.
            std::string_view entry = rest.substr(0, colon);
            // An empty entry would mean the host's working directory; it is not searched.
            if (!entry.empty() && entry.front() == '/')
                directories.emplace_back(entry);
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    std::string hostName = Cp1252ToUtf8(name);
    for (std::string dir : directories) {
        if (dir.empty() || dir.back() != '/')
            dir += '/';
        std::string candidate = dir + hostName;
        if (IsRegularFile(candidate) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    error = WINEXEC_FILE_NOT_FOUND;
    return {};
}

// Takes the error number posix_spawn returns, not errno. The default catches EAGAIN, ENOMEM and
// whatever else may come, so each failure stays below 32.
UINT ErrorForSpawn(int err)
{
    switch (err) {
    case ENOENT: return WINEXEC_FILE_NOT_FOUND;
    case ENOTDIR: return WINEXEC_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case ETXTBSY: return WINEXEC_ACCESS_DENIED;
    case ENOEXEC:
    case ELIBBAD: return WINEXEC_INVALID_PROGRAM;
    default: return WINEXEC_NOT_ENOUGH_MEMORY;
    }
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view commandLine)
{
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            // Marks an argument even if no character follows, which is how "" yields an empty one.
            // The line a"b c"d "" gives "ab cd" and an empty argument; an unclosed quote runs to
            // the end of the line.
            inArgument = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inArgument)
                args.push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        args.push_back(std::move(current));
    return args;
}

UINT WinExec(LPCSTR commandLine, UINT) { return SpawnProgram(SplitCommandLine(commandLine ? commandLine : "")); }

UINT SpawnProgram(const std::vector<std::string>& args, const SpawnOptions& options)
{
    ReapFinishedProcesses();
    if (args.empty() || args.front().empty())
        return WINEXEC_FILE_NOT_FOUND;
    UINT error = WINEXEC_FILE_NOT_FOUND;
    std::string program = FindProgram(args.front(), error);
    if (program.empty())
        return error;
    std::string workingDir;
    if (!options.workingDirectory.empty()) {
        workingDir = DosPathToHost(options.workingDirectory);
        struct stat st {};
        // Tested before the spawn so that a missing directory answers 3; a failed chdir in the
        // child would come back as ENOENT and answer 2.
        if (workingDir.empty() || ::stat(workingDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return WINEXEC_PATH_NOT_FOUND;
    }

    std::vector<std::string> hostArgs;
    hostArgs.reserve(args.size());
    hostArgs.push_back(program);
    for (size_t i = 1; i < args.size(); ++i)
        hostArgs.push_back(Cp1252ToUtf8(args[i]));
    // These pointers lead into the strings of hostArgs, which must stay unchanged until
    // posix_spawn has returned.
    std::vector<char*> argv;
    for (std::string& a : hostArgs)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The child starts with default signal handling, nothing blocked, and none of this
    // program's open files beyond the standard three.
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    if (posix_spawnattr_init(&attr) != 0)
        return WINEXEC_NOT_ENOUGH_MEMORY;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attr);
        return WINEXEC_NOT_ENOUGH_MEMORY;
    }
    sigset_t none, all;
    sigemptyset(&none);
    // Ignored signals stay ignored across an exec, so all are set back to default. Both sets take
    // effect only through the flags below.
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (options.outputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, options.outputFd, 1);
    if (!workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // File actions run in the order added: the dup2 onto descriptor 1 must come before this, or
    // outputFd would already be closed.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    pid_t pid = 0;
    int err = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0)
        return ErrorForSpawn(err);
    // Also overwrites a status nobody asked for if the system has reused that pid.
    Children()[pid] = kProcessRunning;
    g_lastSpawned = pid;
    return WINEXEC_STARTED;
}

int RunProgramForOutput(const std::vector<std::string>& args, std::string& output, int timeoutMs)
{
    output.clear();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return kProcessUnknown;
    SpawnOptions options;
    options.outputFd = fds[1];
    // The write end is closed here right after the spawn, started or not; while this process held
    // it, read could never report end of file.
    UINT started = SpawnProgram(args, options);
    ::close(fds[1]);
    if (started < 32) {
        ::close(fds[0]);
        return kProcessUnknown;
    }
    pid_t pid = g_lastSpawned;
    // Read until the child closes its end or the time is up; then it is stopped.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[4096];
    while (true) {
        // Computed anew each round, so neither interruptions nor a slow trickle of output extends
        // the deadline. A zero or negative timeout reads nothing.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Past the limit output is still read but dropped, so the child does not block on a full
        // pipe. The size is tested before the append, so the result may exceed 1 MB by up to 4095
        // bytes.
        if (output.size() < (1u << 20))
            output.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    // A child that closed its output may still be on its way out: it gets what is left of
    // the time to end before it counts as hanging.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Clamped to 0 because a negative timeout would wait for ever.
    int status = WaitForProcess(pid, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (status == kProcessRunning) {
        ::kill(pid, SIGKILL);
        // Collects the killed child, so that neither a zombie nor its map entry remains.
        WaitForProcess(pid, -1);
        return kProcessRunning;
    }
    return status;
}

pid_t GetLastSpawnedProcess() { return g_lastSpawned; }

void ReapFinishedProcesses()
{
    for (auto& [pid, status] : Children())
        Reap(pid, status);
}

int WaitForProcess(pid_t pid, int timeoutMs)
{
    ReapFinishedProcesses();
    auto it = Children().find(pid);
    if (it == Children().end())
        return kProcessUnknown;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    auto pause = std::chrono::milliseconds(1);
    // Reap comes before the deadline test, so a timeout of 0 still looks once.
    while (!Reap(pid, it->second)) {
        if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline)
            return kProcessRunning;
        std::this_thread::sleep_for(pause);
        // The pauses run 1, 2, 4, 8, 16 and then stay at 32 ms, so an answer may come about that
        // much after the deadline.
        if (pause < std::chrono::milliseconds(20))
            pause *= 2;
    }
    // Copied first, since erasing the entry destroys it; a second wait for this pid answers
    // kProcessUnknown.
    int status = it->second;
    Children().erase(it);
    return status;
}
