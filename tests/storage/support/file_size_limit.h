// Runs a body in a child process whose files may not grow past a limit, as on a full disk.
#pragma once

#include <csignal>
#include <string>
#include <sys/resource.h>

#include "tests/support/child_process.h"

// The body's result as the child's exit code; 200 + the signal when the child was killed, -1 when
// it did not end in time.
inline int InChildWithFileSizeLimit(rlim_t limit, int (*body)(const std::string&), const std::string& path)
{
    CChildProcess child([&](CChildProcess&) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit small{limit, limit};
        setrlimit(RLIMIT_FSIZE, &small);
        return body(path);
    });
    return child.Wait();
}
