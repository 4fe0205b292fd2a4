// A small installation for the application services' tests: the program drive P: and the
// data drive C: mapped to directories of the test's own, fixed, removable and CD-ROM
// drives with labels on request, settings and data directories pointed into it, and a
// fresh drive table, path manager and settings file pair.
#pragma once

#include "app/core/appprofile.h"
#include "app/core/drivetable.h"
#include "app/core/pathmanager.h"
#include "app/core/producttexts.h"
#include "app/core/resourcestring.h"
#include "platform/resources/resource.h"
#include "platform/kernel/dosfs.h"
#include "storage/storagefile.h"
#include "storage/tempstoragefile.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.Set("XDG_CONFIG_HOME", dir.File("config"));
        env.Set("XDG_DATA_HOME", dir.File("data"));
        env.Set("HOME", dir.Path());
        env.Unset("TRBUSER");
        ClearDriveTable();
        Drive('P', DRIVE_FIXED);
        Drive('C', DRIVE_FIXED);
        SetProgramDrive('P');
        SetModuleFileNameOverride("P:\\ORV.EXE");
        ResetAddOnState();
        drives.AllocateLabels();
        paths.SetDriveTable(&drives);
        paths.Open();
        paths.m_prompt = FALSE;
        profile.SetMachineFile("P:\\ORV.INI");
        profile.SetUserProfile("");
        // The program's own strings, so messages read as the user sees them.
        module = LoadResourceBundleFile(ORV_BINARY_DIR "/resources/orvres.res");
        ASSERT_TRUE(module) << LastResourceLibraryError();
        SetResourceLibrary(module);
    }
    void TearDown() override
    {
        SetResourceLibrary(HINSTANCE());
        if (module)
            FreeResourceLibrary(module);
        CStorageFile::SetFileNameHook(nullptr, 0);
        // What start-up set up for the temporary files points into this test's directory.
        CStorageFile::SetTempDirectory(nullptr);
        SetTempPrefixUserNumber(0);
        SetModuleFileNameOverride("");
        ResetAddOnState();
        ResetDriveTable();
    }
    // The drive's directory ("drive-x"), made and mapped.
    std::string Drive(char letter, UINT type, const std::string& label = {})
    {
        std::string root = dir.File(std::string("drive-") + static_cast<char>(letter | 0x20));
        std::filesystem::create_directories(root);
        SetDriveMapping(letter, root, type, label);
        return root;
    }
    // A file on a mapped drive, by its DOS path ("P:\ORV.INI"), with its directories.
    void Put(const std::string& dosPath, const std::string& text)
    {
        std::string host = DosPathToHost(dosPath);
        ASSERT_FALSE(host.empty()) << dosPath;
        std::filesystem::create_directories(std::filesystem::path(host).parent_path());
        std::ofstream(host, std::ios::binary) << text;
    }
    std::string Resolve(const std::string& text, bool locate = false)
    {
        char out[CPathManager::kPath];
        return paths.ResolvePath(text.c_str(), out, locate, FALSE, nullptr);
    }

    CTestDirectory dir{"orv-services"};
    ScopedEnvironment env;
    CDriveTable drives;
    CPathManager paths;
    CAppProfile profile;
    HINSTANCE module;
};
