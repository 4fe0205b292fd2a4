// A directory of its own for one test: made fresh under the system's temporary directory
// ($TMPDIR, else /tmp) with mkdtemp, and removed with everything in it when the object goes,
// also what the test left without read, write or search permission. Concurrent runs and
// tests never share a name, and a run leaves nothing behind.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

class CTestDirectory {
public:
    // The directory's name starts with prefix, which tells whose a leftover would be.
    explicit CTestDirectory(std::string_view prefix = "orv-test")
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/";
        pattern.append(prefix).append("-XXXXXX");
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        // Thrown, not only reported: a test must not go on to write into a directory it has not got.
        if (mkdtemp(buffer.data()) == nullptr)
            throw std::runtime_error("cannot make a test directory from " + pattern);
        m_path = buffer.data();
    }
    ~CTestDirectory()
    {
        std::error_code ec;
        MakeRemovable(m_path);
        std::filesystem::remove_all(m_path, ec);
        if (ec || std::filesystem::exists(std::filesystem::symlink_status(m_path, ec)))
            ADD_FAILURE() << "the test directory " << m_path << " was left behind: " << ec.message();
    }
    CTestDirectory(const CTestDirectory&) = delete;
    CTestDirectory& operator=(const CTestDirectory&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

    // Where a test puts a picture for people to look at: into the directory ORV_SCREENSHOT_DIR
    // names, where it stays (and says so), or else into this directory, where it goes with it.
    std::string Picture(const std::string& name) const
    {
        const char* kept = std::getenv("ORV_SCREENSHOT_DIR");
        if (kept == nullptr || *kept == '\0')
            return File(name);
        std::string path = std::string(kept) + "/" + name;
        std::printf("picture: %s\n", path.c_str());
        return path;
    }

    // Writes a file of the given bytes and answers its path.
    std::string Make(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::string path = File(name);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::vector<uint8_t> Contents(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    // Gives every directory below path back its owner's permissions, so that remove_all can
    // enter and empty it; symbolic links are not followed.
    static void MakeRemovable(const std::string& path)
    {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return;
        chmod(path.c_str(), st.st_mode | S_IRWXU);
        std::error_code ec;
        for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            MakeRemovable(it->path().string());
    }

    std::string m_path;
};
