// The application's settings and the user's directory as the layers below the application
// reach them. The application installs its service at start-up: reads take the two-level
// lookup (user profile, machine file, default), writes go to the user profile, and the user
// directory is the path manager's. Until one is installed there is none: callers keep their
// defaults and have no user directory.
#pragma once

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"

class CSettingsService {
public:
    virtual ~CSettingsService() = default;

    virtual CString GetString(LPCSTR section, LPCSTR key, LPCSTR defaultValue) const = 0;
    virtual INT16 GetInt(LPCSTR section, LPCSTR key, INT16 defaultValue) const = 0;
    virtual BOOL WriteString(LPCSTR section, LPCSTR key, LPCSTR value) const = 0;
    virtual BOOL WriteInt(LPCSTR section, LPCSTR key, int value) const = 0;
    // Empty when there is none.
    virtual CString GetUserDirectory() const = 0;
    // A window's place on the screen, kept under the key in the user's settings. Restoring
    // answers FALSE (the window left where it is) when nothing valid was kept.
    virtual BOOL RestoreWindowPlacement(HWND window, LPCSTR key, int show) const = 0;
    virtual void SaveWindowPlacement(HWND window, LPCSTR key) const = 0;
};

// The installed service, or none.
const CSettingsService* GetSettingsService();
void SetSettingsService(const CSettingsService* service);

// The file's path in the user's directory; empty without a user directory.
CString GetUserFilePath(LPCSTR name);
