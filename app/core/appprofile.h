// The application's settings: the machine file "ORV.INI" in the program directory and the
// user profile "USER.INI" in the user's directory. A setting is read from the user
// profile first, then from the machine file, then from its built-in default; the program
// writes its settings to the user profile.
#pragma once

#include "app/core/inifile.h"
#include "platform/base/windef.h"
#include "platform/framework/cstring.h"

#include <cstdint>

class CPathManager;

class CAppProfile {
public:
    void SetMachineFile(LPCSTR path) { m_machine.SetFile(path); }
    const CString& GetMachineFile() const { return m_machine.GetFileName(); }
    void SetUserProfile(LPCSTR path) { m_user.SetFile(path); }
    const CString& GetUserProfile() const { return m_user.GetFileName(); }
    const CIniFile& Machine() const { return m_machine; }
    const CIniFile& User() const { return m_user; }

    // The two-level lookup.
    CString GetIniString(LPCSTR section, LPCSTR key, LPCSTR defaultValue = nullptr) const;
    INT16 GetIniInt(LPCSTR section, LPCSTR key, INT16 defaultValue) const;
    // Writes go to the user profile.
    BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value) const;
    BOOL WriteProfileInt(LPCSTR section, LPCSTR key, int value) const;

    // [SenderInformationDialog] SenderId; 0xFFFFFFFF (no sender) when absent or unreadable,
    // and writing that value removes the key.
    DWORD GetSenderId() const;
    void SetSenderId(DWORD id) const;
    // [Workspace] Size, decimal text, default 5000000.
    LONG GetWorkspaceSize() const;

private:
    CIniFile m_machine;
    CIniFile m_user;
};

// The program-wide settings.
CAppProfile& GetAppProfile();

// The user directory from [Users] ("USER%03d" by default, or the user's "%03dDIR" key), a
// format with the user number; the program directory in add-on mode. Hands it to the path
// manager and creates it with its missing levels. FALSE (message 412 with the directory
// in *message) when it cannot be made.
BOOL SetupUserDirectory(CAppProfile& profile, CPathManager& paths, INT16 userNumber, BOOL addOn, CString* message);
// The user profile: "USER.INI" in the user directory, copied from "ORVINI.DEF" when it
// is missing (in add-on mode the program's own INI, nothing copied). FALSE (message 22412
// in *message) when the copy failed; the profile path is set in either case.
BOOL SetupUserProfile(CAppProfile& profile, CPathManager& paths, BOOL addOn, LPCSTR programIniName, CString* message);
// Copies a whole file through storage files, so both names pass the file-name hook; the
// storage layer's error, the target removed again when the copy failed.
int16_t CopyStorageFile(LPCSTR from, LPCSTR to);

// The values the application takes from its settings at start-up.
struct CAppConfiguration {
    // [Debug]
    INT16 seeMessages = 0, seeHelp = 0, seeProfile = 0, no386 = 0;
    INT16 editTemplates = 0, makeTemplates = 0, fixTemplates = 0;
    // [Configuration]
    INT16 useDDBs = 1, marginStyle = 3, undoLimit = 25, showRulers = 1, snapToRulers = 0;
    INT16 soundEffects = 1, skipShareTest = 0, showMovie = 1;
    CString addressBook = "[[A]]\\ADDRESS.ABK";
    CString senderBook = "[[A]]\\SENDER\\SENDER.ABK";
    // [Image]
    LONG minDiskSpace = 300L * 1024;
    INT16 maxScaleUp = 1, maxScaleDown = 1;
    // [Bars]: status, global, text, add, place, modify
    INT16 bars[6] = {1, 1, 1, 1, 1, 1};
    // [Printer]
    CString printerIniFile = "ORVPRINT.INI";
    // [PhotoCD]
    INT16 photoCdDraft = 0, photoCdProof = 0;
    // [Fonts]
    INT16 fontCacheKSize = 512, defaultFontSize = 36;
    CString defaultFace = "Tiempo";
    // [Workspace]
    CString workspaceFile = "[[U]]\\ORV.WRK";
    LONG workspaceSize = 5000000;
};

// Reads every value above; the template switches and the Photo CD resolutions keep the
// values already in `config` as their defaults.
void ReadAppConfiguration(const CAppProfile& profile, CAppConfiguration& config);
// At exit: [Configuration] AddressBookV3 and SenderBook, each when not empty.
void SaveAddressBookPaths(const CAppProfile& profile, const CAppConfiguration& config);
