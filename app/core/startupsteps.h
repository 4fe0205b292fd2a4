// The application's start-up steps that set up its services, as plain calls the
// application object runs in its order: the file system (drive table and path manager),
// the user, the user directory and profile, the configured file system and the home
// volume. Each answers FALSE when start-up must end, with the text for the user.
#pragma once

#include "app/core/appprofile.h"
#include "app/core/userlist.h"
#include "platform/base/windef.h"
#include "platform/framework/cstring.h"

class CDriveTable;
class CGraphicCache;
class CPathManager;

// OpenFileSystem: the drive table's label buffer, then the path manager with its hook.
BOOL OpenFileSystem(CDriveTable& drives, CPathManager& paths);
// The machine file: "ORV.INI" resolved through the path manager.
void LocateMachineFile(CAppProfile& profile, CPathManager& paths);
// The user (add-on mode: the default user), the four temporary-file prefixes numbered (and
// the user's number given to the storage layer's temporary files), the user directory, its
// "TMP" folder as the temporary storage files' directory, and the profile (a failed copy of
// the defaults is reported in profileMessage and start-up goes on).
BOOL SetUpUser(CAppProfile& profile, CPathManager& paths, BOOL addOn, CUserIdentity& identity, char prefixes[4][6],
               CString& message, CString* profileMessage);
// InitFileSystem: the drive overrides and probes, the configured directories, the home volume.
BOOL InitFileSystem(const CAppProfile& profile, CDriveTable& drives, CPathManager& paths);
// Configuration values: every value of CAppConfiguration read into config, the Photo CD
// resolutions defaulting to the program-wide ones, which then take what was read.
void ReadConfigurationValues(const CAppProfile& profile, CAppConfiguration& config);
// InitializeWorkspace: the CD graphics cache on [Workspace] File and Size, installed as the
// cache graphic records ask; FALSE (the program runs without a cache) when it cannot open.
BOOL InitializeWorkspace(const CAppProfile& profile, CGraphicCache& cache);
// The configuration values handed to the layers below: the [Image] limits of the object
// image caches (free disk space kept, how far a cached raster may be stretched) and whether
// vector pictures on the screen draw through off-screen bitmaps ([Configuration] UseDDBs).
void ApplyImageSettings(const CAppConfiguration& config);
// The settings service of the layers below the application (the spelling options, the places
// of their dialogs, the user directory) over the profile and the path manager, once the user
// directory and profile are set up; replaces one installed before.
void InstallAppSettings(const CAppProfile& profile, const CPathManager& paths);
// At exit, before the profile and path manager go: the service is removed.
void RemoveAppSettings();
// ExitInstance's part: path manager and drive table closed (also when never opened).
void CloseFileSystem(CDriveTable& drives, CPathManager& paths);
// The cache flushed, closed and no longer installed.
void CloseWorkspace(CGraphicCache& cache);

// "[[U]]\TMP" resolved when it exists or can be made, else "[[U]]".
CString GetTempDirectory(CPathManager& paths);
// Every file of the directory matching the pattern gets the new extension (everything after
// its first dot); when a file of the new name exists the old one is deleted instead. FALSE
// at the first failing rename or delete.
BOOL RenameFilesWithExtension(LPCSTR directory, LPCSTR pattern, LPCSTR newExtension);
