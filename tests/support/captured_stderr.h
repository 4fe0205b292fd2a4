// What the code under test writes to standard error while the object lives, caught into a
// file of the test's own directory (the test framework's own capture writes into /tmp).
#pragma once

#include "tests/support/test_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

class CCapturedStderr {
public:
    explicit CCapturedStderr(const CTestDirectory& dir)
        : m_path(dir.File("stderr-" + std::to_string(++s_count) + ".txt"))
    {
        std::fflush(stderr);
        std::cerr.flush();
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            ADD_FAILURE() << "cannot open " << m_path;
            return;
        }
        m_saved = ::dup(2);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~CCapturedStderr() { Stop(); }
    CCapturedStderr(const CCapturedStderr&) = delete;
    CCapturedStderr& operator=(const CCapturedStderr&) = delete;

    // Ends the capture (standard error goes where it went before) and answers what came.
    std::string Text()
    {
        Stop();
        std::ifstream in(m_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    void Stop()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        std::cerr.flush();
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }

    static inline int s_count = 0;
    std::string m_path;
    int m_saved = -1;
};
