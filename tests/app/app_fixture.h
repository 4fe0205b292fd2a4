// A directory of its own under $TMPDIR for one test of the application core.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Gives a test a fresh directory with helpers that write and read whole files in it by name. The
// constructor makes the directory and the destructor deletes it with all its contents, so paths
// from it must not outlive the object. Copying is barred, since two owners would delete the same
// directory.
class AppTempDir {
public:
    AppTempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/orv-app-XXXXXX";
        // mkdtemp replaces the six X's in place, so the pattern must be a writable string.
        if (!mkdtemp(pattern.data()))
            ADD_FAILURE() << "cannot make a test directory from " << pattern;
        m_path = pattern;
    }
    ~AppTempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    AppTempDir(const AppTempDir&) = delete;
    AppTempDir& operator=(const AppTempDir&) = delete;

    std::string File(const std::string& name) const { return m_path + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before the path is returned.
        std::ofstream(File(name), std::ios::binary) << bytes;
        return File(name);
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(File(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string m_path;
};
