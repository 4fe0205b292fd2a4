// A print scheduler of a test's own: a cupsd under its own configuration in the test's own
// directory, listening on a unix socket there, with a queue "pdfq" whose backend copies each
// job's PDF into the directory ("out/job.pdf"). The test that uses it starts and stops it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "tests/platform/gdi/print_support.h"

namespace printtest {

// Runs a private cupsd for a test and gives it one queue that saves the printed document. Begin
// lays out the directory tree and configuration, Start forks the daemon and polls until it
// answers, and Admin then creates the queue. Tests print to that queue and wait on WaitForJob; End
// stops the daemon and puts the environment back. CUPS_SERVER and TMPDIR are changed for the whole
// process, so what runs between Begin and End sees them.
constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kQueue = "pdfq";

// The temporary stream closes at the end of the statement, so the text is written out before cupsd
// starts.
inline void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The scheduler for a fixture of any kind: Begin in its SetUp, End in its TearDown.
class SchedulerRun {
public:
    void Begin()
    {
        if (access(kCupsd, X_OK) != 0)
            GTEST_SKIP() << "cupsd is not installed";
        const std::string& d = dir.path();
        for (const char* sub : {"conf", "spool", "cache", "state", "tmp", "log", "out", "bin", "bin/backend", "jobtmp"})
            std::filesystem::create_directories(d + "/" + sub);
        // mkdtemp creates the directory with mode 0700; this lets helpers running as another user
        // pass through it.
        std::filesystem::permissions(d, std::filesystem::perms(0755));
        for (const char* sub : {"daemon", "filter", "cgi-bin", "notifier", "monitor", "driver"})
            std::filesystem::create_directory_symlink(std::string("/usr/lib/cups/") + sub, d + "/bin/" + sub);
        // The queue's device: the job's document copied to the file its URI names.
        WriteFile(d + "/bin/backend/pdfcopy",
                  "#!/bin/sh\n"
                  "if [ $# -eq 0 ]; then echo 'file pdfcopy \"Unknown\" \"PDF copy\"'; exit 0; fi\n"
                  "out=\"${DEVICE_URI#pdfcopy:}\"\n"
                  "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi && "
                  "mv \"$out.part\" \"$out\"\n");
        // The stream created the script without execute permission. It writes "job.pdf.part" first
        // and renames it, so "job.pdf" never appears half written.
        std::filesystem::permissions(d + "/bin/backend/pdfcopy", std::filesystem::perms(0700));
        socket = d + "/cups.sock";
        // Open access lets lpadmin work without a password, and the preserved history lets
        // WaitForJob still find a job that has finished.
        WriteFile(d + "/conf/cupsd.conf", "Listen " + socket +
                                              "\nLogLevel warn\nBrowsing No\nBrowseLocalProtocols none\n"
                                              "WebInterface No\nDefaultAuthType None\nPreserveJobHistory Yes\n"
                                              "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                              "<Policy default>\n  <Limit All>\n    Order allow,deny\n"
                                              "    Allow all\n  </Limit>\n</Policy>\n");
        WriteFile(d + "/conf/cups-files.conf", "ServerRoot " + d + "/conf\nServerBin " + d + "/bin\nRequestRoot " + d +
                                                   "/spool\nCacheDir " + d + "/cache\nStateDir " + d +
                                                   "/state\nTempDir " + d + "/tmp\nErrorLog " + d +
                                                   "/log/error_log\nAccessLog " + d + "/log/access_log\nPageLog " + d +
                                                   "/log/page_log\nPrintcap " + d + "/printcap\n");
        Start();
        ASSERT_TRUE(running) << "cupsd did not start: " << RunCommand("cat '" + d + "/log/error_log'");
        savedTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        // Set only after dir exists and cupsd has started, so neither is affected; a TempDir made
        // later lands in jobtmp.
        setenv("TMPDIR", (dir / "jobtmp").c_str(), 1);
        std::string said;
        // After -p, -E enables the queue and makes it accept jobs; before it, the option would ask
        // for encryption.
        ASSERT_TRUE(Admin(std::string("lpadmin -p ") + kQueue + " -E -v 'pdfcopy:" + (dir / "out/job.pdf") +
                              "' -D 'Test PDF queue' -L 'Test room'",
                          said))
            << said;
        ASSERT_TRUE(Admin(std::string("lpadmin -d ") + kQueue, said)) << said;
    }

    // An administration command; a scheduler still busy starting up is asked again.
    static bool Admin(const std::string& command, std::string& said)
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            int status = 0;
            // Errors are folded into standard output because RunCommand captures nothing else;
            // said keeps the last attempt's text.
            said = RunCommand(command + " 2>&1", &status, 20);
            if (status == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return false;
    }

    void Start()
    {
        // Set before the fork and the polling, since lpstat finds the private socket through it.
        setenv("CUPS_SERVER", socket.c_str(), 1);
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that dies
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            // With -f cupsd stays in the foreground, so pid is the daemon itself and Stop can
            // signal and reap it.
            execl(kCupsd, kCupsd, "-f", "-c", (dir / "conf/cupsd.conf").c_str(), "-s",
                  (dir / "conf/cups-files.conf").c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails; _exit skips the exit handlers and buffers copied from
            // the test process.
            _exit(127);
        }
        // Sleeps add up to at most 200 * 50 ms = 10 s, plus the time lpstat takes.
        for (int i = 0; i < 200 && !running; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            int status = 0;
            RunCommand("lpstat -r >/dev/null 2>&1", &status, 5);
            running = status == 0;
        }
    }

    void Stop()
    {
        // Also covers a failed fork: kill with -1 would signal every process it may reach.
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        // Allows about 5 s for a clean exit before SIGKILL.
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = 0;
        running = false;
    }

    void End()
    {
        Stop();
        unsetenv("CUPS_SERVER");
        if (!savedTmp.empty())
            setenv("TMPDIR", savedTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    // Waits until the job is finished one way or another.
    gdi::JobStatus WaitForJob(int id)
    {
        gdi::JobStatus s;
        // Gives up after about 30 s and returns the last status, so callers must check the state.
        for (int i = 0; i < 300; ++i) {
            s = gdi::QueryJob(kQueue, id);
            if (s.state == gdi::JobState::Completed || s.state == gdi::JobState::Aborted ||
                s.state == gdi::JobState::Canceled)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return s;
    }

    static DEVMODE Mode100()
    {
        DEVMODE m;
        m.dmSize = sizeof m;
        m.dmFields = DM_PRINTQUALITY | DM_YRESOLUTION;
        m.dmPrintQuality = m.dmYResolution = 100;
        return m;
    }

    // Outlives TearDown, so the tree is removed only after End has stopped the daemon.
    TempDir dir;
    std::string socket;
    std::string savedTmp;
    pid_t pid = 0;
    bool running = false;
};

// GoogleTest builds a new fixture for each test, so each gets its own daemon and directory.
class Scheduler : public ::testing::Test, public SchedulerRun {
protected:
    void SetUp() override { Begin(); }
    void TearDown() override { End(); }
};

}  // namespace printtest
