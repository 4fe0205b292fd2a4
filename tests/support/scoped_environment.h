// A test's own temporary directory, removed with everything in it, and environment
// variables set for one test and put back as they were afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Owns the directory on disk, so it cannot be copied: a second owner's destructor would delete it
// early.
class ScopedTempDir {
public:
    // "<$TMPDIR or /tmp>/<prefix>-XXXXXX", made at once.
    explicit ScopedTempDir(const std::string& prefix)
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
        // mkdtemp overwrites the six X's in place, so templ then holds the real name. On failure
        // m_path stays empty, and the test runs on, because EXPECT_FALSE does not stop it.
        if (::mkdtemp(templ.data()))
            m_path = templ;
        EXPECT_FALSE(m_path.empty()) << "no temporary directory";
    }
    ~ScopedTempDir()
    {
        if (m_path.empty())
            return;
        std::error_code ec;
        // Gives the owner access again if the test took it from the top directory. The error_code
        // overloads keep the destructor from throwing.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment()
    {
        // Newest first, so the oldest value wins: with A at "x", Set to "1" then "2" saves "x",
        // "1"; undoing writes "1", then "x".
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->had)
                ::setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                ::unsetenv(it->name.c_str());
        }
    }
    void Set(const std::string& name, const std::string& value)
    {
        Remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string& name)
    {
        Remember(name);
        ::unsetenv(name.c_str());
    }

private:
    struct Saved {
        std::string name, value;
        // Tells a variable that was unset from one set to an empty string.
        bool had;
    };
    // Must run before the change. The value is copied because setenv may invalidate getenv's
    // pointer.
    void Remember(const std::string& name)
    {
        const char* old = std::getenv(name.c_str());
        m_saved.push_back(Saved{name, old ? old : "", old != nullptr});
    }
    std::vector<Saved> m_saved;
};
