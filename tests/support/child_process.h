// A forked child process that a test cannot lose: the parent's object kills and reaps the child
// when it goes out of scope (a failed ASSERT returns early), the child dies with its parent, and
// every wait on the other side has a deadline, so a test that goes wrong fails instead of hanging.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>

class CChildProcess {
public:
    static constexpr int kDefaultTimeoutMs = 20000;
    // What Wait answers when the child was killed by a signal: this plus the signal number.
    static constexpr int kKilledBase = 200;
    static constexpr int kTimedOut = -1;

    // Forks; the child runs body (its result becomes the exit code) and leaves with _exit, so
    // nothing of the parent's test runner runs twice. The body talks to the parent through
    // Send and Expect on the object it is given.
    explicit CChildProcess(const std::function<int(CChildProcess&)>& body)
    {
        int toChild[2] = {-1, -1};
        int toParent[2] = {-1, -1};
        if (::pipe(toChild) != 0 || ::pipe(toParent) != 0) {
            CloseAll(toChild, toParent);
            return;
        }
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid < 0) {
            CloseAll(toChild, toParent);
            return;
        }
        if (m_pid == 0) {
            // Die with the parent, also when it went between the fork and this call.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(kKilledBase - 1);
            ::close(toChild[1]);
            ::close(toParent[0]);
            m_in = toChild[0];
            m_out = toParent[1];
            m_inChild = true;
            int code = kKilledBase - 2;
            try {
                code = body(*this);
            } catch (...) {
            }
            ::_exit(code);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        m_in = toParent[0];
        m_out = toChild[1];
    }
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    ~CChildProcess()
    {
        if (m_inChild)
            return;
        CloseOut();
        CloseIn();
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            Reap(0);
        }
    }

    bool Started() const { return m_pid > 0 || m_inChild; }
    pid_t Pid() const { return m_pid; }

    // To the other side: the parent's Send reaches the child's Expect and the other way round.
    bool Send(char c)
    {
        if (m_out < 0)
            return false;
        ssize_t written;
        do
            written = ::write(m_out, &c, 1);
        while (written < 0 && errno == EINTR);
        return written == 1;
    }
    // False when something else comes, when the other side closed its end (it exited or
    // died) or when nothing came within the deadline.
    bool Expect(char c, int timeoutMs = kDefaultTimeoutMs)
    {
        char got = 0;
        return Receive(got, timeoutMs) && got == c;
    }
    bool Receive(char& got, int timeoutMs = kDefaultTimeoutMs)
    {
        if (m_in < 0)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0)
                return false;
            pollfd p{m_in, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
            const ssize_t n = ::read(m_in, &got, 1);
            if (n < 0 && errno == EINTR)
                continue;
            return n == 1;
        }
    }

    // Parent side: stops sending (a child still waiting sees the end and fails), then waits for
    // the child's exit code; kKilledBase + signal when it died of one. A child that does not
    // end within the deadline is killed and kTimedOut is answered.
    int Wait(int timeoutMs = kDefaultTimeoutMs)
    {
        if (m_inChild || m_pid <= 0)
            return kTimedOut;
        CloseOut();
        const int result = Reap(timeoutMs);
        if (result == kTimedOut) {
            ::kill(m_pid, SIGKILL);
            Reap(0);
        }
        return result;
    }

    // A readable account of what Wait answered, for failure messages.
    static std::string Describe(int result)
    {
        if (result == kTimedOut)
            return "did not end in time";
        if (result >= kKilledBase)
            return "killed by signal " + std::to_string(result - kKilledBase);
        return "exited with " + std::to_string(result);
    }

private:
    // Waits up to timeoutMs for the child (0: as long as it takes, for one already killed).
    int Reap(int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        for (;;) {
            const pid_t got = ::waitpid(m_pid, &status, timeoutMs > 0 ? WNOHANG : 0);
            if (got == m_pid)
                break;
            if (got < 0 && errno != EINTR) {
                m_pid = -1;
                return kTimedOut;
            }
            if (got == 0) {
                if (std::chrono::steady_clock::now() >= deadline)
                    return kTimedOut;
                // Only the deadline is polled for here; the test's steps go through the pipes.
                const timespec pause{0, 5 * 1000 * 1000};
                ::nanosleep(&pause, nullptr);
            }
        }
        m_pid = -1;
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        return kKilledBase + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    void CloseOut()
    {
        if (m_out >= 0)
            ::close(m_out);
        m_out = -1;
    }
    void CloseIn()
    {
        if (m_in >= 0)
            ::close(m_in);
        m_in = -1;
    }
    static void CloseAll(int (&a)[2], int (&b)[2])
    {
        for (int fd : {a[0], a[1], b[0], b[1]})
            if (fd >= 0)
                ::close(fd);
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    bool m_inChild = false;
};
