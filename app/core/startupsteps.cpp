/*
 * Brings the program's services up and takes them down again. OpenFileSystem comes first, because
 * the later steps resolve names through the path manager. SetUpUser then finds the user number
 * that the temporary prefixes and the user directory depend on, and the profile it sets up feeds
 * InitFileSystem, the configuration values, the workspace cache and the settings service. The
 * closing functions undo their opening partners, with pointers held by other layers cleared first.
 */
#include "app/core/startupsteps.h"

#include "app/core/appsettings.h"
#include "app/core/drivetable.h"
#include "app/core/pathmanager.h"
#include "app/core/workspacecache.h"
#include "graphics/pipeline/imagecache.h"
#include "graphics/readers/pcdreader.h"
#include "graphics/pictures/vectorpictures.h"
#include "platform/framework/exceptions.h"
#include "platform/kernel/dosfs.h"
#include "storage/fileutil.h"
#include "storage/pathutil.h"
#include "storage/storagefile.h"
#include "storage/tempstoragefile.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

BOOL OpenFileSystem(CDriveTable& drives, CPathManager& paths)
{
    if (!drives.AllocateLabels())
        return FALSE;
    paths.SetDriveTable(&drives);
    paths.Open();
    return TRUE;
}

void LocateMachineFile(CAppProfile& profile, CPathManager& paths)
{
    char real[CPathManager::kPath];
    profile.SetMachineFile(paths.ResolvePath("ORV.INI", real, FALSE, FALSE, nullptr));
}

BOOL SetUpUser(CAppProfile& profile, CPathManager& paths, BOOL addOn, CUserIdentity& identity, char prefixes[4][6],
               CString& message, CString* profileMessage)
{
    char list[CPathManager::kPath];
    paths.ResolvePath("ORUSERS.DAT", list, FALSE, FALSE, nullptr);
    // Everything after this uses identity.number, so the user has to be settled first.
    if (!InitializeNetwork(addOn, list, identity, message))
        return FALSE;
    static const char kPrefixes[4][6] = {"~xxxD", "~xxxI", "~xxxC", "~xxxU"};
    for (int i = 0; i < 4; ++i) {
        // Six bytes are five characters and the terminating null; the copy is numbered and the
        // template stays unchanged for another call.
        std::memcpy(prefixes[i], kPrefixes[i], 6);
        NumberTempPrefix(prefixes[i], identity.number);
    }
    // The layers below number the prefixes they are given the same way.
    SetTempPrefixUserNumber(identity.number);
    if (!SetupUserDirectory(profile, paths, identity.number, addOn, &message))
        return FALSE;
    // Temporary storage files live in the user's own folder, not in one all users share.
    CStorageFile::SetTempDirectory(GetTempDirectory(paths));
    SetupUserProfile(profile, paths, addOn, "ORV.INI", profileMessage);
    return TRUE;
}

BOOL InitFileSystem(const CAppProfile& profile, CDriveTable& drives, CPathManager& paths)
{
    drives.InitDriveTypes(profile);
    paths.ReadSettings(profile);
    return paths.CheckHomeVolume();
}

void ApplyImageSettings(const CAppConfiguration& config)
{
    ImageCacheLimits limits;
    // The limit is kept in units of 1024, rounded down: 1048576 becomes 1024.
    limits.minDiskSpaceK = static_cast<int32_t>(config.minDiskSpace / 1024);
    limits.maxScaleUp = config.maxScaleUp;
    limits.maxScaleDown = config.maxScaleDown;
    SetImageCacheLimits(limits);
    SetVectorPicturesUseDDBs(config.useDDBs != 0);
}

void ReadConfigurationValues(const CAppProfile& profile, CAppConfiguration& config)
{
    // Filled before the read, since ReadAppConfiguration falls back on what config already holds.
    config.photoCdDraft = g_photoCdSettings.m_draft;
    config.photoCdProof = g_photoCdSettings.m_proof;
    ReadAppConfiguration(profile, config);
    SetPhotoCdSettings(CPhotoCdSettings{config.photoCdDraft, config.photoCdProof});
}

BOOL InitializeWorkspace(const CAppProfile& profile, CGraphicCache& cache)
{
    try {
        CString file = profile.GetIniString("Workspace", "File", "[[U]]\\ORV.WRK");
        if (cache.Open(file, profile.GetWorkspaceSize()) == ERRORCODE_None) {
            // Only an opened cache is installed; after a failure the program-wide pointer stays as
            // it was.
            SetProgramGraphicCache(&cache);
            return TRUE;
        }
    } catch (CException* e) {
        e->Delete();
    }
    return FALSE;
}

namespace {

std::unique_ptr<CAppSettings> g_appSettings;

}  // namespace

void InstallAppSettings(const CAppProfile& profile, const CPathManager& paths)
{
    auto settings = std::make_unique<CAppSettings>(profile, paths);
    // The new service is set before the old one is destroyed by the move, so the service pointer
    // does not dangle in between.
    SetSettingsService(settings.get());
    g_appSettings = std::move(settings);
}

void RemoveAppSettings()
{
    // A service installed by someone else since then is left in place.
    if (GetSettingsService() == g_appSettings.get())
        SetSettingsService(nullptr);
    g_appSettings.reset();
}

void CloseWorkspace(CGraphicCache& cache)
{
    if (GetProgramGraphicCache() == &cache)
        SetProgramGraphicCache(nullptr);
    cache.Close();
}

void CloseFileSystem(CDriveTable& drives, CPathManager& paths)
{
    // Closed in the reverse of the order in OpenFileSystem, the path manager before the drive
    // table it was given.
    paths.Close();
    drives.FreeLabels();
}

CString GetTempDirectory(CPathManager& paths)
{
    char real[CPathManager::kPath];
    paths.ResolvePath("[[U]]\\TMP", real, FALSE, FALSE, nullptr);
    if (DirectoryExists(real) || EnsureDirectoryExists(real))
        return real;
    paths.ResolvePath("[[U]]", real, FALSE, FALSE, nullptr);
    return real;
}

BOOL RenameFilesWithExtension(LPCSTR directory, LPCSTR pattern, LPCSTR newExtension)
{
    std::string folder = directory;
    if (!folder.empty() && folder.back() != '\\' && folder.back() != ':')
        folder += '\\';
    // Names are gathered before the first rename, so changing the directory cannot disturb the
    // running search.
    std::vector<std::string> names;
    DosFindData data;
    if (DosFindFirst(folder + pattern, 0, data) == 0) {
        do
            names.push_back(data.name);
        while (DosFindNext(data) == 0);
        DosFindClose(data);
    }
    for (const std::string& name : names) {
        size_t dot = name.find('.');
        std::string renamed = (dot == std::string::npos ? name : name.substr(0, dot)) + "." + newExtension;
        std::string from = folder + name, to = folder + renamed;
        // With newExtension BAK, A.ONE is renamed to A.BAK; A.TWO then finds that name taken and
        // is deleted. Files handled before a failure stay changed.
        WORD error = FileExists(to.c_str()) ? DosRemove(from) : DosRename(from, to);
        if (error != 0)
            return FALSE;
    }
    return TRUE;
}
