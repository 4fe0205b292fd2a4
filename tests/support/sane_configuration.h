// SANE's configuration of a test program: only the backends and settings its tests write.
// SANE reads the folder of its configuration once a process, so the folder is made before
// the first test and lives as long as the program runs. Include this header in exactly one
// file of a test program.
#pragma once

#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sane/sane.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

// SANE's "test" device loses its reader's buffer when a scan is cancelled while the reader
// writes (it is stopped mid-write): that leak is SANE's, not ours. The device's library is
// kept loaded for the run (see SaneConfiguration), so the leak's stack names it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test.so\n"; }

class SaneConfiguration : public ::testing::Environment {
public:
    void SetUp() override
    {
        dir = std::make_unique<CTestDirectory>("orv-sane");
        setenv("SANE_CONFIG_DIR", dir->Path().c_str(), 1);
        // The device's library beside SANE's own, in its "sane" folder.
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&sane_init), &info) && info.dli_fname) {
            const std::string folder = std::filesystem::path(info.dli_fname).parent_path().string();
            device = dlopen((folder + "/sane/libsane-test.so.1").c_str(), RTLD_NOW | RTLD_LOCAL);
        }
    }
    void TearDown() override
    {
        unsetenv("SANE_CONFIG_DIR");
        dir.reset();
        // Kept loaded until the process ends, so a leak found at exit still has its name.
        (void)device;
    }
    static std::string File(const std::string& name) { return std::getenv("SANE_CONFIG_DIR") + ("/" + name); }
    // Only the "test" backend (none without withDevice), with these settings.
    static void Configure(const std::string& settings, bool withDevice = true)
    {
        std::ofstream(File("dll.conf")) << (withDevice ? "test\n" : "");
        std::ofstream(File("test.conf")) << settings;
    }

private:
    std::unique_ptr<CTestDirectory> dir;
    void* device = nullptr;
};
[[maybe_unused]] inline ::testing::Environment* const g_sane =
    ::testing::AddGlobalTestEnvironment(new SaneConfiguration);
