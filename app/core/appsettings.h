// The application's settings service for the layers below it: the two-level lookup of the
// profile, writes to the user profile, the path manager's user directory and window places
// kept in sections of the user profile.
#pragma once

#include "winkit/settings.h"

class CAppProfile;
class CPathManager;

class CAppSettings : public CSettingsService {
public:
    CAppSettings(const CAppProfile& profile, const CPathManager& paths) : m_profile(profile), m_paths(paths) {}

    CString GetString(LPCSTR section, LPCSTR key, LPCSTR defaultValue) const override;
    INT16 GetInt(LPCSTR section, LPCSTR key, INT16 defaultValue) const override;
    BOOL WriteString(LPCSTR section, LPCSTR key, LPCSTR value) const override;
    BOOL WriteInt(LPCSTR section, LPCSTR key, int value) const override;
    CString GetUserDirectory() const override;
    // The key is the section; a window opens at its place at its own size.
    BOOL RestoreWindowPlacement(HWND window, LPCSTR key, int show) const override;
    void SaveWindowPlacement(HWND window, LPCSTR key) const override;

private:
    const CAppProfile& m_profile;
    const CPathManager& m_paths;
};
