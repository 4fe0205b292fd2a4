// A small file system of a test's own, mounted on a folder of the test's directory and gone
// with the object: a memory file system of a given size (a disk that fills), or an ext4 image
// on a loop device with the mount options the test names. Mounting needs root and, for the
// image, loop devices and mkfs.ext4; where that is not to be had, Mounted() is false, Why()
// says why, and the test skips.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/run_tool.h"

class CScratchFileSystem {
public:
    // A memory file system of `bytes` bytes on `folder` (made here).
    static CScratchFileSystem Memory(const std::string& folder, size_t bytes)
    {
        CScratchFileSystem fs(folder);
        if (!fs.MakeFolder())
            return fs;
        std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            fs.m_why = std::string("no memory file system can be mounted here: ") + std::strerror(errno);
        else
            fs.m_mounted = true;
        return fs;
    }

    // An ext4 file system of `bytes` bytes in an image beside `folder`, mounted there with
    // `options` (for example "noauto_da_alloc").
    static CScratchFileSystem Ext4(const std::string& folder, size_t bytes, const std::string& options)
    {
        CScratchFileSystem fs(folder);
        if (!fs.MakeFolder())
            return fs;
        if (::geteuid() != 0) {
            fs.m_why = "loop devices need root";
            return fs;
        }
        fs.m_image = folder + ".img";
        if (FindTool("mkfs.ext4").empty() || FindTool("mount").empty() || FindTool("truncate").empty()) {
            fs.m_why = "mkfs.ext4, mount or truncate is not installed";
            return fs;
        }
        const std::string log = folder + ".log";
        std::error_code ec;
        if (RunTool({"truncate", "-s", std::to_string(bytes), fs.m_image}, "", log) != 0 ||
            RunTool({"mkfs.ext4", "-q", "-F", fs.m_image}, "", log) != 0 ||
            RunTool({"mount", "-o", "loop," + options, fs.m_image, folder}, "", log) != 0) {
            fs.m_why = "no ext4 image can be mounted here";
            std::filesystem::remove(log, ec);
            return fs;
        }
        std::filesystem::remove(log, ec);
        fs.m_mounted = true;
        return fs;
    }

    CScratchFileSystem(CScratchFileSystem&& other) noexcept
        : m_folder(std::move(other.m_folder)), m_image(std::move(other.m_image)), m_why(std::move(other.m_why)),
          m_mounted(other.m_mounted)
    {
        other.m_mounted = false;
        other.m_image.clear();
    }
    CScratchFileSystem(const CScratchFileSystem&) = delete;
    CScratchFileSystem& operator=(const CScratchFileSystem&) = delete;
    ~CScratchFileSystem()
    {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
        std::error_code ec;
        if (!m_image.empty())
            std::filesystem::remove(m_image, ec);
    }

    bool Mounted() const { return m_mounted; }
    const std::string& Why() const { return m_why; }
    const std::string& Path() const { return m_folder; }
    std::string File(const std::string& name) const { return m_folder + "/" + name; }

    // The file system made read-only, as a write-protected medium is.
    bool RemountReadOnly()
    {
        return m_mounted && ::mount(nullptr, m_folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    explicit CScratchFileSystem(std::string folder) : m_folder(std::move(folder)) {}
    bool MakeFolder()
    {
        std::error_code ec;
        std::filesystem::create_directories(m_folder, ec);
        if (ec)
            m_why = "cannot make " + m_folder + ": " + ec.message();
        return !ec;
    }

    std::string m_folder;
    std::string m_image;
    std::string m_why;
    bool m_mounted = false;
};
