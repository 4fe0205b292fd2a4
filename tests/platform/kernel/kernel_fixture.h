// A per-test world for the kernel: a fresh temporary directory, the XDG and installation
// variables pointed into it, and a drive table with only C: (mapped to <temp>/c).
#pragma once

#include "platform/kernel/dosfs.h"
#include "platform/kernel/failure.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Environment variables and the drive table belong to the process, not to the test object, so
// SetUp sets them afresh for each test. A derived fixture that overrides SetUp or TearDown must
// call the base version too, and can use m_root only after the base SetUp has run.
class KernelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = m_dir.Path();
        std::filesystem::create_directories(m_root + "/c");
        std::filesystem::create_directories(m_root + "/data/orv");
        std::filesystem::create_directories(m_root + "/install");
        ::setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
        ::setenv("ORV_INSTALL_DIR", (m_root + "/install").c_str(), 1);
        ::setenv("ORV_DRIVES_INI", (m_root + "/drives.ini").c_str(), 1);
        ClearDriveTable();
        SetDriveMapping('C', m_root + "/c", DRIVE_FIXED);
        // Drives count from 1 for A:, so 3 selects C:.
        _chdrive(3);
        SetWindowsDirectory("C:\\WINDOWS");
        SetSystemDirectory("C:\\WINDOWS\\SYSTEM");
        SetModuleFileNameOverride("");
    }

    void TearDown() override
    {
        // TearDown also runs after a failed ASSERT, so a failure left armed does not reach the
        // next test.
        DisarmAllFailures();
        ClearDriveTable();
    }

    // Host path below the C: root.
    std::string C(const std::string& rel) const { return m_root + "/c/" + rel; }

    static void Touch(const std::string& hostPath, const std::string& content = "")
    {
        std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
        // Binary mode keeps CR and LF as given. Old content is replaced, and the temporary stream
        // closes at the end of the statement, so the bytes can be read back at once.
        std::ofstream(hostPath, std::ios::binary) << content;
    }

    static std::string Slurp(const std::string& hostPath)
    {
        // A file that cannot be opened reads as an empty string.
        std::ifstream in(hostPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    CTestDirectory m_dir{"orv-kernel"};
    std::string m_root;
};
